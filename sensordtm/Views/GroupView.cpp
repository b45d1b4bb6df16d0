/*
 * Serves pages that have a caption but no data, so reading and writing succeed at once without
 * sensor access.
 */
#include "GroupView.h"

#include "LanguageSupport.h"
#include "UILayoutDescription.h"

#include <stdexcept>

const wchar_t* const GroupView::kHintTag = L"STLT";

// The caption key is kept as a pointer, so it must outlive the view, as a string literal does.
GroupView::GroupView(ViewManager& viewManager, LONG viewId, const wchar_t* captionKey)
    : AbstractView(viewManager), m_viewId(viewId), m_captionKey(captionKey)
{
}

bool GroupView::UpdateViewData()
{
    // A default-constructed exception stands for a pass without error.
    ProcessModbusError(CBaseException());
    Notify(14, L"");
    return true;
}

bool GroupView::OnValueChange(const _bstr_t&, const _bstr_t&) { throw std::logic_error("The method or operation is not implemented."); }

bool GroupView::ReadRecord() { return true; }

bool GroupView::WriteRecord() { return true; }

_bstr_t GroupView::GetAppLayout()
{
    // View 4000, for example, gets the control ids 4001, 4002 and 4003.
    const ULONG id = static_cast<ULONG>(m_viewId);
    CUILayoutDescription layout;
    layout.AddGenericView(id, 0, false, 0);
    layout.AddCaptionControl(id + 1, TranslateText(m_captionKey));
    layout.AddStaticTextControl(id + 2, kHintTag, TranslateText(L"TreeViewGetApplicationLayout01"));
    layout.AddCaptionControl(id + 3, L"");
    return layout.GetXml();
}
