/*
 * Shows one entry of a table of twelve standards and writes back its edited values, its set and
 * the standard to show. ReadRecord fills a sensor record and an identical edit record,
 * OnValueChange alters the edit record, and WriteRecord sends what differs between the two. One
 * table of eight values drives reading, writing, layout, display and export, and one rule built
 * from a snapshot decides which controls take edits. The records and the set choices are shared
 * between threads, so they are copied under the lock and device traffic runs on the copies.
 */
#include "CalibrationStandardsView.h"

#include "AutoLock.h"
#include "Conversions.h"
#include "FileHandler.h"
#include "LanguageSupport.h"
#include "ReturnKey.h"
#include "StrictConversions.h"
#include "UILayoutDescription.h"
#include "ValueTextConversions.h"
#include "VariantTexts.h"
#include "ViewData.h"
#include "ViewManager.h"

#include "platform/ui/winuser.h"

#include "platform/com/variant.h"

#include <stdexcept>

namespace {

using Rec = CalibrationStandardsRecord;

constexpr int kFirstEntryRegister = 9536;

// The eight values of an entry: the first half (register offsets 0 to 6)
// and the second half (8 to 14, the parameters in falling order).
struct Value {
    // The tag ties the control, the edit rule and the owner named in a write to the same value, so
    // it has to be unique within the table.
    const wchar_t* tag;
    _bstr_t Rec::*field;
    // 0 or 1, matching the half argument of HalfRegister.
    int half;
    int offset; // registers into the half
    const wchar_t* label;
    const wchar_t* labelSuffix;
    const wchar_t* tooltip;
    _bstr_t Rec::*unit; // null: none
};

// A value's first register is HalfRegister plus its offset. caliParam1 of standard 2 is at 9536 +
// 16 + 8 + 6 = 9566, while caliParam4, with offset 0, starts that half at 9560. The order of the
// rows sets the order of controls and export lines, not the register order.
const Value kValues[] = {
    {L"caliStdNom", &Rec::caliStdNom, 0, 0, L"11", L"", L"11Tooltip", &Rec::stdUnit},
    {L"caliStdTol", &Rec::caliStdTol, 0, 2, L"12", L"", L"12Tooltip", &Rec::stdUnit},
    {L"caliReadNom", &Rec::caliReadNom, 0, 4, L"13", L"", L"13Tooltip", &Rec::readUnit},
    {L"caliReadTol", &Rec::caliReadTol, 0, 6, L"14", L"", L"14Tooltip", &Rec::readUnit},
    {L"caliParam1", &Rec::caliParam1, 1, 6, L"15", L" 1", L"15Tooltip", nullptr},
    {L"caliParam2", &Rec::caliParam2, 1, 4, L"15", L" 2", L"15Tooltip", nullptr},
    {L"caliParam3", &Rec::caliParam3, 1, 2, L"15", L" 3", L"15Tooltip", nullptr},
    {L"caliParam4", &Rec::caliParam4, 1, 0, L"15", L" 4", L"15Tooltip", nullptr},
};

_bstr_t T(const wchar_t* number) { return TranslateText(_bstr_t(L"CalibrationStandardsViewGetAppLayout") + _bstr_t(number)); }

_bstr_t Label(const Value& v) { return T(v.label) + _bstr_t(v.labelSuffix); }

// Each entry spans 16 registers, two halves of 8, and standards count from 1. Standard 12, half 1
// gives 9536 + 176 + 8 = 9720. The arguments are not checked here, so callers pass the number
// through StandardNumber first.
int HalfRegister(int standard, int half) { return kFirstEntryRegister + 16 * (standard - 1) + 8 * half; }

// The number of the standard a record shows; anything but 1 to 12 is
// refused, so no read or write reaches past the standard table.
int StandardNumber(const _bstr_t& text)
{
    const ULONG n = StrictConversions::ToUnsigned(text);
    if (n < 1 || n > CalibrationStandardsView::kStandards)
        throw std::out_of_range("Value is out of range");
    return static_cast<int>(n);
}

// Compares the texts of the eight values only, not the units or the two choices. A value typed in
// another notation, such as 1.0 for 1.000, counts as changed.
bool ValuesChanged(const Rec& a, const Rec& b)
{
    for (const Value& v : kValues)
        if (a.*v.field != b.*v.field)
            return true;
    return false;
}

} // namespace

CalibrationStandardsView::CalibrationStandardsView(ViewManager& viewManager) : AbstractView(viewManager), m_modbus(viewManager.GetCore()) {}

CalibrationStandardsView::~CalibrationStandardsView() = default;

_bstr_t CalibrationStandardsView::Level() const { return m_viewManager.GetSensorIdentityCopy().operatorLevel; }

// One lock covers all three copies, so the records and sets in a snapshot belong together. Callers
// then work on it without holding the lock.
CalibrationStandardsView::Snapshot CalibrationStandardsView::Take()
{
    CAutoLock lock(m_lock);
    return {m_sensorRec, m_editRec, m_sets};
}

// Set, standard and values are three groups, and a pending change in one disables the other two.
// After an edit of caliStdTol both choices are disabled but all eight values stay enabled;
// restoring the old text frees the choices again. This keeps values typed for one entry from being
// written into another, because WriteRecord takes its target from the edited standard.
EditRule CalibrationStandardsView::Rule(const Snapshot& s, const _bstr_t& level) const
{
    const bool editable = CalibrationSetChoices::CanEdit(level);
    const bool setChanged = s.edit.caliSetSel != s.sensor.caliSetSel;
    const bool standardChanged = s.edit.caliStdSel != s.sensor.caliStdSel;
    const bool valuesChanged = ValuesChanged(s.edit, s.sensor);
    std::vector<_bstr_t> standards;
    for (int n = 1; n <= kStandards; ++n)
        standards.push_back(CConversions::from_int(n));
    EditRule rule;
    rule.AddChoice(L"caliSetSel", editable && !standardChanged && !valuesChanged, s.sets.Tags(level), T(L"03"));
    rule.AddChoice(L"caliStdSel", !setChanged && !valuesChanged, standards, T(L"05"));
    for (const Value& v : kValues)
        rule.AddField(v.tag, editable && !setChanged && !standardChanged, Label(v));
    return rule;
}

// Both notifications come from one snapshot, so the flag sent with 30 agrees with the changed
// marks in the data sent with 14.
bool CalibrationStandardsView::UpdateViewData()
{
    const Snapshot s = Take();
    const EditRule rule = Rule(s, Level());
    CViewData viewData;
    bool modified = false;
    auto add = [&](const _bstr_t& tag, _bstr_t Rec::*field, const _bstr_t& unit, const wchar_t* tooltip) {
        const bool changed = s.edit.*field != s.sensor.*field;
        modified = modified || changed;
        viewData.AddControlData(tag, s.edit.*field, unit, rule.IsEnabled(tag), changed);
        viewData.SetTooltip(T(tooltip));
    };
    add(L"caliSetSel", &Rec::caliSetSel, L"", L"03Tooltip");
    add(L"caliStdSel", &Rec::caliStdSel, L"", L"05Tooltip");
    for (const Value& v : kValues)
        add(v.tag, v.field, v.unit ? s.edit.*v.unit : _bstr_t(L""), v.tooltip);
    Notify(14, viewData.GetXml());
    Notify(30, modified ? L"true" : L"false");
    return true;
}

bool CalibrationStandardsView::OnValueChange(const _bstr_t& tag, const _bstr_t& value)
{
    // Return pressed since the last look: the value was confirmed, and the
    // control moves on to its apply button.
    const bool enter = ReturnPressedSinceLastLook();
    if (!TakesEdit([&] { return Rule(Take(), Level()); }, tag, value)) {
        if (enter)
            FocusApply();
        return false;
    }
    // A choice moves the focus to the apply button even without Return, unlike a typed value.
    const bool choice = tag == L"caliSetSel" || tag == L"caliStdSel";
    {
        // The lock ends with this block, before UpdateViewData takes its own snapshot.
        CAutoLock lock(m_lock);
        if (tag == L"caliSetSel")
            m_editRec.caliSetSel = value;
        else if (tag == L"caliStdSel")
            m_editRec.caliStdSel = value;
        for (const Value& v : kValues)
            if (tag == v.tag)
                m_editRec.*v.field = value;
    }
    UpdateViewData();
    if (enter || choice)
        FocusApply();
    return true;
}

bool CalibrationStandardsView::ReadRecord()
{
    const SensorIdentity identity = m_viewManager.GetSensorIdentityCopy();
    Rec rec;
    CalibrationSetChoices sets;
    {
        CAutoLock lock(m_lock);
        // Starting from the last sensor record keeps the chosen standard, and keeps earlier values
        // for whatever a failed read does not reach.
        rec = m_sensorRec;
        sets = m_sets;
    }
    // Before a standard has been chosen the page shows the first one.
    if (rec.caliStdSel.length() == 0)
        rec.caliStdSel = L"1";
    m_shadow.Clear();
    CBaseException failure;
    try {
        sets.Read(m_modbus, identity.operatorLevel);
        rec.caliSetSel = CConversions::from_uint(sets.Selected());
        const int n = StandardNumber(rec.caliStdSel);
        ModbusData first = m_shadow.Read(m_modbus, HalfRegister(n, 0), 8);
        for (const Value& v : kValues)
            if (v.half == 0) {
                // The cursor counts bytes and the offset counts registers of two bytes, so offset
                // 6 becomes byte 12.
                first.SetCursor(2 * v.offset);
                rec.*v.field = FormatDouble(first.GetFloat(), 3);
            }
        // The units follow from the sensor type and are not read from the registers. A type not
        // listed keeps the units already in the record.
        const _bstr_t& type = identity.typeCode;
        if (type == L"QJT") {
            rec.stdUnit = rec.readUnit = L"%-vol";
        } else if (type == L"ZUB") {
            rec.stdUnit = L"pH";
            // Identification number 13 gives mV, 14 gives pH.
            rec.readUnit = identity.identificationNumber < 14 ? L"mV" : L"pH";
        } else if (type == L"WFQ") {
            rec.stdUnit = rec.readUnit = L"mV";
        } else if (type == L"JKV" || type == L"XUJ") {
            rec.stdUnit = rec.readUnit = L"uS/cm";
        }
        ModbusData second = m_shadow.Read(m_modbus, HalfRegister(n, 1), 8);
        for (const Value& v : kValues)
            if (v.half == 1) {
                second.SetCursor(2 * v.offset);
                rec.*v.field = VariantTexts::Single(second.GetFloat());
            }
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    {
        // Runs after a failure too. Both records receive the same content, so pending edits are
        // dropped and nothing counts as changed after a read.
        CAutoLock lock(m_lock);
        m_sets = sets;
        m_sensorRec = rec;
        m_editRec = rec;
    }
    return EndRead(failure);
}

bool CalibrationStandardsView::WriteRecord()
{
    const Snapshot s = Take();
    // The rule is built anew from the final snapshot and the present level. If two groups were
    // changed together, each disables the other and the write is refused before anything is sent.
    const EditRule rule = Rule(s, Level());
    std::vector<std::pair<_bstr_t, _bstr_t>> edits;
    if (s.edit.caliSetSel != s.sensor.caliSetSel)
        edits.emplace_back(L"caliSetSel", s.edit.caliSetSel);
    if (s.edit.caliStdSel != s.sensor.caliStdSel)
        edits.emplace_back(L"caliStdSel", s.edit.caliStdSel);
    for (const Value& v : kValues)
        if (s.edit.*v.field != s.sensor.*v.field)
            edits.emplace_back(v.tag, s.edit.*v.field);
    if (const auto refusal = rule.FirstRefusal(edits)) {
        ReportRefusal(*refusal);
        return false;
    }

    // Every edited text is converted before the first write; a text that
    // is no number is refused like an edit the page does not offer.
    ULONG set = 0;
    int n = 0;
    // Holds only edited values, so the rounded display text of an unedited one is never converted
    // back into a number.
    std::vector<std::pair<const Value*, float>> values;
    for (const auto& [tag, text] : edits) {
        try {
            if (tag == L"caliSetSel")
                set = StrictConversions::ToUnsigned(text);
            for (const Value& v : kValues)
                if (tag == v.tag)
                    values.emplace_back(&v, StrictConversions::ToFiniteFloat(text));
        } catch (const std::exception&) {
            ReportRefusal(rule.RefusalText(tag, text));
            return false;
        }
    }

    CBaseException failure;
    try {
        n = StandardNumber(s.edit.caliStdSel);
        if (s.edit.caliSetSel != s.sensor.caliSetSel) {
            ModbusData data;
            data.Owner(L"caliSetSel");
            data.PutLong(static_cast<LONG>(set));
            m_modbus.WriteRegisters(CalibrationSetChoices::kSelectionRegister, data);
        }
        // The standard number is the page's own: it only decides which
        // entry the next read takes.
        {
            // ReadRecord takes the standard from the sensor record, so the new number has to be
            // stored there. Nothing is sent for it, and a failed write of the set leaves the old
            // number in place.
            CAutoLock lock(m_lock);
            m_sensorRec.caliStdSel = s.edit.caliStdSel;
        }
        // A half without an edit is skipped. If only caliParam4 of standard 1 changed, just the
        // half at 9544 is written.
        for (int half = 0; half < 2; ++half) {
            bool changed = false;
            for (const auto& value : values)
                changed = changed || value.first->half == half;
            if (!changed)
                continue;
            m_shadow.Write(m_modbus, HalfRegister(n, half), 0, [&](ModbusData& block) {
                for (const auto& [v, number] : values)
                    if (v->half == half) {
                        block.SetCursor(2 * v->offset);
                        block.Owner(v->tag);
                        block.PutFloat(number);
                    }
            });
        }
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    return ProcessModbusError(failure);
}

AbstractView::ItemChoice CalibrationStandardsView::Choice()
{
    // The returned object is built before the lock is released, so both texts come from the same
    // state.
    CAutoLock lock(m_lock);
    return {L"caliSetSel", m_editRec.caliSetSel, m_sensorRec.caliSetSel};
}

_bstr_t CalibrationStandardsView::GetAppLayout()
{
    const _bstr_t level = Level();
    const Snapshot s = Take();
    CUILayoutDescription layout;
    layout.AddGenericView(kViewId, 0, false, 0);
    layout.AddCaptionControl(4601, T(L"01") + _bstr_t(L": ") + T(L"02"));
    layout.AddComboBoxControl(4602, L"caliSetSel", T(L"03"), false);
    for (const auto& [caption, tag] : s.sets.Choices(level))
        layout.AddChoice(caption, tag);
    layout.AddCaptionControl(4610, T(L"01") + _bstr_t(L": ") + T(L"04"));
    layout.AddComboBoxControl(4611, L"caliStdSel", T(L"05"), false);
    for (int n = 1; n <= kStandards; ++n)
        layout.AddChoice(T(L"01") + _bstr_t(L" ") + CConversions::from_int(n), CConversions::from_int(n));
    // The ids run from 4612 to 4619 in table order, so inserting or moving a row renumbers the
    // controls after it.
    ULONG id = 4612;
    for (const Value& v : kValues)
        layout.AddTextControl(id++, v.tag, Label(v), 0, false);
    return layout.GetXml();
}

// Writes the lines only for generation "M" and types other than YVK. A line is the standard, the
// label and the value, with a tab before the value and another before the unit where there is one;
// the four parameters have none.
void CalibrationStandardsView::ExportDocumentation(FileHandler& report)
{
    const SensorIdentity identity = m_viewManager.GetSensorIdentityCopy();
    if (identity.generation != L"M" || identity.typeCode == L"YVK")
        return;
    for (int n = 1; n <= kStandards; ++n) {
        {
            CAutoLock lock(m_lock);
            m_editRec.caliStdSel = CConversions::from_int(n);
        }
        // The order matters: WriteRecord moves the number from the edit record to the sensor
        // record, and ReadRecord reads the entry named there.
        WriteRecord();
        ReadRecord();
        const Rec r = Take().sensor;
        const _bstr_t standard = T(L"01") + _bstr_t(L" ") + CConversions::from_int(n) + _bstr_t(L": ");
        for (const Value& v : kValues) {
            _bstr_t line = standard + Label(v) + _bstr_t(L"\t") + r.*v.field;
            if (v.unit)
                line += _bstr_t(L"\t") + r.*v.unit;
            report.WriteLine(line, false);
        }
    }
    report.WriteLine(L"", false);
}
