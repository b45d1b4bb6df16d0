/*
 * Carries a page of text entries that are read, edited and written alike, each found by its index
 * through Tag, Register and Label. ReadRecord fills m_read and m_edit with the same texts,
 * OnValueChange changes m_edit, and UpdateViewData and WriteRecord treat an entry as changed while
 * its two texts differ. The rule built for the current operator level decides for all of them what
 * may be edited. Both vectors are shared under m_lock, and sensor traffic works on copies.
 */
#include "TextEntriesView.h"

#include "AutoLock.h"
#include "FileHandler.h"
#include "IDeviceCore.h"
#include "LanguageSupport.h"
#include "ModbusHelper.h"
#include "ReturnKey.h"
#include "ViewData.h"
#include "ViewManager.h"

#include "platform/ui/winuser.h"

#include <string>

// Both vectors get their size here and must keep it, since the loops index them up to entries.
TextEntriesView::TextEntriesView(ViewManager& viewManager, const Constants& constants)
    : AbstractView(viewManager), m_modbus(viewManager.GetCore()), m_constants(constants),
      m_read(static_cast<std::size_t>(constants.entries)), m_edit(static_cast<std::size_t>(constants.entries))
{
}

TextEntriesView::~TextEntriesView() = default;

_bstr_t TextEntriesView::Tag(int entry) const { return _bstr_t((m_constants.tagPrefix + std::to_wstring(entry)).c_str()); }

_bstr_t TextEntriesView::OperatorLevel() const { return m_viewManager.GetSensorIdentityCopy().operatorLevel; }

// The level does not matter here. A count must not exceed entries, as ReadRecord uses it to index
// the texts.
int TextEntriesView::ReadCount(const _bstr_t&) const { return m_constants.entries; }

// The division comes first and drops the remainder: 3 entries give 33, 66 and 99. The count must
// not be zero; ReadRecord calls this only inside its loop, where it is at least 1.
int TextEntriesView::ProgressAt(int entry, int count) const { return (100 / count) * (entry + 1); }

EditRule TextEntriesView::Rule(const _bstr_t& level) const
{
    EditRule rule;
    for (int i = 0; i < m_constants.entries; ++i)
        rule.AddText(Tag(i), IsEditable(i, level), kCharacters, Label(i));
    return rule;
}

std::vector<_bstr_t> TextEntriesView::ReadTexts()
{
    CAutoLock lock(m_lock);
    return m_read;
}

void TextEntriesView::Snapshot(std::vector<_bstr_t>& read, std::vector<_bstr_t>& edit)
{
    CAutoLock lock(m_lock);
    read = m_read;
    edit = m_edit;
}

void TextEntriesView::Progress(const std::wstring& text)
{
    if (!m_viewManager.GetDocumentationFlag())
        Notify(50, _bstr_t(text.c_str()));
}

bool TextEntriesView::UpdateViewData()
{
    const EditRule rule = Rule(OperatorLevel());
    std::vector<_bstr_t> read, edit;
    Snapshot(read, edit);
    CViewData viewData;
    bool modified = false;
    for (int i = 0; i < m_constants.entries; ++i) {
        const bool changed = edit[i] != read[i];
        modified = modified || changed;
        viewData.AddControlData(Tag(i), edit[i], _bstr_t(L""), rule.IsEnabled(Tag(i)), changed);
        viewData.SetTooltip(TranslateText(TooltipKey(i)));
    }
    Notify(14, viewData.GetXml());
    Notify(30, modified ? L"true" : L"false");
    return true;
}

bool TextEntriesView::OnValueChange(const _bstr_t& tag, const _bstr_t& value)
{
    // Return pressed since the last look: the value was confirmed, and the
    // control moves on to its apply button.
    const bool enter = ReturnPressedSinceLastLook();
    const bool taken = TakesEdit([&] { return Rule(OperatorLevel()); }, tag, value);
    if (taken) {
        {
            CAutoLock lock(m_lock);
            for (int i = 0; i < m_constants.entries; ++i)
                if (tag == Tag(i))
                    m_edit[i] = value;
        }
        // Called after the lock is released, since UpdateViewData locks for itself through
        // Snapshot.
        UpdateViewData();
    }
    if (enter)
        FocusApply();
    return taken;
}

bool TextEntriesView::ReadRecord()
{
    const int count = ReadCount(OperatorLevel());
    // Starting from the texts held, entries past count or from a failed read onwards keep their
    // former text.
    std::vector<_bstr_t> read = ReadTexts();
    CBaseException failure;
    Progress(L"true");
    Progress(L"0");
    try {
        ModbusHelper helper;
        for (int i = 0; i < count; ++i) {
            const _bstr_t text = m_modbus.ReadRegisters(Register(i), kRegisters).GetString(kCharacters);
            read[i] = m_constants.sensorTexts ? helper.GetSensorText(text) : text;
            Progress(std::to_wstring(ProgressAt(i, count)));
        }
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    Progress(L"false");
    {
        CAutoLock lock(m_lock);
        m_read = read;
        // Drops edits in progress, after a failed read as well.
        m_edit = read;
    }
    return EndRead(failure);
}

bool TextEntriesView::WriteRecord()
{
    const EditRule rule = Rule(OperatorLevel());
    std::vector<_bstr_t> read, edit;
    Snapshot(read, edit);
    std::vector<std::pair<_bstr_t, _bstr_t>> edits;
    for (int i = 0; i < m_constants.entries; ++i)
        if (edit[i] != read[i])
            edits.emplace_back(Tag(i), edit[i]);
    // All edits are judged before the first write, so one refusal means that no entry is written.
    if (const auto refusal = rule.FirstRefusal(edits)) {
        ReportRefusal(*refusal);
        return false;
    }

    CBaseException failure;
    try {
        for (int i = 0; i < m_constants.entries; ++i) {
            if (edit[i] == read[i])
                continue;
            // Each changed entry is a write of its own. A failure ends the loop, and nothing here
            // takes back the entries written before it.
            ModbusData data;
            data.Owner(Tag(i));
            data.PutString(kCharacters, edit[i]);
            m_modbus.WriteRegisters(Register(i), data);
        }
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    // Runs after a failed write too; its own failure is passed on only if there was none before.
    try {
        AfterWrite();
    } catch (...) {
        if (!failure.IsError())
            failure = ConvertCaughtException(ZEL_LOCATION());
    }
    return ProcessModbusError(failure);
}

void TextEntriesView::ExportEntries(FileHandler& report, const std::vector<int>& order)
{
    ReadRecord();
    const std::vector<_bstr_t> read = ReadTexts();
    const _bstr_t prefix = TranslateText(L"InfoViewGetAppLayout01") + _bstr_t(L": ");
    // The order sets both sequence and choice: {2, 0} prints entry 2, then entry 0, and no other.
    // Each index must be below entries.
    for (int i : order)
        report.WriteLine(prefix + Label(i) + _bstr_t(L"\t") + read[i], false);
    report.WriteLine(L"", false);
}
