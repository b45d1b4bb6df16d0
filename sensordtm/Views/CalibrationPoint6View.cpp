/*
 * Runs the product calibration page, from reading the sensor to edits, writing and the report.
 * ReadRecord fills one record from the registers and stores it as both the sensor and the edit
 * side; OnValueChange alters the edit side, and WriteRecord sends the differences between the two.
 * The status word decides through ProductStateOf which commands exist, and that state steers the
 * rule, the choices and the layout. A pending command and pending coefficients exclude each other.
 * The methods work on a copy from Take, so the lock is not held during Modbus traffic.
 */
#include "CalibrationPoint6View.h"

#include "AutoLock.h"
#include "Conversions.h"
#include "FileHandler.h"
#include "ReturnKey.h"
#include "StrictConversions.h"
#include "UILayoutDescription.h"
#include "ValueTextConversions.h"
#include "ViewData.h"
#include "ViewManager.h"

#include "platform/ui/winuser.h"

namespace {

using Rules = CalibrationPointRules;
using Rec = CalibrationPoint6Record;

constexpr int kLimitRegister = 5312;
// Six registers from here carry three 32-bit values: status at 5318, unit code at 5320, value at
// 5322. The last is kValueRegister, so a product value is written to the place the point's value
// is read from.
constexpr int kStatusRegister = 5318;
constexpr int kTemperatureRegister = 5324;
constexpr int kPressureRegister = 5332;
constexpr int kTimeRegister = 5342;
constexpr int kDataRegister = 5560;
constexpr int kCoefficientRegister = 5448;

// Level "H" passes -1 in place of the requested number of decimals.
_bstr_t Decimals(double value, LONG decimals, const _bstr_t& level) { return FormatDouble(value, level == L"H" ? -1 : decimals); }

// Looks at the two editable coefficients only; the third one that ReadRecord fetches takes no
// part.
bool CoefficientsChanged(const Rec& e, const Rec& s) { return e.coeff[0] != s.coeff[0] || e.coeff[1] != s.coeff[1]; }
bool CommandChanged(const Rec& e, const Rec& s) { return e.selProdComm != s.selProdComm || e.caliProdVal != s.caliProdVal; }

// Tags count from 1 while the arrays count from 0: index 0 becomes "cpDatAct1".
_bstr_t DataTag(int i) { return _bstr_t(L"cpDatAct") + CConversions::from_int(i + 1); }
_bstr_t CoeffTag(int i) { return _bstr_t(L"coeff") + CConversions::from_int(i + 1); }

// The labels of the calibration data and coefficients by type; none for a
// type without them.
const wchar_t* DataLabel(const _bstr_t& type, int i)
{
    // A null label tells layout and report to leave the value out. ZUB, WFQ, JKV and XUJ have
    // three data values, so index 3 gives null for them, as does an unknown type. The index must
    // stay within 0 to 3.
    const struct {
        const wchar_t* type;
        const wchar_t* labels[4];
    } kLabels[] = {{L"YVK", {L"302", L"303", L"304", L"305"}}, {L"QJT", {L"302", L"306", L"304", L"305"}},
                   {L"ZUB", {L"307", L"308", L"304", nullptr}}, {L"WFQ", {L"309", L"310", L"304", nullptr}},
                   {L"JKV", {L"311", L"312", L"304", nullptr}}, {L"XUJ", {L"311", L"312", L"304", nullptr}}};
    for (const auto& l : kLabels)
        if (type == l.type)
            return l.labels[i];
    return nullptr;
}

const wchar_t* CoeffLabel(const _bstr_t& type, int i)
{
    // WFQ has one coefficient. Its null second label both removes the control from the layout and
    // closes the tag in Rule.
    const struct {
        const wchar_t* type;
        const wchar_t* labels[2];
    } kLabels[] = {{L"YVK", {L"402", L"403"}}, {L"QJT", {L"404", L"405"}}, {L"ZUB", {L"406", L"407"}},
                   {L"WFQ", {L"408", nullptr}}, {L"JKV", {L"409", L"410"}}, {L"XUJ", {L"409", L"410"}}};
    for (const auto& l : kLabels)
        if (type == l.type)
            return l.labels[i];
    return nullptr;
}

// The command code the choice writes to the command register; 0 for the
// product value ("2") and for no command.
ULONG CommandCode(ULONG choice)
{
    // The choice is a bit value, the code a running number: choice 4 writes 2, 8 writes 3 and 16
    // writes 4. Bit 2 is tested first because a product value goes to a register of its own and
    // must not trigger a command as well.
    if (choice & 2)
        return 0;
    if (choice & 1)
        return 1;
    if (choice & 4)
        return 2;
    if (choice & 8)
        return 3;
    if (choice & 16)
        return 4;
    return 0;
}

void Line(FileHandler& report, const _bstr_t& label, const _bstr_t& value, const _bstr_t* unit = nullptr)
{
    Rules::ReportLine(report, label, value, unit);
}

} // namespace

CalibrationPoint6View::CalibrationPoint6View(ViewManager& viewManager) : AbstractView(viewManager), m_modbus(viewManager.GetCore()) {}

CalibrationPoint6View::~CalibrationPoint6View() = default;

// Each type has its own first firmware: a ZUB shows the page from identification number 11, a YVK
// from 39. Another generation or an unlisted type has no such page.
bool CalibrationPoint6View::Shown(const SensorIdentity& identity)
{
    const struct {
        const wchar_t* type;
        ULONG firmware;
    } kFirst[] = {{L"YVK", 39}, {L"QJT", 12}, {L"ZUB", 11}, {L"WFQ", 14}, {L"JKV", 11}, {L"XUJ", 13}};
    if (identity.generation != L"M")
        return false;
    for (const auto& f : kFirst)
        if (identity.typeCode == f.type)
            return identity.identificationNumber >= f.firmware;
    return false;
}

SensorIdentity CalibrationPoint6View::Identity() const { return m_viewManager.GetSensorIdentityCopy(); }

// Copies both records, the state and the initial value under one lock, so that the four belong
// together. Callers then work without the lock.
CalibrationPoint6View::Snapshot CalibrationPoint6View::Take()
{
    CAutoLock lock(m_lock);
    return {m_sensorRec, m_editRec, m_state, m_initialValue};
}

std::vector<_bstr_t> CalibrationPoint6View::Commands(const Snapshot& s) const
{
    // "0" and "1" are offered whatever the status says; the rest needs its bit. With commands 7
    // the list is "0", "1", "2", "4".
    std::vector<_bstr_t> commands{L"0", L"1"};
    for (ULONG bit : {2u, 4u, 8u, 16u})
        if (s.state.commands & bit)
            commands.push_back(CConversions::from_uint(bit));
    return commands;
}

// Decides which tags accept an edit at this moment. OnValueChange, UpdateViewData and WriteRecord
// use the same rule, so a field shown as open is also one that may be written.
EditRule CalibrationPoint6View::Rule(const Snapshot& s, const SensorIdentity& identity) const
{
    const bool shown = Shown(identity) && identity.operatorLevel != L"U";
    // A changed coefficient closes the command and a changed command closes the coefficients, so
    // one write carries one kind of work. Undoing the change opens the other side again.
    const bool commandOpen = shown && !CoefficientsChanged(s.edit, s.sensor);
    // Coefficients need level "H" and a type other than YVK; CoeffLabel below then closes the
    // second one for WFQ.
    const bool coefficientOpen = Shown(identity) && identity.typeCode != L"YVK" && identity.operatorLevel == L"H" && !CommandChanged(s.edit, s.sensor);
    EditRule rule;
    rule.AddChoice(L"selProdComm", commandOpen, Commands(s), Rules::L(L"113"));
    // The product value only while its field is shown.
    rule.AddField(L"caliProdVal", commandOpen && s.state.entry, Rules::L(L"120"));
    rule.AddField(CoeffTag(0), coefficientOpen && CoeffLabel(identity.typeCode, 0), Rules::L(L"401") + _bstr_t(L" 1"));
    rule.AddField(CoeffTag(1), coefficientOpen && CoeffLabel(identity.typeCode, 1), Rules::L(L"401") + _bstr_t(L" 2"));
    return rule;
}

// Builds the data for the whole page from one snapshot. Each field counts as modified when its
// edit text differs from the sensor text, and open when the rule allows it.
bool CalibrationPoint6View::UpdateViewData()
{
    const Snapshot s = Take();
    const SensorIdentity identity = Identity();
    const EditRule rule = Rule(s, identity);
    const Rec& e = s.edit;
    const Rec& r = s.sensor;
    CViewData viewData;
    // The product value, which a person types, shows the sensor's unit also
    // while it is empty; a value read from the sensor shows none beside a
    // value the read failed to give.
    auto typed = [&](const _bstr_t& tag, const _bstr_t& value, const _bstr_t& unit, bool modified, const wchar_t* tooltip) {
        viewData.AddControlData(tag, value, unit, rule.IsEnabled(tag), modified);
        viewData.SetTooltip(Rules::Tooltip(tooltip));
    };
    auto add = [&](const _bstr_t& tag, const _bstr_t& value, const _bstr_t& unit, bool modified, const wchar_t* tooltip) {
        typed(tag, value, UnitBeside(value, unit), modified, tooltip);
    };
    add(L"selProdComm", e.selProdComm, L"", e.selProdComm != r.selProdComm, L"113");
    // The initial value is a copy of the second data value, hence that value's unit.
    add(L"caliProdInit", s.initialValue, e.cpDatActUnit[1], false, L"119");
    typed(L"caliProdVal", e.caliProdVal, e.caliProdValUnit, e.caliProdVal != r.caliProdVal, L"120");
    add(L"cpStatus", e.cpStatus, L"", false, L"202");
    add(L"cpValue", e.cpValue, e.cpValueUnit, false, L"210");
    add(L"cpTemp", e.cpTemp, e.cpTempUnit, false, L"204");
    add(L"cpNumber", e.cpNumber, L"", false, L"205");
    add(L"cpOpHour", e.cpOpHour, e.cpOpHourUnit, false, L"206");
    add(L"cpTime", e.cpTime, e.cpTimeUnit, false, L"207");
    if (Rules::IsOxygen(identity.typeCode)) {
        add(L"cpPressure", e.cpPressure, e.cpPressureUnit, false, L"20X");
        add(L"cpSalinity", e.cpSalinity, e.cpSalinityUnit, false, L"20X");
    }
    // All four values are sent for each type, also where DataLabel gives no control.
    for (int i = 0; i < 4; ++i)
        add(DataTag(i), e.cpDatAct[i], e.cpDatActUnit[i], false, L"30X");
    for (int i = 0; i < 2; ++i)
        add(CoeffTag(i), e.coeff[i], e.coeffUnit[i], e.coeff[i] != r.coeff[i], L"40X");
    add(L"cpLimitMin", e.cpLimitMin, e.cpLimitUnit, false, L"502");
    add(L"cpLimitMax", e.cpLimitMax, e.cpLimitUnit, false, L"503");
    Notify(14, viewData.GetXml());
    // Tells whether there is something to write: "true" as long as the edit side differs in the
    // command, the product value or a coefficient.
    Notify(30, CommandChanged(e, r) || CoefficientsChanged(e, r) ? L"true" : L"false");
    return true;
}

bool CalibrationPoint6View::OnValueChange(const _bstr_t& tag, const _bstr_t& value)
{
    // Asked once at the start, because the refused and the accepted path both need the answer.
    const bool enter = ReturnPressedSinceLastLook();
    // The rule is built from the present snapshot, so an edit is judged by what is pending now and
    // not by what the page last displayed.
    if (!TakesEdit([&] { return Rule(Take(), Identity()); }, tag, value)) {
        if (enter)
            FocusApply();
        return false;
    }
    {
        CAutoLock lock(m_lock);
        Rec& e = m_editRec;
        // A command empties the point's fields in both records, not just in the edit side. If only
        // one side were cleared, the coefficients would count as changed, and Rule would close the
        // command that was just chosen.
        if (tag == L"selProdComm" || tag == L"caliProdVal") {
            // Choosing a command drops a product value typed earlier, and commands "1" and "4"
            // also empty the initial value shown beside it.
            if (tag == L"selProdComm") {
                e.selProdComm = value;
                e.caliProdVal = L"";
                if (value == L"1" || value == L"4")
                    m_initialValue = L"";
            } else {
                e.caliProdVal = value;
                // Typing a value selects choice "2" by itself; WriteRecord recognises the product
                // value by that bit.
                e.selProdComm = L"2";
            }
            // The shown point no longer stands once a command is chosen.
            for (Rec* rec : {&m_editRec, &m_sensorRec})
                for (_bstr_t* field : {&rec->cpStatus, &rec->cpValue, &rec->cpTemp, &rec->cpNumber, &rec->cpOpHour, &rec->cpTime, &rec->cpPressure,
                                       &rec->cpSalinity, &rec->cpDatAct[0], &rec->cpDatAct[1], &rec->cpDatAct[2], &rec->cpDatAct[3], &rec->coeff[0],
                                       &rec->coeff[1]})
                    *field = L"";
        }
        for (int i = 0; i < 2; ++i)
            if (tag == CoeffTag(i))
                e.coeff[i] = value;
    }
    // Called after the lock's scope has ended; it takes its own snapshot through Take.
    UpdateViewData();
    // Choosing a command moves the focus to Apply even without the return key.
    if (enter || tag == L"selProdComm")
        FocusApply();
    return true;
}

// Fills a copy block by block and publishes it at the end under the lock. The copy starts from the
// current record, so after a failure the fields not yet reached keep their former text. Pending
// edits are lost in either case, since the edit record is replaced by what was read.
bool CalibrationPoint6View::ReadRecord()
{
    const SensorIdentity identity = Identity();
    const _bstr_t& type = identity.typeCode;
    const _bstr_t& level = identity.operatorLevel;
    const auto units = Rules::PointUnits(type);
    Snapshot s = Take();
    Rec& r = s.sensor;
    CBaseException failure;
    try {
        // Emptied first, so that the later coefficient read starts without content from an earlier
        // one.
        m_shadow.Clear();
        auto unit = [&](ModbusData& data) { return m_modbus.GetUnitText(static_cast<ULONG>(data.GetLong())); };
        // The values are taken from the data one after the other, so the order of the Get calls is
        // the order in the registers. Six registers hold three 32-bit values: status, unit code,
        // measured value.
        ModbusData data = m_modbus.ReadRegisters(kStatusRegister, 6);
        const ULONG status = static_cast<ULONG>(data.GetLong());
        r.cpValueUnit = unit(data);
        // The product value is entered in the unit of the point's own value.
        r.caliProdValUnit = r.cpValueUnit;
        r.cpValue = FormatDouble(data.GetFloat(), 3);
        s.state = Rules::ProductStateOf(status);
        // The command always starts at "0" after a read, which is what WriteRecord compares the
        // choice with.
        r.selProdComm = L"0";
        r.cpStatus = Rules::ProductStatus(status);

        // Eight registers: unit code, temperature, number and operating hours, in this order.
        data = m_modbus.ReadRegisters(kTemperatureRegister, 8);
        r.cpTempUnit = unit(data);
        r.cpTemp = FormatDouble(data.GetFloat(), 2);
        r.cpNumber = CConversions::from_uint(static_cast<ULONG>(data.GetLong()));
        r.cpOpHour = FormatDouble(data.GetFloat(), 2);
        r.cpOpHourUnit = L"h";
        if (Rules::TimeSupported(identity, units))
            Rules::TimeTexts(static_cast<ULONG>(m_modbus.ReadRegisters(kTimeRegister, 2).GetLong()), r.cpTime, r.cpTimeUnit);
        if (Rules::IsOxygen(type)) {
            data = m_modbus.ReadRegisters(kPressureRegister, 8);
            r.cpPressureUnit = unit(data);
            r.cpPressure = Rules::FloatText(data.GetFloat());
            r.cpSalinityUnit = unit(data);
            r.cpSalinity = Rules::FloatText(data.GetFloat());
        }
        // Level "U" is not shown the calibration data, so the block is not requested for it.
        if (level != L"U") {
            data = m_modbus.ReadRegisters(kDataRegister, 8);
            // An unknown type falls back to two decimals; XUJ has three for this first value.
            r.cpDatAct[0] = Decimals(data.GetFloat(), units ? units->firstDataDecimals : 2, level);
            r.cpDatAct[1] = Decimals(data.GetFloat(), 2, level);
            r.cpDatAct[2] = Decimals(data.GetFloat(), 2, level);
            r.cpDatAct[3] = Rules::FloatText(data.GetFloat());
        }
        // Must come before the pending text is filled in below, so that the page can still show
        // the value read while a calibration is under way.
        s.initialValue = r.cpDatAct[1];
        if (units) {
            for (int i = 0; i < 4; ++i)
                r.cpDatActUnit[i] = units->data[i];
            for (int i = 0; i < 2; ++i)
                r.coeffUnit[i] = units->coefficients[i];
        }
        // The mask covers bits 27 and 28, the same two for which ProductStateOf offers the product
        // value. The point's number is not replaced and stays as read.
        if (status & 0x18000000u) {
            // A product calibration under way: the point has no values yet.
            const _bstr_t pending = Rules::R(38);
            for (_bstr_t* field : {&r.cpValue, &r.cpTemp, &r.cpOpHour, &r.cpTime, &r.cpPressure, &r.cpSalinity, &r.cpDatAct[0], &r.cpDatAct[1],
                                   &r.cpDatAct[2], &r.cpDatAct[3]})
                *field = pending;
        }
        // Read through the shadow, which WriteRecord later uses to write the same block.
        data = m_shadow.Read(m_modbus, kCoefficientRegister, 6);
        r.coeff[0] = Decimals(data.GetFloat(), 3, level);
        r.coeff[1] = Decimals(data.GetFloat(), 3, level);
        r.coeff[2] = Rules::FloatText(data.GetFloat());

        data = m_modbus.ReadRegisters(kLimitRegister, 6);
        r.cpLimitUnit = unit(data);
        r.cpLimitMin = FormatDouble(data.GetFloat(), 2);
        r.cpLimitMax = FormatDouble(data.GetFloat(), 2);
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    {
        // From here the records, the state and the initial value change under one lock, so Take
        // cannot return a mixture of old and new.
        CAutoLock lock(m_lock);
        // The commands offered follow the status word: a change needs the
        // layout again.
        if (s.state.commands != m_previousCommands)
            m_viewManager.SetLayoutFlag(true);
        m_previousCommands = s.state.commands;
        m_state = s.state;
        m_initialValue = s.initialValue;
        // Both sides get the same record, which leaves nothing marked as modified.
        m_sensorRec = r;
        m_editRec = r;
    }
    return EndRead(failure);
}

// Checks the pending edits against the rule, converts the texts and only then writes. It works on
// one snapshot, so an edit arriving in the meantime does not mix into this write.
bool CalibrationPoint6View::WriteRecord()
{
    const Snapshot s = Take();
    const Rec& e = s.edit;
    const Rec& r = s.sensor;
    // With status bit 26 alone ProductStateOf allows a value but does not add choice 2. Checking
    // "selProdComm" with "2" would then be refused by its own list of choices, so the value stands
    // for both.
    std::vector<std::pair<_bstr_t, _bstr_t>> edits;
    // A product value sets the command "2" itself: the value is what the
    // rule looks at then.
    if (e.caliProdVal != r.caliProdVal)
        edits.emplace_back(L"caliProdVal", e.caliProdVal);
    else if (e.selProdComm != r.selProdComm)
        edits.emplace_back(L"selProdComm", e.selProdComm);
    for (int i = 0; i < 2; ++i)
        if (e.coeff[i] != r.coeff[i])
            edits.emplace_back(CoeffTag(i), e.coeff[i]);
    // "selProdComm" is named as no number: it is checked against the choices, while the other tags
    // must also convert to a float.
    if (const auto refusal = Rules::WriteRefusal(Rule(s, Identity()), edits, {L"selProdComm"})) {
        ReportRefusal(*refusal);
        return false;
    }

    CBaseException failure;
    try {
        using StrictConversions::ToFiniteFloat;
        // All texts are converted before the first register is written, so a text that fails to
        // convert throws while nothing has been sent.
        const bool commandChanged = e.selProdComm != r.selProdComm;
        // An unchanged command counts as 0, and then neither of the two command writes below takes
        // place.
        const ULONG choice = commandChanged ? StrictConversions::ToUnsigned(e.selProdComm) : 0;
        const bool productValue = (choice & 2) != 0;
        const float value = productValue ? ToFiniteFloat(e.caliProdVal) : 0.0f;
        std::array<float, 2> coefficients{};
        for (int i = 0; i < 2; ++i)
            if (e.coeff[i] != r.coeff[i])
                coefficients[i] = ToFiniteFloat(e.coeff[i]);
        // The product commands are work: nothing to compare.
        if (productValue) {
            ModbusData data;
            data.Owner(L"caliProdVal", false);
            data.PutFloat(value);
            m_modbus.WriteRegisters(kValueRegister, data);
        } else if (const ULONG code = CommandCode(choice)) {
            ModbusData data;
            data.Owner(L"selProdComm", false);
            data.PutLong(static_cast<LONG>(code));
            m_modbus.WriteRegisters(kCommandRegister, data);
        }
        // Only a changed coefficient is put into the block; the lambda leaves the position of the
        // other one alone.
        if (CoefficientsChanged(e, r))
            m_shadow.Write(m_modbus, kCoefficientRegister, 0, [&](ModbusData& d) {
                for (int i = 0; i < 2; ++i)
                    if (e.coeff[i] != r.coeff[i]) {
                        // A float takes four bytes, so the second coefficient starts at byte 4.
                        d.SetCursor(4 * i);
                        d.Owner(CoeffTag(i));
                        d.PutFloat(coefficients[i]);
                    }
            });
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    return ProcessModbusError(failure);
}

// Depends on the state of the last read as well as on the identity, which is why ReadRecord sets
// the layout flag when the commands change.
_bstr_t CalibrationPoint6View::GetAppLayout()
{
    const SensorIdentity identity = Identity();
    const Snapshot s = Take();
    const _bstr_t& type = identity.typeCode;
    auto L = [](const wchar_t* n) { return Rules::L(n); };
    CUILayoutDescription layout;
    layout.AddGenericView(kViewId, 0, false, 0);
    // A sensor without the product calibration gets an empty page.
    if (!Shown(identity))
        return layout.GetXml();
    const bool user = identity.operatorLevel == L"U";
    const _bstr_t page = L(L"004") + _bstr_t(L": ");
    if (!user) {
        layout.AddCaptionControl(4301, page + L(L"101"));
        layout.AddComboBoxControl(4302, L"selProdComm", L(L"113"), false);
        layout.AddChoice(L(L"103"), L"0");
        layout.AddChoice(L(L"114"), L"1");
        // These bits have to match the list in Commands and the cases in CommandCode; a choice
        // added to one needs the others too.
        const struct {
            ULONG bit;
            const wchar_t* caption;
        } kCommands[] = {{2, L"115"}, {4, L"116"}, {8, L"117"}, {16, L"118"}};
        for (const auto& c : kCommands)
            if (s.state.commands & c.bit)
                layout.AddChoice(L(c.caption), CConversions::from_uint(c.bit));
        // The two value fields exist only while the status word lets a value be entered, the same
        // condition under which Rule opens caliProdVal.
        if (s.state.entry) {
            layout.AddTextControl(4303, L"caliProdInit", L(L"119"), -1, false);
            layout.AddTextControl(4304, L"caliProdVal", L(L"120"), -1, false);
        }
    }
    layout.AddCaptionControl(4310, page + L(L"201"));
    layout.AddTextControl(4311, L"cpStatus", L(L"202"), -1, false);
    layout.SetOverwriteSize(220, -1);
    layout.AddTextControl(4312, L"cpValue", L(L"210"), -1, false);
    layout.AddTextControl(4313, L"cpTemp", L(L"204"), -1, false);
    layout.AddTextControl(4314, L"cpNumber", L(L"205"), -1, false);
    layout.AddTextControl(4315, L"cpOpHour", L(L"206"), -1, false);
    if (Rules::TimeSupported(identity, Rules::PointUnits(type)))
        layout.AddTextControl(4316, L"cpTime", L(L"207"), -1, false);
    if (Rules::IsOxygen(type)) {
        layout.AddTextControl(4317, L"cpPressure", L(L"208"), -1, false);
        layout.AddTextControl(4318, L"cpSalinity", L(L"209"), -1, false);
    }
    if (!user) {
        layout.AddCaptionControl(4320, page + L(L"301"));
        for (int i = 0; i < 4; ++i)
            if (const wchar_t* label = DataLabel(type, i))
                layout.AddTextControl(4321 + i, DataTag(i), L(label), -1, false);
    }
    layout.AddCaptionControl(4330, L(L"401"));
    // The coefficients appear at each operator level; whether they can be changed is left to Rule.
    for (int i = 0; i < 2; ++i)
        if (const wchar_t* label = CoeffLabel(type, i))
            layout.AddTextControl(4331 + i, CoeffTag(i), L(label), -1, false);
    layout.AddCaptionControl(4340, page + L(L"501"));
    layout.AddTextControl(4341, L"cpLimitMin", L(L"502"), -1, false);
    layout.AddTextControl(4342, L"cpLimitMax", L(L"503"), -1, false);
    return layout.GetXml();
}

// Prints the sensor's state, data and limits with the labels of the page. It reads the sensor
// first, and that read also resets pending edits.
void CalibrationPoint6View::ExportDocumentation(FileHandler& report)
{
    const SensorIdentity identity = Identity();
    // Bit 5 of the mask stands for this point and decides here, not the firmware numbers used by
    // Shown.
    if (identity.generation != L"M" || !(identity.calibrationPointMask & 0x20))
        return;
    ReadRecord();
    const Rec r = Take().sensor;
    const _bstr_t& type = identity.typeCode;
    auto L = [](const wchar_t* n) { return Rules::L(n); };
    const _bstr_t point = L(L"004") + _bstr_t(L" ");
    const _bstr_t state = point + L(L"201") + _bstr_t(L": ");
    Line(report, state + L(L"202"), r.cpStatus);
    Line(report, state + L(L"210"), r.cpValue, &r.cpValueUnit);
    Line(report, state + L(L"204"), r.cpTemp, &r.cpTempUnit);
    Line(report, state + L(L"205"), r.cpNumber);
    Line(report, state + L(L"206"), r.cpOpHour, &r.cpOpHourUnit);
    if (Rules::TimeSupported(identity, Rules::PointUnits(type)))
        Line(report, state + L(L"207"), r.cpTime, &r.cpTimeUnit);
    if (Rules::IsOxygen(type)) {
        Line(report, state + L(L"208"), r.cpPressure, &r.cpPressureUnit);
        Line(report, state + L(L"209"), r.cpSalinity, &r.cpSalinityUnit);
    }
    if (identity.operatorLevel != L"U") {
        const _bstr_t data = point + L(L"301") + _bstr_t(L": ");
        // The same label table as in the layout, so a type's report lists the data values its page
        // has.
        for (int i = 0; i < 4; ++i)
            if (const wchar_t* label = DataLabel(type, i))
                Line(report, data + L(label), r.cpDatAct[i], &r.cpDatActUnit[i]);
    }
    const _bstr_t limits = point + L(L"501") + _bstr_t(L": ");
    Line(report, limits + L(L"502"), r.cpLimitMin, &r.cpLimitUnit);
    Line(report, limits + L(L"503"), r.cpLimitMax, &r.cpLimitUnit);
    report.WriteLine(L"", false);
}
