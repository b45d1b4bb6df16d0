/*
 * Answers each page operation with a fixed result and no sensor access, so reading and writing
 * succeed at once and the view data stays empty.
 */
#include "DefaultView.h"

#include "UILayoutDescription.h"

DefaultView::DefaultView(ViewManager& viewManager) : AbstractView(viewManager) {}

bool DefaultView::UpdateViewData()
{
    Notify(14, L"");
    return true;
}

bool DefaultView::OnValueChange(const _bstr_t&, const _bstr_t&) { return false; }

bool DefaultView::ReadRecord() { return true; }

bool DefaultView::WriteRecord() { return true; }

_bstr_t DefaultView::GetAppLayout() { return CUILayoutDescription().GetXml(); }
