/*
 * Shows the calibration unit and the two drift values, of which only the drifts can be edited and
 * written. ReadRecord loads the sensor's values into a sensor record and an edit record,
 * OnValueChange changes the edit record, and WriteRecord sends the drifts if either differs. Rule
 * depends on the operator level alone and is applied both to each incoming edit and again before
 * writing. The records and the unit list are shared between threads, so the methods work on copies
 * made by Take and hold the lock only while copying or assigning.
 */
#include "CalibrationNewSettingsView.h"

#include "AutoLock.h"
#include "CalibrationPointRules.h"
#include "CalibrationSetChoices.h"
#include "Conversions.h"
#include "FileHandler.h"
#include "LanguageSupport.h"
#include "ModbusHelper.h"
#include "ReturnKey.h"
#include "StrictConversions.h"
#include "UILayoutDescription.h"
#include "ViewData.h"
#include "ViewManager.h"

#include "platform/ui/winuser.h"

namespace {

using Rec = CalibrationNewSettingsRecord;

constexpr int kNameRegister = 2080;
// The mask has a bit for each unit on offer, the next register pair holds the unit in use as such
// a bit, and the drift block holds two floats of two registers each.
constexpr int kUnitMaskRegister = 10272;
constexpr int kUnitRegister = 10274;
constexpr int kDriftRegister = 10278;

_bstr_t T(const wchar_t* number) { return TranslateText(_bstr_t(L"CalibrationNewSettingsViewGetAppLayout") + _bstr_t(number)); }

} // namespace

CalibrationNewSettingsView::CalibrationNewSettingsView(ViewManager& viewManager) : AbstractView(viewManager), m_modbus(viewManager.GetCore()) {}

CalibrationNewSettingsView::~CalibrationNewSettingsView() = default;

// The order of the values must follow the order of the members in Snapshot.
CalibrationNewSettingsView::Snapshot CalibrationNewSettingsView::Take()
{
    CAutoLock lock(m_lock);
    return {m_sensorRec, m_editRec, m_units};
}

EditRule CalibrationNewSettingsView::Rule(const Snapshot&) const
{
    const bool editable = CalibrationSetChoices::CanEdit(m_viewManager.GetSensorIdentityCopy().operatorLevel);
    EditRule rule;
    // The unit is shown only: a choice would never reach the sensor.
    rule.AddChoice(L"caliUnit", false, {}, T(L"02"));
    rule.AddField(L"driftMC", editable, T(L"03"));
    rule.AddField(L"driftT", editable, T(L"04"));
    return rule;
}

bool CalibrationNewSettingsView::UpdateViewData()
{
    const Snapshot s = Take();
    const EditRule rule = Rule(s);
    CViewData viewData;
    bool modified = false;
    // The field comes as a member pointer, so the edited value and the sensor's value compared are
    // sure to be the same field of the two records.
    auto add = [&](const wchar_t* tag, _bstr_t Rec::*field, const _bstr_t& unit, const wchar_t* tooltip) {
        const bool changed = s.edit.*field != s.sensor.*field;
        modified = modified || changed;
        viewData.AddControlData(tag, s.edit.*field, UnitBeside(s.edit.*field, unit), rule.IsEnabled(tag), changed);
        viewData.SetTooltip(T(tooltip));
    };
    add(L"caliUnit", &Rec::caliUnit, L"", L"02Tooltip");
    add(L"driftMC", &Rec::driftMC, s.edit.driftMCUnit, L"03Tooltip");
    add(L"driftT", &Rec::driftT, s.edit.driftTUnit, L"04Tooltip");
    Notify(14, viewData.GetXml());
    Notify(30, modified ? L"true" : L"false");
    return true;
}

// Return moves the focus to Apply even when the edit is refused. An accepted edit without Return
// leaves the focus alone, as both open fields are typed.
bool CalibrationNewSettingsView::OnValueChange(const _bstr_t& tag, const _bstr_t& value)
{
    const bool enter = ReturnPressedSinceLastLook();
    if (!TakesEdit([&] { return Rule(Take()); }, tag, value)) {
        if (enter)
            FocusApply();
        return false;
    }
    {
        // Any tag other than "driftMC" lands in driftT. That holds only while these two are the
        // only fields Rule opens; a further editable field needs a branch of its own here.
        CAutoLock lock(m_lock);
        (tag == L"driftMC" ? m_editRec.driftMC : m_editRec.driftT) = value;
    }
    UpdateViewData();
    if (enter)
        FocusApply();
    return true;
}

bool CalibrationNewSettingsView::ReadRecord()
{
    // Begins with the present values, so what a failed read did not reach stays as it was.
    Snapshot s = Take();
    Rec& r = s.sensor;
    CBaseException failure;
    try {
        const ULONG mask = static_cast<ULONG>(m_modbus.ReadRegisters(kUnitMaskRegister, 2).GetLong());
        // The list is rebuilt from the mask on each read, and without clearing it the units would
        // pile up. A mask of 5 gives two entries with the tags "1" and "4".
        s.units.clear();
        for (int i = 0; i < 32; ++i)
            if (mask & (1u << i))
                s.units.emplace_back(m_modbus.GetUnitText(1u << i), CConversions::from_uint(1u << i));
        // Written as the same decimal text as the tags in the unit list, so that the value can
        // match one of the choices.
        r.caliUnit = CConversions::from_uint(static_cast<ULONG>(m_modbus.ReadRegisters(kUnitRegister, 2).GetLong()));
        r.measuredName = ModbusHelper().GetSensorText(m_modbus.ReadRegisters(kNameRegister, 8).GetString(16));
        // These two units are fixed here and not read from the sensor.
        r.driftMCUnit = L"%/Min";
        r.driftTUnit = L"K/Min";
        // One transfer brings both drifts, and the getters consume it in sequence: driftMC first,
        // then driftT. WriteRecord puts them in the same order.
        ModbusData drifts = m_modbus.ReadRegisters(kDriftRegister, 4);
        r.driftMC = CalibrationPointRules::FloatText(drifts.GetFloat());
        r.driftT = CalibrationPointRules::FloatText(drifts.GetFloat());
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    {
        // Both records get the same values, also after a failure, so no field counts as changed
        // after a read and unsaved edits are gone.
        CAutoLock lock(m_lock);
        m_units = s.units;
        m_sensorRec = r;
        m_editRec = r;
    }
    return EndRead(failure);
}

bool CalibrationNewSettingsView::WriteRecord()
{
    const Snapshot s = Take();
    const Rec& e = s.edit;
    const Rec& r = s.sensor;
    std::vector<std::pair<_bstr_t, _bstr_t>> edits;
    if (e.caliUnit != r.caliUnit)
        edits.emplace_back(L"caliUnit", e.caliUnit);
    if (e.driftMC != r.driftMC)
        edits.emplace_back(L"driftMC", e.driftMC);
    if (e.driftT != r.driftT)
        edits.emplace_back(L"driftT", e.driftT);
    if (const auto refusal = CalibrationPointRules::WriteRefusal(Rule(s), edits, {L"caliUnit"})) {
        ReportRefusal(*refusal);
        return false;
    }
    CBaseException failure;
    try {
        // Both drifts share one block and go out together, even if just one was edited; the other
        // is sent again from its text. Both texts must therefore convert before anything is
        // written, and only an edited drift is named as an owner of the data.
        if (e.driftMC != r.driftMC || e.driftT != r.driftT) {
            ModbusData data;
            if (e.driftMC != r.driftMC)
                data.Owner(L"driftMC");
            data.PutFloat(StrictConversions::ToFiniteFloat(e.driftMC));
            if (e.driftT != r.driftT)
                data.Owner(L"driftT");
            data.PutFloat(StrictConversions::ToFiniteFloat(e.driftT));
            m_modbus.WriteRegisters(kDriftRegister, data);
        }
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    // The records stay as they are, so the drifts still count as changed until the next read.
    return ProcessModbusError(failure);
}

_bstr_t CalibrationNewSettingsView::GetAppLayout()
{
    const Snapshot s = Take();
    CUILayoutDescription layout;
    layout.AddGenericView(kViewId, 0, false, 0);
    layout.AddCaptionControl(4401, T(L"01"));
    layout.AddComboBoxControl(4402, L"caliUnit", T(L"02"), false);
    for (const auto& [name, tag] : s.units)
        layout.AddChoice(name, tag);
    // The caption carries the name of the measured quantity read from the sensor, so it is built
    // from the sensor record and not from a fixed text alone.
    layout.AddTextControl(4404, L"driftMC", T(L"03") + _bstr_t(L" ") + s.sensor.measuredName, -1, false);
    layout.AddTextControl(4405, L"driftT", T(L"04"), -1, false);
    return layout.GetXml();
}

void CalibrationNewSettingsView::ExportDocumentation(FileHandler& report)
{
    if (m_viewManager.GetSensorIdentityCopy().generation != L"H")
        return;
    // Refreshes the values first, so the report describes the sensor and not the user's pending
    // edits, which this read drops.
    ReadRecord();
    const Rec r = Take().sensor;
    const _bstr_t page = T(L"01") + _bstr_t(L": ");
    // If the unit's text can't be converted, the value stays 0 and the name is left empty, so the
    // drift lines are still reported.
    ULONG unit = 0;
    try {
        unit = StrictConversions::ToUnsigned(r.caliUnit);
    } catch (...) {
    }
    // A unit value without a bit has no name.
    const _bstr_t unitName = unit ? m_modbus.GetUnitText(unit) : _bstr_t(L"");
    CalibrationPointRules::ReportLine(report, page + T(L"02"), unitName);
    CalibrationPointRules::ReportLine(report, page + T(L"03") + _bstr_t(L" ") + r.measuredName, r.driftMC, &r.driftMCUnit);
    CalibrationPointRules::ReportLine(report, page + T(L"04"), r.driftT, &r.driftTUnit);
    report.WriteLine(L"", false);
}
