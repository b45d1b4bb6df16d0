/*
 * Turns one set of page constants into the labels, edit rights and layout of sixteen text entries,
 * and leaves the writing of report lines to the base class.
 */
#include "InfoTextView.h"

#include "LanguageSupport.h"
#include "UILayoutDescription.h"

#include <cwchar>

namespace {

constexpr int kEntries = 16;

_bstr_t Key(const wchar_t* className, const wchar_t* rest) { return _bstr_t(className) + _bstr_t(L"GetAppLayout") + _bstr_t(rest); }

} // namespace

InfoTextView::InfoTextView(ViewManager& viewManager, const Page& page)
    : TextEntriesView(viewManager, {kEntries, page.firstRegister, page.tagPrefix, true}), m_page(page)
{
}

// With mask 0xF0F0, entry 5 gives 0x787, whose lowest bit is set, so it is editable; entry 3 gives
// 0x1E1E and stays locked.
bool InfoTextView::IsEditable(int entry, const _bstr_t& level) const { return level == L"H" && ((m_page.editableAtH >> entry) & 1u); }

_bstr_t InfoTextView::TooltipKey(int) const { return Key(m_page.className, L"1XTooltip"); }

_bstr_t InfoTextView::Label(int entry) const
{
    // Key "01" is the page's own caption, so the labels run from "02" for entry 0 to "17" for
    // entry 15.
    wchar_t number[8];
    std::swprintf(number, 8, L"%02d", entry + 2);
    return TranslateText(Key(m_page.className, number));
}

// Sixteen entries give 6 to 96, so the value stays below 100 up to the last one.
int InfoTextView::ProgressAt(int entry, int) const { return 6 * entry + 6; }

_bstr_t InfoTextView::GetAppLayout()
{
    CUILayoutDescription layout;
    layout.AddGenericView(static_cast<ULONG>(m_page.viewId), 0, false, 0);
    layout.AddCaptionControl(m_page.captionId, TranslateText(L"InfoViewGetAppLayout01") + _bstr_t(L": ") +
                                                   TranslateText(Key(m_page.className, L"01")));
    for (int i = 0; i < kEntries; ++i)
        layout.AddTextControl(m_page.firstControlId + static_cast<ULONG>(i), Tag(i), Label(i), 0, false);
    return layout.GetXml();
}

void InfoTextView::ExportDocumentation(FileHandler& report)
{
    std::vector<int> order;
    for (int i = 0; i < kEntries; ++i)
        order.push_back(i);
    ExportEntries(report, order);
}
