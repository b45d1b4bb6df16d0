/*
 * Shows one of 32 calibration standards and lets its code, values and coefficients be edited and
 * written back. ReadRecord fills a local snapshot from the registers and publishes it under the
 * lock as both sensor and edit record, and OnValueChange then alters the edit record alone. The
 * differences between the two records drive what follows: which controls Rule opens, what
 * UpdateViewData marks as changed and what WriteRecord sends. A changed selection writes nothing
 * to the sensor and only steers the next read. WriteRecord relies on the register blocks that the
 * preceding ReadRecord left in m_shadow.
 */
#include "CalibrationNewStandardsView.h"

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
#include "ValueTextConversions.h"
#include "ViewData.h"
#include "ViewManager.h"

#include "platform/ui/winuser.h"

#include <stdexcept>

namespace {

using Rec = CalibrationNewStandardsRecord;

// Two registers holding a mask with one bit for each of the ten sets; ReadRecord compares it with
// 1 << i.
constexpr int kSelectedRegister = 10270;
// The set names lie 12 registers apart, of which 8 are read: set index 3 starts at 38656 + 36 =
// 38692.
constexpr int kFirstSetRegister = 38656;
constexpr int kFirstStandardRegister = 38784;

_bstr_t T(const wchar_t* number) { return TranslateText(_bstr_t(L"CalibrationNewStandardsViewGetAppLayout") + _bstr_t(number)); }
_bstr_t Number(int n) { return CConversions::from_int(n); }

// Each standard takes 32 registers: its code at 0, the value block at 16 and the coefficients at
// 24. For n = 2 these are 38848, 38864 and 38872.
int CodeRegister(int n) { return kFirstStandardRegister + 32 * n; }
int ValueRegister(int n) { return kFirstStandardRegister + 32 * n + 16; }
int PolynomRegister(int n) { return kFirstStandardRegister + 32 * n + 24; }

// The edited values: tag, field, block (0 values, 1 coefficients),
// register offset in the block, whether the unit goes with it, label.
struct Value {
    const wchar_t* tag;
    _bstr_t Rec::*field;
    // Also the index into the blocks of WriteRecord, which sends block 0 to ValueRegister and
    // block 1 to PolynomRegister.
    int block;
    // Counted in registers; a float takes two of them, so neighbours differ by 2.
    int offset;
    const wchar_t* label;
    // Tells the four coefficients apart, which share label 16.
    const wchar_t* suffix;
    const wchar_t* tooltip;
};

// Block 0 starts at offset 2 because the unit mask takes the first two registers. GetAppLayout
// picks entries by their position here, so a reordering must be carried over to its rows.
const Value kValues[] = {
    {L"caliStdValueNom", &Rec::caliStdValueNom, 0, 2, L"13", L"", L"13Tooltip"},
    {L"caliStdNominalTol", &Rec::caliStdNominalTol, 0, 4, L"14", L"", L"14Tooltip"},
    {L"caliStdMeasureTol", &Rec::caliStdMeasureTol, 0, 6, L"15", L"", L"15Tooltip"},
    {L"caliStdPolynom4", &Rec::caliStdPolynom4, 1, 0, L"16", L" 4", L"16Tooltip"},
    {L"caliStdPolynom3", &Rec::caliStdPolynom3, 1, 2, L"16", L" 3", L"16Tooltip"},
    {L"caliStdPolynom2", &Rec::caliStdPolynom2, 1, 4, L"16", L" 2", L"16Tooltip"},
    {L"caliStdPolynom1", &Rec::caliStdPolynom1, 1, 6, L"16", L" 1", L"16Tooltip"},
};

// Leaves the selected standard out on purpose: Rule uses the result to close the selection while
// an edit of the shown standard is pending.
bool ShownChanged(const Rec& e, const Rec& r)
{
    if (e.caliStdDescription != r.caliStdDescription)
        return true;
    for (const Value& v : kValues)
        if (e.*v.field != r.*v.field)
            return true;
    return false;
}

} // namespace

CalibrationNewStandardsView::CalibrationNewStandardsView(ViewManager& viewManager) : AbstractView(viewManager), m_modbus(viewManager.GetCore()) {}

CalibrationNewStandardsView::~CalibrationNewStandardsView() = default;

// Accepts 0 to 31 and throws from 32 on. Both callers are inside a try block, so the exception
// ends up as the failure of that read or write.
int CalibrationNewStandardsView::StandardOf(const _bstr_t& text)
{
    const ULONG n = StrictConversions::ToUnsigned(text);
    if (n >= kStandards)
        throw std::out_of_range("Value is out of range");
    return static_cast<int>(n);
}

CalibrationNewStandardsView::Snapshot CalibrationNewStandardsView::Take()
{
    // One lock covers the whole copy, so that the two records, the unit mask and the texts belong
    // to the same moment.
    CAutoLock lock(m_lock);
    return {m_sensorRec, m_editRec, m_unitMask, m_standardTexts};
}

EditRule CalibrationNewStandardsView::Rule(const Snapshot& s) const
{
    // Once another standard is selected, the shown values still belong to the old one. They stay
    // closed until a read has brought both selections together again.
    const bool editable = CalibrationSetChoices::CanEdit(m_viewManager.GetSensorIdentityCopy().operatorLevel) &&
                          s.edit.caliStdSelected == s.sensor.caliStdSelected;
    std::vector<_bstr_t> standards;
    for (int n = 0; n < kStandards; ++n)
        standards.push_back(Number(n));
    EditRule rule;
    // The selection does not depend on the operator level, only on there being no pending edit.
    // With the condition in editable this makes the two kinds of change exclude each other.
    rule.AddChoice(L"caliStdSelected", !ShownChanged(s.edit, s.sensor), standards, T(L"03"));
    // The 16 matches the string length that ReadRecord takes from the 8 code registers and
    // WriteRecord puts back.
    rule.AddText(L"caliStdDescription", editable, 16, T(L"12"));
    // A standard without a unit cannot take values: the sensor's block
    // would go back without one.
    for (const Value& v : kValues)
        rule.AddField(v.tag, editable && (v.block == 1 || s.unitMask != 0), T(v.label) + _bstr_t(v.suffix));
    return rule;
}

bool CalibrationNewStandardsView::UpdateViewData()
{
    // Working on a copy keeps the lock free while the view data is built and the notifications go
    // out.
    const Snapshot s = Take();
    const EditRule rule = Rule(s);
    CViewData viewData;
    bool modified = false;
    // Adds one control and gathers in modified whether any of them differs from the sensor. The
    // tooltip call names no control, so it has to follow its AddControlData directly.
    auto add = [&](const wchar_t* tag, _bstr_t Rec::*field, const _bstr_t& unit, const wchar_t* tooltip) {
        const bool changed = s.edit.*field != s.sensor.*field;
        modified = modified || changed;
        viewData.AddControlData(tag, s.edit.*field, unit, rule.IsEnabled(tag), changed);
        viewData.SetTooltip(T(tooltip));
    };
    viewData.AddControlData(L"caliSetSelected", s.edit.caliSetSelected, L"", false, false);
    viewData.SetTooltip(T(L"02Tooltip"));
    add(L"caliStdSelected", &Rec::caliStdSelected, L"", L"03Tooltip");
    add(L"caliStdDescription", &Rec::caliStdDescription, L"", L"12Tooltip");
    for (const Value& v : kValues)
        add(v.tag, v.field, v.block == 0 ? s.edit.unit : _bstr_t(L""), v.tooltip);
    Notify(14, viewData.GetXml());
    // A selection of another standard counts as modified too, although it leads to no register
    // write.
    Notify(30, modified ? L"true" : L"false");
    return true;
}

bool CalibrationNewStandardsView::OnValueChange(const _bstr_t& tag, const _bstr_t& value)
{
    // Looked up before the edit is judged, because Return moves the focus to Apply even when the
    // edit is refused.
    const bool enter = ReturnPressedSinceLastLook();
    if (!TakesEdit([&] { return Rule(Take()); }, tag, value)) {
        if (enter)
            FocusApply();
        return false;
    }
    {
        CAutoLock lock(m_lock);
        if (tag == L"caliStdSelected")
            m_editRec.caliStdSelected = value;
        else if (tag == L"caliStdDescription")
            m_editRec.caliStdDescription = value;
        // The tags are distinct, so at most one field takes the value.
        for (const Value& v : kValues)
            if (tag == v.tag)
                m_editRec.*v.field = value;
    }
    // Called after the lock is released, since UpdateViewData takes it again through Take.
    UpdateViewData();
    // A newly selected standard is read only after an apply, so the focus goes there without
    // waiting for Return.
    if (enter || tag == L"caliStdSelected")
        FocusApply();
    return true;
}

bool CalibrationNewStandardsView::ReadRecord()
{
    // Starting from a copy means that fields which a failed read does not reach keep their former
    // contents.
    Snapshot s = Take();
    bool standardsRead = false;
    {
        CAutoLock lock(m_lock);
        standardsRead = m_standardsRead;
    }
    Rec& r = s.sensor;
    CBaseException failure;
    try {
        ModbusHelper helper;
        Progress(L"true");
        Progress(L"0");
        // The comparison is for equality, not for a set bit: a mask of 4 gives i = 2, reads
        // register 38680 and shows number 3. With no bit or several bits set, the former text
        // stays.
        const ULONG selected = static_cast<ULONG>(m_modbus.ReadRegisters(kSelectedRegister, 2).GetLong());
        for (int i = 0; i < 10; ++i)
            if (selected == (1u << i))
                r.caliSetSelected = TranslateText(L"CalibrationNewStandardsViewReadRecord01") + _bstr_t(L" ") + Number(i + 1) + _bstr_t(L": ") +
                                    helper.GetSensorText(m_modbus.ReadRegisters(kFirstSetRegister + 12 * i, 8).GetString(16));
        // Before the first read no standard is selected, so the first one is taken.
        if (r.caliStdSelected.length() == 0)
            r.caliStdSelected = L"0";
        // A mask of 0 stands for no unit and gives an empty text without asking for a name.
        auto unitText = [&](ULONG mask) { return mask ? m_modbus.GetUnitText(mask) : _bstr_t(L""); };
        // The list takes up to 64 register reads, so it is kept between calls. The flag turns true
        // only after the whole loop; a failure halfway makes the next call start the list again.
        if (!standardsRead) {
            for (int n = 0; n < kStandards; ++n) {
                // Runs from 3 for the first standard to 96 for the last.
                Progress(Number(3 * n + 3));
                s.standardTexts[n] = helper.GetSensorText(m_modbus.ReadRegisters(CodeRegister(n), 8).GetString(16));
                // A standard without a code gets a fixed text, and its value block is not read.
                if (s.standardTexts[n].length() == 0) {
                    s.standardTexts[n] = TranslateText(L"CalibrationNewStandardsViewReadRecord02");
                    continue;
                }
                ModbusData data = m_modbus.ReadRegisters(ValueRegister(n), 8);
                const ULONG unit = static_cast<ULONG>(data.GetLong());
                s.standardTexts[n] = s.standardTexts[n] + _bstr_t(L" ") + FormatDouble(data.GetFloat(), 3) + unitText(unit);
            }
            standardsRead = true;
        }
        // Drops the blocks of the standard shown before, so that a later write builds on those
        // read below.
        m_shadow.Clear();
        const int n = StandardOf(r.caliStdSelected);
        // Read without the shadow, because WriteRecord replaces the code as a whole.
        r.caliStdDescription = helper.GetSensorText(m_modbus.ReadRegisters(CodeRegister(n), 8).GetString(16));
        ModbusData values = m_shadow.Read(m_modbus, ValueRegister(n), 8);
        // The gets follow the layout of the block: mask first, then the floats at offsets 2, 4 and
        // 6 as listed in kValues.
        s.unitMask = static_cast<ULONG>(values.GetLong());
        r.unit = unitText(s.unitMask);
        r.caliStdValueNom = FormatDouble(values.GetFloat(), 3);
        r.caliStdNominalTol = FormatDouble(values.GetFloat(), 3);
        r.caliStdMeasureTol = FormatDouble(values.GetFloat(), 3);
        ModbusData polynom = m_shadow.Read(m_modbus, PolynomRegister(n), 8);
        r.caliStdPolynom4 = CalibrationPointRules::FloatText(polynom.GetFloat());
        r.caliStdPolynom3 = CalibrationPointRules::FloatText(polynom.GetFloat());
        r.caliStdPolynom2 = CalibrationPointRules::FloatText(polynom.GetFloat());
        r.caliStdPolynom1 = CalibrationPointRules::FloatText(polynom.GetFloat());
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    Progress(L"false");
    {
        CAutoLock lock(m_lock);
        m_unitMask = s.unitMask;
        m_standardTexts = s.standardTexts;
        m_standardsRead = standardsRead;
        // Both records receive the same values, which leaves no pending edit, also after a failed
        // read.
        m_sensorRec = r;
        m_editRec = r;
    }
    return EndRead(failure);
}

bool CalibrationNewStandardsView::WriteRecord()
{
    const Snapshot s = Take();
    const Rec& e = s.edit;
    const Rec& r = s.sensor;
    // Collects each difference under its tag for the check below. Should the selection and a value
    // both differ, Rule has closed them all and the write is refused.
    std::vector<std::pair<_bstr_t, _bstr_t>> edits;
    if (e.caliStdSelected != r.caliStdSelected)
        edits.emplace_back(L"caliStdSelected", e.caliStdSelected);
    if (e.caliStdDescription != r.caliStdDescription)
        edits.emplace_back(L"caliStdDescription", e.caliStdDescription);
    for (const Value& v : kValues)
        if (e.*v.field != r.*v.field)
            edits.emplace_back(v.tag, e.*v.field);
    if (const auto refusal = CalibrationPointRules::WriteRefusal(Rule(s), edits, {L"caliStdSelected", L"caliStdDescription"})) {
        ReportRefusal(*refusal);
        return false;
    }
    CBaseException failure;
    try {
        if (e.caliStdSelected != r.caliStdSelected) {
            // Nothing to write: the read after the apply shows the standard.
            CAutoLock lock(m_lock);
            // ReadRecord takes the standard to read from the sensor record, so this assignment is
            // what switches it.
            m_sensorRec.caliStdSelected = e.caliStdSelected;
        } else {
            const int n = StandardOf(e.caliStdSelected);
            std::array<std::vector<std::pair<const Value*, float>>, 2> blocks;
            // All texts are converted before the first register is written, so a conversion that
            // throws leaves the sensor unchanged.
            for (const Value& v : kValues)
                if (e.*v.field != r.*v.field)
                    blocks[v.block].emplace_back(&v, StrictConversions::ToFiniteFloat(e.*v.field));
            if (e.caliStdDescription != r.caliStdDescription) {
                ModbusData data;
                data.Owner(L"caliStdDescription");
                data.PutString(16, e.caliStdDescription);
                m_modbus.WriteRegisters(CodeRegister(n), data);
            }
            // The blocks go out separately and an unedited one is skipped. An edited nominal value
            // alone writes only the block at ValueRegister(n).
            for (int block = 0; block < 2; ++block) {
                if (blocks[block].empty())
                    continue;
                m_shadow.Write(m_modbus, block == 0 ? ValueRegister(n) : PolynomRegister(n), 0, [&](ModbusData& d) {
                    for (const auto& [v, value] : blocks[block]) {
                        // The offset counts registers and the cursor bytes: caliStdMeasureTol at
                        // offset 6 is put at byte 12.
                        d.SetCursor(2 * v->offset);
                        d.Owner(v->tag);
                        d.PutFloat(value);
                    }
                });
            }
            // The standard's choice shows its name and nominal value: read
            // anew for it.
            if (e.caliStdDescription != r.caliStdDescription || e.caliStdValueNom != r.caliStdValueNom) {
                CAutoLock lock(m_lock);
                m_standardsRead = false;
                // The texts of the choices are part of the layout, not of the view data, so new
                // data alone would not show them.
                m_viewManager.SetLayoutFlag(true);
            }
        }
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    return ProcessModbusError(failure);
}

_bstr_t CalibrationNewStandardsView::GetAppLayout()
{
    const Snapshot s = Take();
    CUILayoutDescription layout;
    layout.AddGenericView(kViewId, 0, false, 0);
    layout.AddCaptionControl(4601, T(L"01"));
    layout.AddTextControl(4602, L"caliSetSelected", T(L"02"), -1, false);
    layout.AddComboBoxControl(4603, L"caliStdSelected", T(L"03"), false);
    // The label counts from 1 and the value from 0: the choice labelled 32 sends 31, which
    // StandardOf accepts.
    for (int n = 0; n < kStandards; ++n)
        layout.AddChoice(T(L"04") + _bstr_t(L" ") + Number(n + 1) + _bstr_t(L": ") + s.standardTexts[n], Number(n));
    layout.SetOverwriteSize(220, -1);
    layout.AddCaptionControl(4610, T(L"11"));
    layout.AddTextControl(4611, L"caliStdDescription", T(L"12"), -1, false);
    // The values, then the coefficients 1 to 4 (the block and the view
    // data hold them 4 to 1; controls and entries meet by tag).
    const struct {
        // Position in kValues: 6 is caliStdPolynom1, which therefore comes first among the
        // coefficients.
        std::size_t value;
        LONG id;
    } rows[] = {{0, 4612}, {1, 4613}, {2, 4614}, {6, 4615}, {5, 4616}, {4, 4617}, {3, 4618}};
    for (const auto& row : rows) {
        const Value& v = kValues[row.value];
        layout.AddTextControl(row.id, v.tag, T(v.label) + _bstr_t(v.suffix), -1, false);
    }
    return layout.GetXml();
}

void CalibrationNewStandardsView::ExportDocumentation(FileHandler& report)
{
    if (m_viewManager.GetSensorIdentityCopy().operatorLevel != L"H")
        return;
    for (int n = 0; n < kStandards; ++n) {
        {
            // Steers the following ReadRecord to standard n. The inner scope releases the lock
            // before ReadRecord takes it itself.
            CAutoLock lock(m_lock);
            m_sensorRec.caliStdSelected = Number(n);
        }
        ReadRecord();
        const Rec r = Take().sensor;
        const _bstr_t prefix = T(L"01") + _bstr_t(L": ") + T(L"04") + _bstr_t(L" ") + Number(n + 1) + _bstr_t(L" ");
        CalibrationPointRules::ReportLine(report, prefix + T(L"12"), r.caliStdDescription);
        CalibrationPointRules::ReportLine(report, prefix + T(L"13"), r.caliStdValueNom, &r.unit);
        CalibrationPointRules::ReportLine(report, prefix + T(L"14"), r.caliStdNominalTol, &r.unit);
        CalibrationPointRules::ReportLine(report, prefix + T(L"15"), r.caliStdMeasureTol, &r.unit);
        // Puts the coefficients in the order 1 to 4, so that k + 1 is the number in the label.
        const _bstr_t* polynom[4] = {&r.caliStdPolynom1, &r.caliStdPolynom2, &r.caliStdPolynom3, &r.caliStdPolynom4};
        for (int k = 0; k < 4; ++k)
            CalibrationPointRules::ReportLine(report, prefix + T(L"16") + _bstr_t(L" ") + Number(k + 1), *polynom[k], &r.unit);
        // Sends 60, 65 and 70 after the 9th, 17th and 25th standard.
        if (n == 8 || n == 16 || n == 24)
            Notify(50, n == 8 ? L"60" : n == 16 ? L"65" : L"70");
    }
    report.WriteLine(L"", false);
}
