/*
 * Shows and edits one calibration point of a sensor over Modbus. ReadRecord turns the point's
 * registers into texts and stores them twice, as the sensor record and as the edit record.
 * OnValueChange alters the edit record, and whatever differs between the two is a pending change,
 * which UpdateViewData displays and WriteRecord sends. All three take their decision about what is
 * open from Rule, so display, input and writing agree. The records, the calibration sets and the
 * standards are shared under m_lock; methods copy them with Take and do their Modbus traffic on
 * the copy, without holding the lock. A read has to come first, because no standard can be chosen
 * while the stored selection is still empty.
 */
#include "CalibrationPointView.h"

#include "AutoLock.h"
#include "Conversions.h"
#include "FileHandler.h"
#include "LanguageSupport.h"
#include "ReturnKey.h"
#include "StrictConversions.h"
#include "UILayoutDescription.h"
#include "ValueTextConversions.h"
#include "ViewData.h"
#include "ViewManager.h"

#include "platform/ui/winuser.h"

namespace {

using Rules = CalibrationPointRules;
using Rec = CalibrationPointRecord;

// Register offsets inside a point's block.
constexpr int kStatus = 6, kValue = 10, kTemperature = 12, kPressure = 20, kCalibrationValue = 28, kTime = 30;
// ReadRecord fetches ten registers here but uses only the first long, the code of the unit shown
// beside the standard's value.
constexpr int kUnitRegister = 2090;
// Three floats start here; the first two can be edited, the third is only read.
constexpr int kCoefficientRegister = 5448;
// A bit mask: bit i says that standard i + 1 is in the table.
constexpr int kOperatorUseRegister = 9530;
// The standards lie 16 registers apart, so the third one (i = 2) starts at 9568.
constexpr int kFirstStandardRegister = 9536;

bool CanEdit(const _bstr_t& level) { return CalibrationSetChoices::CanEdit(level); }
// Level H gets -1 instead of the given decimals, the same argument the standards' values are
// formatted with. A coefficient is thus asked for with 3 decimals at other levels and with -1 at
// H, the one level that may edit it.
_bstr_t Decimals(double value, LONG decimals, const _bstr_t& level) { return FormatDouble(value, level == L"H" ? -1 : decimals); }

// The fields whose change is a correction of the point.
bool CorrectionsChanged(const Rec& e, const Rec& s)
{
    // These are comparisons of texts, not of numbers: "1.0" typed over "1.00" counts as a change.
    // The third coefficient is left out because no field edits it.
    return e.cpDatAct != s.cpDatAct || e.coeff[0] != s.coeff[0] || e.coeff[1] != s.coeff[1] || e.cpKovacal != s.cpKovacal;
}

} // namespace

CalibrationPointView::CalibrationPointView(ViewManager& viewManager, const Point& point)
    : AbstractView(viewManager), m_point(point), m_modbus(viewManager.GetCore())
{
}

CalibrationPointView::~CalibrationPointView() = default;

// Tags count from one while the arrays count from zero, so index 0 is "cpDatAct1". Rule, display,
// input and writing all build the tag here and depend on the same spelling.
_bstr_t CalibrationPointView::DataTag(int i) { return _bstr_t(L"cpDatAct") + CConversions::from_int(i + 1); }
_bstr_t CalibrationPointView::CoeffTag(int i) { return _bstr_t(L"coeff") + CConversions::from_int(i + 1); }

SensorIdentity CalibrationPointView::Identity() const { return m_viewManager.GetSensorIdentityCopy(); }


// One lock covers all five copies, so the two records, the mask and the values belong to the same
// moment. The initializers must keep the order of the snapshot's members: the sensor and edit
// records have the same type, so swapping them would compile and reverse every comparison.
CalibrationPointView::Snapshot CalibrationPointView::Take()
{
    CAutoLock lock(m_lock);
    return {m_sensorRec, m_editRec, m_sets, m_standardMask, m_standardValues};
}

// Leaves the array as ReadRecord prepared it for type YVK, with "0" in slot 0 and empty texts in
// the others.
void CalibrationPointView::FixedStandards(std::array<_bstr_t, kStandards + 1>&) const {}

// Tag "0" belongs to the zero standard, so bit i becomes tag i + 1. A mask of 0x5 gives "1" and
// "3".
std::vector<_bstr_t> CalibrationPointView::TableStandards(const Snapshot& s)
{
    std::vector<_bstr_t> tags;
    for (int i = 0; i < kStandards; ++i)
        if (s.standardMask & (1u << i))
            tags.push_back(CConversions::from_int(i + 1));
    return tags;
}

// Three kinds of work exclude each other: choosing a set, calibrating with a standard, and
// correcting values. A pending change of one kind closes the fields of the other two until it is
// applied or taken back. The rule is computed from the snapshot alone, so it has to be built again
// after each change of the records.
EditRule CalibrationPointView::Rule(const Snapshot& s, const SensorIdentity& identity) const
{
    const _bstr_t& level = identity.operatorLevel;
    const _bstr_t& type = identity.typeCode;
    const Rec& e = s.edit;
    const Rec& r = s.sensor;
    const bool setChanged = e.caliSetSel != r.caliSetSel;
    const bool standardChanged = e.caliStdSel != r.caliStdSel;
    const bool corrections = CorrectionsChanged(e, r);
    // A read that failed before the standards leaves no selection to
    // start from: nothing to calibrate with.
    const bool standardOpen = level != L"U" && !setChanged && !corrections && r.caliStdSel.length() > 0;
    // Corrections stay open beside each other; only a changed set or standard closes them.
    const bool correctionsOpen = !setChanged && !standardChanged;

    // "No standard" and the zero standard are accepted for every type; the others depend on what
    // the page offers for this type. A tag missing here is not among the choices, even if the
    // layout lists it.
    std::vector<_bstr_t> standards{kNoStandard, L"0"};
    for (const _bstr_t& tag : OfferedStandards(s, type))
        standards.push_back(tag);
    EditRule rule;
    // A field is enabled only where the layout shows it.
    rule.AddChoice(L"caliSetSel", ShowsSets(type) && CanEdit(level) && !standardChanged && e.caliStdVal == r.caliStdVal && !corrections,
                   ShowsSets(type) ? s.sets.Tags(level) : std::vector<_bstr_t>{}, Rules::L(L"106"));
    rule.AddChoice(L"caliStdSel", standardOpen, standards, Rules::L(L"107"));
    rule.AddField(L"caliStdVal", standardOpen && ValueOpen(e.caliStdSel, type), Rules::L(L"110"));
    // Calibration data are open only for type YVK and coefficients only for other types, so the
    // two are never open together. The index is added to the name so that a refusal can say which
    // of the fields is meant.
    for (int i = 0; i < 4; ++i)
        rule.AddField(DataTag(i), type == L"YVK" && (level == L"D" || level == L"H") && correctionsOpen, Rules::L(L"301") + _bstr_t(L" ") + CConversions::from_int(i + 1));
    for (int i = 0; i < 2; ++i)
        rule.AddField(CoeffTag(i), ShowsCoefficient(i, type) && type != L"YVK" && level == L"H" && correctionsOpen, Rules::L(L"401") + _bstr_t(L" ") + CConversions::from_int(i + 1));
    rule.AddField(L"cpKovacal", CanEdit(level) && correctionsOpen, Rules::L(L"504"));
    return rule;
}

// Rule and values come from one snapshot, so a field's enabled state matches the text shown with
// it.
bool CalibrationPointView::UpdateViewData()
{
    const Snapshot s = Take();
    const SensorIdentity identity = Identity();
    const EditRule rule = Rule(s, identity);
    const Rec& e = s.edit;
    const Rec& r = s.sensor;
    CViewData viewData;
    // The tooltip call names no tag, so it has to follow directly after the control it belongs to.
    auto add = [&](const _bstr_t& tag, const _bstr_t& value, const _bstr_t& unit, bool modified, const _bstr_t& tooltip) {
        viewData.AddControlData(tag, value, UnitBeside(value, unit), rule.IsEnabled(tag), modified);
        viewData.SetTooltip(tooltip);
    };
    // For measured results and limits, which Rule does not list: they are shown disabled and never
    // marked as changed.
    auto never = [&](const _bstr_t& tag, const _bstr_t& value, const _bstr_t& unit, const _bstr_t& tooltip) {
        viewData.AddControlData(tag, value, UnitBeside(value, unit), false, false);
        viewData.SetTooltip(tooltip);
    };
    const bool setChanged = e.caliSetSel != r.caliSetSel;
    const bool standardChanged = e.caliStdSel != r.caliStdSel;
    add(L"caliSetSel", e.caliSetSel, L"", setChanged, Rules::Tooltip(L"106"));
    add(L"caliStdSel", e.caliStdSel, StandardUnit(e, identity.typeCode), standardChanged, Rules::Tooltip(L"107"));
    // The standard's value, which a person types or a standard brings:
    // its unit (the sensor's) also beside no value.
    viewData.AddControlData(L"caliStdVal", e.caliStdVal, e.caliStdValUnit, rule.IsEnabled(L"caliStdVal"), false);
    viewData.SetTooltip(Rules::Tooltip(L"110"));
    never(L"cpStatus", e.cpStatus, L"", Rules::Tooltip(L"202"));
    never(L"cpValue", e.cpValue, e.cpValueUnit, Rules::Tooltip(L"210"));
    never(L"cpTemp", e.cpTemp, e.cpTempUnit, Rules::Tooltip(L"204"));
    never(L"cpNumber", e.cpNumber, L"", Rules::Tooltip(L"205"));
    never(L"cpOpHour", e.cpOpHour, e.cpOpHourUnit, Rules::Tooltip(L"206"));
    never(L"cpTime", e.cpTime, e.cpTimeUnit, Rules::Tooltip(L"207"));
    // ReadRecord fetches pressure and salinity for these types only, so the other types get no
    // such controls.
    if (Rules::IsOxygen(identity.typeCode)) {
        never(L"cpPressure", e.cpPressure, e.cpPressureUnit, Rules::Tooltip(L"20X"));
        never(L"cpSalinity", e.cpSalinity, e.cpSalinityUnit, Rules::Tooltip(L"20X"));
    }
    for (int i = 0; i < 4; ++i)
        add(DataTag(i), e.cpDatAct[i], e.cpDatActUnit[i], e.cpDatAct[i] != r.cpDatAct[i], Rules::Tooltip(L"30X"));
    for (int i = 0; i < 2; ++i)
        add(CoeffTag(i), e.coeff[i], e.coeffUnit[i], e.coeff[i] != r.coeff[i], Rules::Tooltip(L"40X"));
    never(L"cpLimitMin", e.cpLimitMin, e.cpLimitUnit, Rules::Tooltip(L"502"));
    never(L"cpLimitMax", e.cpLimitMax, e.cpLimitUnit, Rules::Tooltip(L"503"));
    add(L"cpKovacal", e.cpKovacal, e.cpKovacalUnit, e.cpKovacal != r.cpKovacal, Rules::Tooltip(L"504"));
    // Computed afresh from the texts each time, so typing back exactly the text that was read
    // clears the mark again.
    const bool modified = setChanged || standardChanged || CorrectionsChanged(e, r);
    // Message 14 carries the field data and message 30 tells whether a change is pending.
    Notify(14, viewData.GetXml());
    Notify(30, modified ? L"true" : L"false");
    return true;
}

bool CalibrationPointView::OnValueChange(const _bstr_t& tag, const _bstr_t& value)
{
    // Return pressed since the last look: the value was confirmed, and the
    // control moves on to its apply button.
    const bool enter = ReturnPressedSinceLastLook();
    const SensorIdentity identity = Identity();
    const Snapshot s = Take();
    // The edit is judged against the rule as it stands before the change, since s was taken before
    // anything is stored.
    bool taken = TakesEdit([&] { return Rule(s, Identity()); }, tag, value);
    std::optional<_bstr_t> standardValue;
    // The standard's value is worked out before the lock is taken and before any field is touched,
    // so a failure leaves both records as they were. "No standard" and "0" need no such lookup.
    if (taken && tag == L"caliStdSel" && value != kNoStandard && value != L"0") {
        try {
            standardValue = StandardValue(s, value, identity.typeCode);
        } catch (const std::exception&) {
            // A standard without a value in the sensor's unit (a resistance
            // of a standard of 0): nothing is selected.
            ReportProblem(TranslateText(L"CalibrationPointViewOnValueChange02"));
            taken = false;
        }
    }
    // A refused value changes nothing, but a pressed Return still moves the focus on.
    if (!taken) {
        if (enter)
            FocusApply();
        return false;
    }
    {
        CAutoLock lock(m_lock);
        Rec& e = m_editRec;
        if (tag == L"caliSetSel")
            e.caliSetSel = value;
        else if (tag == L"caliStdVal")
            e.caliStdVal = value;
        else if (tag == L"cpKovacal")
            e.cpKovacal = value;
        for (int i = 0; i < 4; ++i)
            if (tag == DataTag(i))
                e.cpDatAct[i] = value;
        for (int i = 0; i < 2; ++i)
            if (tag == CoeffTag(i))
                e.coeff[i] = value;
        if (tag == L"caliStdSel") {
            // The point's results no longer stand once a standard is
            // chosen; only the selection and its value count as changed.
            for (_bstr_t* field : {&e.cpStatus, &e.cpValue, &e.cpTemp, &e.cpNumber, &e.cpOpHour, &e.cpTime, &e.cpPressure, &e.cpSalinity,
                                   &e.cpDatAct[0], &e.cpDatAct[1], &e.cpDatAct[2], &e.cpDatAct[3], &e.coeff[0], &e.coeff[1]})
                *field = L"";
            // The sensor record takes over the emptied results before the new selection is stored;
            // otherwise the cleared fields would count as corrections and close the standard
            // again. Going from standard "1" to "2" leaves "1" in the sensor record and "2" in the
            // edit record, so just the selection differs. No other edit is lost by the copy,
            // because the rule opens the selection only without a pending set or correction.
            m_sensorRec = e;
            e.caliStdSel = value;
            // The copy above still carries the previous selection, so both records must be set
            // here, or going back to "no standard" would itself look like a change.
            if (value == kNoStandard) {
                // No standard: nothing to calibrate with, nothing to apply.
                m_sensorRec.caliStdSel = value;
                e.caliStdVal = m_sensorRec.caliStdVal = L"";
            } else if (value == L"0") {
                // Both records get the same text, so a value filled in by the selection is not an
                // edit of its own. WriteRecord adds it to its number check for that reason.
                e.caliStdVal = m_sensorRec.caliStdVal = m_standardValues[0];
            } else if (standardValue) {
                e.caliStdVal = m_sensorRec.caliStdVal = *standardValue;
            }
        }
    }
    // Called after the lock's scope has ended, because it takes its own snapshot under the same
    // lock.
    UpdateViewData();
    // Choosing a set or a standard is complete in itself, so the focus moves on without Return;
    // typed values wait for it.
    if (enter || tag == L"caliSetSel" || tag == L"caliStdSel")
        FocusApply();
    return true;
}

// Fills a copy of the state and stores it in one step at the end, so no other method sees a
// half-read record. Each long or float takes two registers and the getters run through a block in
// order, so the sequence of the calls below must follow the register layout.
bool CalibrationPointView::ReadRecord()
{
    const SensorIdentity identity = Identity();
    const _bstr_t& type = identity.typeCode;
    const _bstr_t& level = identity.operatorLevel;
    const auto units = Units(type);
    Snapshot s = Take();
    Rec& r = s.sensor;
    CBaseException failure;
    try {
        // Only the two blocks that WriteRecord changes in part, calibration data and coefficients,
        // are read through m_shadow. Both are read anew below, so nothing from an earlier read is
        // kept.
        m_shadow.Clear();
        auto unit = [&](ModbusData& data) { return m_modbus.GetUnitText(static_cast<ULONG>(data.GetLong())); };
        ModbusData data = m_modbus.ReadRegisters(kUnitRegister, 10);
        r.caliStdValUnit = unit(data);
        s.standardValues.fill(L"");
        // Slot 0 is the value of the zero standard, which OnValueChange fills in for tag "0";
        // table standards start at slot 1.
        s.standardValues[0] = L"0";
        if (type != L"YVK") {
            s.sets.Read(m_modbus, level);
            r.caliSetSel = CConversions::from_uint(s.sets.Selected());
            s.standardMask = static_cast<ULONG>(m_modbus.ReadRegisters(kOperatorUseRegister, 2).GetLong());
            // Only standards in the mask cost a read; the slots of the others stay empty. Bit 2,
            // for example, reads register 9568 into slot 3.
            for (int i = 0; i < kStandards; ++i)
                if (s.standardMask & (1u << i))
                    s.standardValues[i + 1] = FormatDouble(m_modbus.ReadRegisters(kFirstStandardRegister + 16 * i, 8).GetFloat(), -1);
        } else {
            FixedStandards(s.standardValues);
        }
        // Each read that gets this far starts with no standard selected, so picking one is a
        // difference and thereby a request to calibrate.
        r.caliStdSel = kNoStandard;

        // Six registers from offset 6: status at 6, unit at 8, value at 10. Offset 10 is kValue,
        // where WriteRecord puts the standard's value.
        data = m_modbus.ReadRegisters(m_point.block + kStatus, 6);
        const ULONG status = static_cast<ULONG>(data.GetLong());
        r.cpValueUnit = unit(data);
        r.cpValue = FormatDouble(data.GetFloat(), 3);
        r.cpStatus = StatusText(status, type);

        // Eight registers from offset 12: unit, temperature at 14, number at 16 and operating
        // hours at 18, ending just before the pressure block at 20.
        data = m_modbus.ReadRegisters(m_point.block + kTemperature, 8);
        r.cpTempUnit = unit(data);
        r.cpTemp = FormatDouble(data.GetFloat(), 2);
        r.cpNumber = CConversions::from_uint(static_cast<ULONG>(data.GetLong()));
        r.cpOpHour = FormatDouble(data.GetFloat(), 2);
        r.cpOpHourUnit = L"h";

        if (Rules::TimeSupported(identity, units))
            Rules::TimeTexts(static_cast<ULONG>(m_modbus.ReadRegisters(m_point.block + kTime, 2).GetLong()), r.cpTime, r.cpTimeUnit);

        if (Rules::IsOxygen(type)) {
            data = m_modbus.ReadRegisters(m_point.block + kPressure, 8);
            r.cpPressureUnit = unit(data);
            r.cpPressure = Rules::FloatText(data.GetFloat());
            r.cpSalinityUnit = unit(data);
            r.cpSalinity = Rules::FloatText(data.GetFloat());
        }

        // Level U may not edit the calibration data, so neither the texts nor the shadow block are
        // needed there.
        if (level != L"U") {
            data = m_shadow.Read(m_modbus, m_point.dataRegister, 8);
            // The first value's decimals depend on the type; a type outside the table gets 2.
            const LONG first = units ? units->firstDataDecimals : 2;
            r.cpDatAct[0] = Decimals(data.GetFloat(), first, level);
            r.cpDatAct[1] = Decimals(data.GetFloat(), 2, level);
            r.cpDatAct[2] = Decimals(data.GetFloat(), 2, level);
            r.cpDatAct[3] = Rules::FloatText(data.GetFloat());
        }
        // A null entry means the table has no unit for that row, and the field's unit text is left
        // alone. The check is also needed because a null pointer gives no text to show.
        if (units) {
            for (int i = 0; i < 4; ++i)
                if (units->data[i])
                    r.cpDatActUnit[i] = units->data[i];
            for (int i = 0; i < 2; ++i)
                if (units->coefficients[i])
                    r.coeffUnit[i] = units->coefficients[i];
        }

        // The third value is stored for display only; comparing, editing and writing stop after
        // the first two.
        data = m_shadow.Read(m_modbus, kCoefficientRegister, 6);
        r.coeff[0] = Decimals(data.GetFloat(), 3, level);
        r.coeff[1] = Decimals(data.GetFloat(), 3, level);
        r.coeff[2] = Rules::FloatText(data.GetFloat());

        // The limits open the block: unit at offset 0, minimum at 2 and maximum at 4, followed by
        // the status at 6. One unit serves both.
        data = m_modbus.ReadRegisters(m_point.block, 6);
        r.cpLimitUnit = unit(data);
        r.cpLimitMin = FormatDouble(data.GetFloat(), 2);
        r.cpLimitMax = FormatDouble(data.GetFloat(), 2);

        r.cpKovacal = Rules::FloatText(m_modbus.ReadRegisters(m_point.block + kCalibrationValue, 2).GetFloat());
        // A type outside the table: the unit of the limits just read, not
        // the one shown before this read.
        r.cpKovacalUnit = units ? _bstr_t(units->calibrationValue) : r.cpLimitUnit;
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    {
        // Stored even after a failure, so the fields read before it are new and the later ones
        // keep their earlier texts. Both records become equal, which drops every pending edit.
        CAutoLock lock(m_lock);
        m_sets = s.sets;
        m_standardMask = s.standardMask;
        m_standardValues = s.standardValues;
        m_sensorRec = r;
        m_editRec = r;
    }
    return EndRead(failure);
}

// Returns the edited and the stored set selection, both taken under one lock so that they can be
// compared.
AbstractView::ItemChoice CalibrationPointView::Choice()
{
    CAutoLock lock(m_lock);
    return {L"caliSetSel", m_editRec.caliSetSel, m_sensorRec.caliSetSel};
}

// Works in four steps: collect the changed fields, refuse what the rule or the number check
// rejects, convert all texts, then write. Nothing reaches the sensor before the first three have
// succeeded. The edit record is not altered here.
bool CalibrationPointView::WriteRecord()
{
    const Snapshot s = Take();
    const SensorIdentity identity = Identity();
    const Rec& e = s.edit;
    const Rec& r = s.sensor;
    std::vector<std::pair<_bstr_t, _bstr_t>> edits;
    // Only differing fields are noted, so a field that is closed but unchanged cannot cause a
    // refusal.
    auto note = [&](const _bstr_t& tag, const _bstr_t& edit, const _bstr_t& sensor) {
        if (edit != sensor)
            edits.emplace_back(tag, edit);
    };
    note(L"caliSetSel", e.caliSetSel, r.caliSetSel);
    note(L"caliStdSel", e.caliStdSel, r.caliStdSel);
    note(L"caliStdVal", e.caliStdVal, r.caliStdVal);
    for (int i = 0; i < 4; ++i)
        note(DataTag(i), e.cpDatAct[i], r.cpDatAct[i]);
    for (int i = 0; i < 2; ++i)
        note(CoeffTag(i), e.coeff[i], r.coeff[i]);
    note(L"cpKovacal", e.cpKovacal, r.cpKovacal);
    const EditRule rule = Rule(s, identity);
    // Asked before the filled-in standard value joins the list below: the rule should judge only
    // real edits, and that value's field may be closed to typing.
    std::optional<_bstr_t> refusal = rule.FirstRefusal(edits);
    // The value a standard calibrates with must be a number too, also when
    // the selection filled it in.
    const bool calibrating = e.caliStdSel != r.caliStdSel && e.caliStdSel != kNoStandard;
    // When the texts are equal, the note above skipped the value; it is added so that the number
    // check covers it. A value changed by hand is already in the list.
    if (calibrating && e.caliStdVal == r.caliStdVal)
        edits.emplace_back(L"caliStdVal", e.caliStdVal);
    // A standard with no value in the sensor's unit leaves the value to the
    // person: the refusal says which value is missing.
    if (!refusal && calibrating && e.caliStdVal.length() == 0) {
        std::wstring missing = TranslateText(L"CalibrationPointViewWriteRecord01").str() + L" \"" + rule.Name(L"caliStdVal") + L"\"";
        if (e.caliStdValUnit.length() > 0)
            missing += L" (" + e.caliStdValUnit.str() + L")";
        refusal = _bstr_t(missing.c_str());
    }
    // The two selections hold tags rather than measured values, so the number check leaves them
    // out.
    if (!refusal)
        refusal = Rules::NumberRefusal(rule, edits, {L"caliSetSel", L"caliStdSel"});
    if (refusal) {
        ReportRefusal(*refusal);
        return false;
    }

    CBaseException failure;
    try {
        using StrictConversions::ToFiniteFloat;
        // Every value is converted before the first register is written.
        const bool setChanged = e.caliSetSel != r.caliSetSel;
        const bool calibrate = e.caliStdSel != r.caliStdSel && e.caliStdSel != kNoStandard;
        const bool dataChanged = e.cpDatAct != r.cpDatAct;
        const bool coefficientsChanged = e.coeff[0] != r.coeff[0] || e.coeff[1] != r.coeff[1];
        const bool calibrationValueChanged = e.cpKovacal != r.cpKovacal;
        // Zeros stand in for values that are not written; each is used only under its own flag.
        const ULONG set = setChanged ? StrictConversions::ToUnsigned(e.caliSetSel) : 0;
        const float standard = calibrate ? ToFiniteFloat(e.caliStdVal) : 0.0f;
        std::array<float, 4> data{};
        // Unchanged entries stay 0 in the array, and the write loop below must therefore skip them
        // with the same comparison.
        for (int i = 0; i < 4; ++i)
            if (e.cpDatAct[i] != r.cpDatAct[i])
                data[i] = ToFiniteFloat(e.cpDatAct[i]);
        std::array<float, 2> coefficients{};
        for (int i = 0; i < 2; ++i)
            if (e.coeff[i] != r.coeff[i])
                coefficients[i] = ToFiniteFloat(e.coeff[i]);
        const float calibrationValue = calibrationValueChanged ? ToFiniteFloat(e.cpKovacal) : 0.0f;

        // Builds a fresh block through the callback and writes it at the given register; used for
        // values that need no neighbours.
        auto writeSingle = [&](int reg, auto put) {
            ModbusData block;
            put(block);
            m_modbus.WriteRegisters(reg, block);
        };
        if (setChanged)
            writeSingle(CalibrationSetChoices::kSelectionRegister, [&](ModbusData& d) {
                d.Owner(L"caliSetSel");
                d.PutLong(static_cast<LONG>(set));
            });
        // Calibrating is work: the standard's value holds nothing to compare.
        if (calibrate)
            writeSingle(m_point.block + kValue, [&](ModbusData& d) {
                d.Owner(L"caliStdVal", false);
                d.PutFloat(standard);
            });
        // The cursor counts bytes, four to a float: i = 2 sets it to 8, which is register
        // dataRegister + 4. Unchanged values are not put, because their texts are rounded and
        // writing them back would lose digits.
        if (dataChanged)
            m_shadow.Write(m_modbus, m_point.dataRegister, 0, [&](ModbusData& d) {
                for (int i = 0; i < 4; ++i)
                    if (e.cpDatAct[i] != r.cpDatAct[i]) {
                        d.SetCursor(4 * i);
                        d.Owner(DataTag(i));
                        d.PutFloat(data[i]);
                    }
            });
        // Same scheme as the calibration data, with bytes 0 and 4; the third coefficient is never
        // put.
        if (coefficientsChanged)
            m_shadow.Write(m_modbus, kCoefficientRegister, 0, [&](ModbusData& d) {
                for (int i = 0; i < 2; ++i)
                    if (e.coeff[i] != r.coeff[i]) {
                        d.SetCursor(4 * i);
                        d.Owner(CoeffTag(i));
                        d.PutFloat(coefficients[i]);
                    }
            });
        if (calibrationValueChanged)
            writeSingle(m_point.block + kCalibrationValue, [&](ModbusData& d) {
                d.Owner(L"cpKovacal");
                d.PutFloat(calibrationValue);
            });
    } catch (...) {
        // A failed write skips the ones after it, while those already sent stay in the sensor.
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    return ProcessModbusError(failure);
}

// The choices are filtered by the same operator level with which Rule lists the accepted set tags.
void CalibrationPointView::AddSetChoices(CUILayoutDescription& layout, LONG id, const _bstr_t& label)
{
    const Snapshot s = Take();
    layout.AddComboBoxControl(id, L"caliSetSel", label, false);
    for (const auto& [caption, tag] : s.sets.Choices(Identity().operatorLevel))
        layout.AddChoice(caption, tag);
}

// The caption shows the standard's value while the tag is its number: bit 2 gives the text of slot
// 3 with tag "3". Tags must match those of TableStandards, which the rule may be given as accepted
// choices.
void CalibrationPointView::AddTableStandards(CUILayoutDescription& layout, LONG id, const _bstr_t& label)
{
    const Snapshot s = Take();
    layout.AddComboBoxControl(id, L"caliStdSel", label, false);
    layout.AddChoice(Rules::L(L"103"), kNoStandard);
    layout.AddChoice(Rules::L(L"108"), L"0");
    for (int i = 0; i < kStandards; ++i)
        if (s.standardMask & (1u << i))
            layout.AddChoice(Rules::L(L"109") + _bstr_t(L" ") + s.standardValues[i + 1], CConversions::from_int(i + 1));
}

// Takes five consecutive ids from firstId, or six with the time. The time comes last, so leaving
// it out shifts no other row.
void CalibrationPointView::AddStateRows(CUILayoutDescription& layout, LONG firstId, const wchar_t* valueLabel, bool time)
{
    layout.AddTextControl(firstId, L"cpStatus", Rules::L(L"202"), -1, false);
    layout.AddTextControl(firstId + 1, L"cpValue", Rules::L(valueLabel), -1, false);
    layout.AddTextControl(firstId + 2, L"cpTemp", Rules::L(L"204"), -1, false);
    layout.AddTextControl(firstId + 3, L"cpNumber", Rules::L(L"205"), -1, false);
    layout.AddTextControl(firstId + 4, L"cpOpHour", Rules::L(L"206"), -1, false);
    if (time)
        layout.AddTextControl(firstId + 5, L"cpTime", Rules::L(L"207"), -1, false);
}

// Uses the three ids from limitId on; the third row is the editable calibration value, the first
// two are display only.
void CalibrationPointView::AddLimitRows(CUILayoutDescription& layout, LONG limitId)
{
    layout.AddTextControl(limitId, L"cpLimitMin", Rules::L(L"502"), -1, false);
    layout.AddTextControl(limitId + 1, L"cpLimitMax", Rules::L(L"503"), -1, false);
    layout.AddTextControl(limitId + 2, L"cpKovacal", Rules::L(L"504"), -1, false);
}

// Writes the rows in the order of AddStateRows, so page and report read alike. It works on the
// record it is given and takes no lock itself.
void CalibrationPointView::ReportState(FileHandler& report, const _bstr_t& prefix, const wchar_t* valueLabel, bool time, const CalibrationPointRecord& r)
{
    Line(report, prefix + Rules::L(L"202"), r.cpStatus);
    Line(report, prefix + Rules::L(valueLabel), r.cpValue, &r.cpValueUnit);
    Line(report, prefix + Rules::L(L"204"), r.cpTemp, &r.cpTempUnit);
    Line(report, prefix + Rules::L(L"205"), r.cpNumber);
    Line(report, prefix + Rules::L(L"206"), r.cpOpHour, &r.cpOpHourUnit);
    if (time)
        Line(report, prefix + Rules::L(L"207"), r.cpTime, &r.cpTimeUnit);
}

// Both limits print the same unit, as the sensor supplies one for the pair; the calibration value
// has its own.
void CalibrationPointView::ReportLimits(FileHandler& report, const _bstr_t& prefix, const CalibrationPointRecord& r)
{
    Line(report, prefix + Rules::L(L"502"), r.cpLimitMin, &r.cpLimitUnit);
    Line(report, prefix + Rules::L(L"503"), r.cpLimitMax, &r.cpLimitUnit);
    Line(report, prefix + Rules::L(L"504"), r.cpKovacal, &r.cpKovacalUnit);
}

void CalibrationPointView::Line(FileHandler& report, const _bstr_t& label, const _bstr_t& value, const _bstr_t* unit)
{
    CalibrationPointRules::ReportLine(report, label, value, unit);
}
