/*
 * Shows a row of 32-bit masks as hexadecimal texts and lets level "H" change them. A read fills
 * the sensor and the edit record alike, edits go into the edit record, and an apply compares the
 * two and sends all masks in one write. Both records are copied and replaced under one lock, while
 * checks, conversion and Modbus traffic run on local copies.
 */
#include "InterfaceSettingsView.h"

#include "AutoLock.h"
#include "Conversions.h"
#include "FileHandler.h"
#include "LanguageSupport.h"
#include "ReturnKey.h"
#include "SensorIdentity.h"
#include "StrictConversions.h"
#include "UILayoutDescription.h"
#include "ValueTextConversions.h"
#include "ViewData.h"
#include "ViewManager.h"

#include "platform/ui/winuser.h"

namespace {

constexpr int kMasks = InterfaceSettingsRecord::kMasks;
// The masks follow each other with two registers each, so the third one is at 4326.
constexpr int kFirstRegister = 4322;

_bstr_t T(const wchar_t* number) { return TranslateText(_bstr_t(L"InterfaceSettingsViewGetAppLayout") + _bstr_t(number)); }
// Masks count from 0 in the code and from 1 in tags and labels: mask 0 has the tag availMode1.
_bstr_t Digit(int mask) { return CConversions::from_int(mask + 1); }
_bstr_t Label(int mask) { return T(L"02") + _bstr_t(L" ") + Digit(mask); }

} // namespace

InterfaceSettingsView::InterfaceSettingsView(ViewManager& viewManager) : AbstractView(viewManager), m_modbus(viewManager.GetCore()) {}

InterfaceSettingsView::~InterfaceSettingsView() = default;

_bstr_t InterfaceSettingsView::Tag(int mask) { return _bstr_t(L"availMode") + Digit(mask); }

InterfaceSettingsView::Snapshot InterfaceSettingsView::Take()
{
    CAutoLock lock(m_lock);
    return {m_sensorRec, m_editRec};
}

// Stricter than the shared IsEditor: levels "S" and "D" cannot edit here. The level is fetched on
// each call, so a new one takes effect with the next rule.
EditRule InterfaceSettingsView::Rule() const
{
    const bool editor = m_viewManager.GetSensorIdentityCopy().operatorLevel == L"H";
    EditRule rule;
    for (int i = 0; i < kMasks; ++i)
        rule.AddField(Tag(i), editor, Label(i));
    return rule;
}

bool InterfaceSettingsView::UpdateViewData()
{
    const Snapshot s = Take();
    const EditRule rule = Rule();
    CViewData viewData;
    bool modified = false;
    for (int i = 0; i < kMasks; ++i) {
        // Compared as texts, so the same number written with other leading zeros is shown as
        // changed.
        const bool changed = s.edit.availMode[i] != s.sensor.availMode[i];
        modified = modified || changed;
        viewData.AddControlData(Tag(i), s.edit.availMode[i], L"", rule.IsEnabled(Tag(i)), changed);
        viewData.SetTooltip(T(L"02Tooltip") + _bstr_t(L" ") + Digit(i));
    }
    Notify(14, viewData.GetXml());
    Notify(30, modified ? L"true" : L"false");
    return true;
}

bool InterfaceSettingsView::OnValueChange(const _bstr_t& tag, const _bstr_t& value)
{
    const bool enter = ReturnPressedSinceLastLook();
    const bool taken = TakesEdit([&] { return Rule(); }, tag, value);
    if (taken) {
        {
            // Released before UpdateViewData, which locks again for its own copy.
            CAutoLock lock(m_lock);
            for (int i = 0; i < kMasks; ++i)
                if (tag == Tag(i))
                    m_editRec.availMode[i] = value;
        }
        UpdateViewData();
    }
    if (enter)
        FocusApply();
    return taken;
}

bool InterfaceSettingsView::ReadRecord()
{
    InterfaceSettingsRecord r = Take().sensor;
    CBaseException failure;
    try {
        ModbusData data = m_modbus.ReadRegisters(kFirstRegister, 2 * kMasks);
        // The masks are gathered in a separate record that replaces the old one only when the
        // whole block has been read; after a failure the last sensor values stay. Pending edits
        // are dropped in both cases.
        InterfaceSettingsRecord read;
        for (int i = 0; i < kMasks; ++i)
            read.availMode[i] = FormatHex(static_cast<ULONG>(data.GetLong()));
        r = read;
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    {
        CAutoLock lock(m_lock);
        m_sensorRec = r;
        m_editRec = r;
    }
    return EndRead(failure);
}

bool InterfaceSettingsView::WriteRecord()
{
    const Snapshot s = Take();
    std::vector<std::pair<_bstr_t, _bstr_t>> edits;
    for (int i = 0; i < kMasks; ++i)
        if (s.edit.availMode[i] != s.sensor.availMode[i])
            edits.emplace_back(Tag(i), s.edit.availMode[i]);
    // Without edits nothing is sent; an empty failure goes through the same closing step as a
    // finished write.
    if (edits.empty())
        return ProcessModbusError(CBaseException());
    const EditRule rule = Rule();
    if (const auto refusal = rule.FirstRefusal(edits)) {
        ReportRefusal(*refusal);
        return false;
    }
    // Every mask converted before the write: one that is no number stops it.
    ModbusData data;
    // The position in the block decides the register, so unchanged masks are converted and sent
    // too. Only changed ones are named as owners: with just the second edited, that is availMode2
    // alone. A text that does not convert ends the method before anything is sent.
    for (int i = 0; i < kMasks; ++i) {
        try {
            const ULONG mask = StrictConversions::ToHexWord(s.edit.availMode[i]);
            if (s.edit.availMode[i] != s.sensor.availMode[i])
                data.Owner(Tag(i));
            data.PutLong(static_cast<LONG>(mask));
        } catch (...) {
            ReportRefusal(rule.RefusalText(Tag(i), s.edit.availMode[i]));
            return false;
        }
    }
    CBaseException failure;
    try {
        m_modbus.WriteRegisters(kFirstRegister, data);
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    return ProcessModbusError(failure);
}

// The mask controls are numbered from 2602 on, directly behind the caption 2601.
_bstr_t InterfaceSettingsView::GetAppLayout()
{
    CUILayoutDescription layout;
    layout.AddGenericView(kViewId, 0, false, 0);
    layout.AddCaptionControl(2601, T(L"01"));
    for (int i = 0; i < kMasks; ++i)
        layout.AddTextControl(2602 + static_cast<ULONG>(i), Tag(i), Label(i), -1, false);
    return layout.GetXml();
}

// The page is read at every level, which also resets pending edits, but its lines go into the
// report only at level "H".
void InterfaceSettingsView::ExportDocumentation(FileHandler& report)
{
    ReadRecord();
    if (m_viewManager.GetSensorIdentityCopy().operatorLevel != L"H")
        return;
    const InterfaceSettingsRecord r = Take().sensor;
    for (int i = 0; i < kMasks; ++i)
        report.WriteLine(T(L"01") + _bstr_t(L": ") + Label(i) + _bstr_t(L"\t") + r.availMode[i], false);
    report.WriteLine(L"", false);
}
