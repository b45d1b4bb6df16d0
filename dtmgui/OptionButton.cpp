/*
 * Tells the owning option field which tag was picked when the button becomes checked; unchecking
 * reports nothing.
 */
#include "OptionButton.h"

#include "FdtOptionControl.h"

COptionButton::COptionButton(CFdtOptionControl* owner, const _bstr_t& tag, const _bstr_t& caption)
    : m_owner(owner), m_tag(tag), m_captionText(caption)
{
}

void COptionButton::OnClicked(bool checked)
{
    if (checked && m_owner)
        m_owner->OnOptionSelected(m_tag);
}
