/*
 * Keeps a stored and an edited record of a device's text entries and guards the way from a typed
 * value to a table write. A derived page fills the records and ends its reading with EndReading.
 * TakeEntry then puts accepted texts into the edited record, and AddEntryData turns both records
 * into field values and change marks. At apply, EntriesToWrite compares the records, reads the
 * device again and answers whether the table may go; sending it is left to the caller. m_lock
 * covers the records and the mark of a failed reading.
 */
#include "DataEntriesPage.h"

#include "CallerRefusal.h"
#include "ICoreServices.h"
#include "LanguageSupport.h"
#include "TextEncoding.h"
#include "UILayoutDescription.h"
#include "ViewData.h"
#include "ViewManager.h"

#include <cstdio>

namespace {

_bstr_t FieldTag(int i) { return (L"DataField" + std::to_wstring(i)).c_str(); }

} // namespace

DataEntriesPage::DataEntriesPage(ViewManager& views, const wchar_t* keys, ULONG firstField, int firstLabel, const wchar_t* tooltipSuffix)
    : AbstractView(views), m_keys(keys), m_firstField(firstField), m_firstLabel(firstLabel), m_tooltipSuffix(tooltipSuffix)
{
}

ICoreServices& DataEntriesPage::Core() { return m_views.Core(); }

_bstr_t DataEntriesPage::T(const std::wstring& suffix) const
{
    return CLanguageSupport::GetInstance()->GetText(_bstr_t((m_keys + suffix).c_str()));
}

_bstr_t DataEntriesPage::Label(int i) const
{
    // The key number is padded to two digits: with m_firstLabel 3, entry 0 takes the text
    // "GetAppLayout03" and entry 9 "GetAppLayout12", each behind m_keys.
    wchar_t number[8];
    std::swprintf(number, 8, L"%02d", m_firstLabel + i);
    return T(std::wstring(L"GetAppLayout") + number);
}

void DataEntriesPage::AddEntryFields(CUILayoutDescription& layout)
{
    // Control ids run on from m_firstField without a gap, so a page must keep that whole range
    // free for the entries.
    for (int i = 0; i < ViewRecord::kEntries; ++i)
        layout.AddTextControl(m_firstField + static_cast<ULONG>(i), FieldTag(i), Label(i), 0, false);
}

namespace {

constexpr const wchar_t* kEntriesLevel = L"H";

} // namespace

// Takes no lock itself: TakeEntry and EntriesToWrite call it while holding m_lock, and a
// std::mutex cannot be locked again by the same thread. For the same reason an EntriesOpen
// override must not call Stored() or Edited().
bool DataEntriesPage::EntriesEditable(const ViewRecord& stored, const ViewRecord& edited)
{
    return Core().GetOperatorLevel().str() == kEntriesLevel && EntriesOpen(stored, edited);
}

void DataEntriesPage::AddEntryData(CViewData& data, const ViewRecord& stored, const ViewRecord& edited)
{
    // Worked out once, so that the fields of one update agree even if the operator level changes
    // meanwhile.
    const bool editable = EntriesEditable(stored, edited);
    const _bstr_t tooltip = T(m_tooltipSuffix);
    for (int i = 0; i < ViewRecord::kEntries; ++i) {
        data.AddControlData(FieldTag(i), edited.texts[i], L"", editable && i < ViewRecord::kEditable, edited.EntryDiffers(stored, i));
        data.SetTooltip(tooltip);
    }
}

bool DataEntriesPage::TakeEntry(const std::wstring& tag, const _bstr_t& value)
{
    for (int i = 0; i < ViewRecord::kEditable; ++i)
        if (tag == FieldTag(i).str()) {
            {
                std::lock_guard<std::mutex> guard(m_lock);
                // Check and assignment share one hold of the lock, so the records cannot change
                // between them.
                if (!EntriesEditable(m_stored, m_edited)) {
                    // Asked again to find the cause: true means that the operator level alone
                    // closes the entry, and the caller is told. An entry closed by the page's own
                    // conditions is refused without a message.
                    if (EntriesOpen(m_stored, m_edited))
                        TellCaller(CLanguageSupport::GetInstance()->GetText(L"DataEntriesPageTakeEntry01") +
                                   _bstr_t((L" " + std::wstring(kEntriesLevel) + L": ").c_str()) + Label(i));
                    return false;
                }
                if (Fits(value)) {
                    m_edited.texts[i] = _bstr_t(value.str().c_str());
                    return true;
                }
            }
            RefuseUnfit(i, value);
            return false;
        }
    return false;
}

bool DataEntriesPage::Fits(const _bstr_t& value)
{
    // Sixteen characters pass and seventeen do not; an empty text passes the length test.
    return value.str().size() <= static_cast<std::size_t>(kEntryCharacters) && TextEncoding::DeviceCarries(value.str());
}

void DataEntriesPage::RefuseUnfit(int entry, const _bstr_t& value)
{
    // Named with its limit, as the window's field would not take it: the
    // table would cut it, or write a character the entry cannot carry as
    // another.
    CLanguageSupport& language = *CLanguageSupport::GetInstance();
    // Length decides first: a text of 20 characters that also holds one the device cannot carry is
    // refused as too long.
    const bool tooLong = value.str().size() > static_cast<std::size_t>(kEntryCharacters);
    const _bstr_t text = language.GetText(tooLong ? L"EditRuleRefusalText04" : L"EditRuleRefusalText05") +
                         _bstr_t((L" " + std::to_wstring(kEntryCharacters) + L" ").c_str()) + language.GetText(L"EditRuleRefusalText06") +
                         _bstr_t(L": ") + Label(entry) + _bstr_t(L" \"") + value + _bstr_t(L"\"");
    ReportRefusal(text);
    TellCaller(text);
}

// The texts are filled in before the last checks, so they count only when the answer is ToWrite.
// None also covers edits that may no longer be written; they stay in m_edited and no message is
// shown.
DataEntriesPage::Edits DataEntriesPage::EntriesToWrite(_bstr_t (&texts)[12], const wchar_t* titleSuffix)
{
    ViewRecord shown;
    bool edited[ViewRecord::kEditable] = {};
    bool readFailed = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_edited.EditableDiffer(m_stored))
            return Edits::None;
        // The level, or the device, may have changed since the edit.
        if (!EntriesEditable(m_stored, m_edited))
            return Edits::None;
        // The checks below work on copies, so that the lock is free while the device is read and a
        // message is open.
        shown = m_stored;
        for (int i = 0; i < ViewRecord::kEditable; ++i) {
            texts[i] = _bstr_t(m_edited.texts[i].str().c_str());
            edited[i] = m_edited.EntryDiffers(m_stored, i);
        }
        readFailed = m_readFailed;
    }
    CLanguageSupport& language = *CLanguageSupport::GetInstance();
    if (readFailed) {
        Refuse(language.GetText(L"AbstractViewOnAction02"), titleSuffix);
        return Edits::Refused;
    }
    _bstr_t now[ViewRecord::kEditable];
    if (const CommandResult read = ReadEntriesAgain(now); !read.Succeeded()) {
        // The link's fault goes with it, as a failed read's does.
        Core().ShowDialog(kExclamation, T(titleSuffix), language.GetText(L"DataEntriesPageEntriesToWrite03"), 0, 0);
        ReportReadFailure(read);
        return Edits::Refused;
    }
    for (int i = 0; i < ViewRecord::kEditable; ++i) {
        // An edited entry may differ, since its new text replaces what the device holds. Say entry
        // 2 is edited and entry 5 was shown as "A": a fresh "B" in entry 5 refuses the write,
        // while any fresh text in entry 2 does not.
        if (edited[i] || now[i].str() == shown.texts[i].str())
            continue;
        Refuse(language.GetText(L"DataEntriesPageEntriesToWrite01") + _bstr_t(L" \"") + Label(i) + _bstr_t(L"\" ") +
                   language.GetText(L"DataEntriesPageEntriesToWrite02"),
               titleSuffix);
        return Edits::Refused;
    }
    return Edits::ToWrite;
}

void DataEntriesPage::Refuse(const _bstr_t& text, const wchar_t* titleSuffix)
{
    Core().ShowDialog(kExclamation, T(titleSuffix), text, 0, 0);
    ReportRefusal(text);
}

void DataEntriesPage::EndReading(const CommandResult& failure)
{
    ReportReadFailure(failure);
    std::lock_guard<std::mutex> guard(m_lock);
    // A reading that succeeds clears the mark, so writes are possible again without further steps.
    m_readFailed = !failure.Succeeded();
}

void DataEntriesPage::ShowWriteFailure(const CommandResult& result, const wchar_t* titleSuffix, const ResultTexts& table,
                                       const wchar_t* otherSuffix)
{
    // The lambda lets TextOfResult look up key suffixes under this page's m_keys.
    Core().ShowDialog(kExclamation, T(titleSuffix), TextOfResult(result, table, otherSuffix, [this](const wchar_t* suffix) { return T(suffix); }),
                      0, 0);
}

ViewRecord DataEntriesPage::Stored()
{
    // The caller gets a copy and must not hold m_lock, which is taken here.
    std::lock_guard<std::mutex> guard(m_lock);
    return m_stored;
}

ViewRecord DataEntriesPage::Edited()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_edited;
}
