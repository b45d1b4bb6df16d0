#include "DataEntriesPage.h"

#include "ICoreServices.h"
#include "LanguageSupport.h"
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

void DataEntriesPage::AddEntryFields(CUILayoutDescription& layout)
{
    for (int i = 0; i < ViewRecord::kEntries; ++i) {
        wchar_t number[8];
        std::swprintf(number, 8, L"%02d", m_firstLabel + i);
        layout.AddTextControl(m_firstField + static_cast<ULONG>(i), FieldTag(i), T(std::wstring(L"GetAppLayout") + number), 0, false);
    }
}

bool DataEntriesPage::EntriesEditable(const ViewRecord&, const ViewRecord&) { return Core().GetOperatorLevel().str() == L"H"; }

void DataEntriesPage::AddEntryData(CViewData& data, const ViewRecord& stored, const ViewRecord& edited)
{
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
            std::lock_guard<std::mutex> guard(m_lock);
            if (!EntriesEditable(m_stored, m_edited))
                return false;
            m_edited.texts[i] = _bstr_t(value.str().c_str());
            return true;
        }
    return false;
}

DataEntriesPage::Edits DataEntriesPage::EntriesToWrite(_bstr_t (&texts)[12], const wchar_t* titleSuffix)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_edited.EditableDiffer(m_stored))
            return Edits::None;
        // The level, or the device, may have changed since the edit.
        if (!EntriesEditable(m_stored, m_edited))
            return Edits::None;
        if (!m_readFailed) {
            for (int i = 0; i < ViewRecord::kEditable; ++i)
                texts[i] = _bstr_t(m_edited.texts[i].str().c_str());
            return Edits::ToWrite;
        }
    }
    const _bstr_t refusal = CLanguageSupport::GetInstance()->GetText(L"AbstractViewOnAction02");
    Core().ShowDialog(kExclamation, T(titleSuffix), refusal, 0, 0);
    ReportRefusal(refusal);
    return Edits::Refused;
}

void DataEntriesPage::EndReading(const CommandResult& failure)
{
    ReportReadFailure(failure);
    std::lock_guard<std::mutex> guard(m_lock);
    m_readFailed = !failure.Succeeded();
}

void DataEntriesPage::ShowWriteFailure(const CommandResult& result, const wchar_t* titleSuffix, const ResultTexts& table,
                                       const wchar_t* otherSuffix)
{
    Core().ShowDialog(kExclamation, T(titleSuffix), TextOfResult(result, table, otherSuffix, [this](const wchar_t* suffix) { return T(suffix); }),
                      0, 0);
}

ViewRecord DataEntriesPage::Stored()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_stored;
}

ViewRecord DataEntriesPage::Edited()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_edited;
}
