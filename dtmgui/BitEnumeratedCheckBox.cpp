/*
 * Passes a click on to the owning field as this box's mask and its new state; without an owner
 * nothing happens.
 */
#include "BitEnumeratedCheckBox.h"

#include "FdtBitEnumeratedControl.h"

CBitEnumeratedCheckBox::CBitEnumeratedCheckBox(CFdtBitEnumeratedControl* owner, ULONG mask, const _bstr_t& label)
    : m_owner(owner), m_mask(mask), m_label(label)
{
}

void CBitEnumeratedCheckBox::OnClicked(bool checked)
{
    if (m_owner)
        m_owner->OnMaskToggled(m_mask, checked);
}
