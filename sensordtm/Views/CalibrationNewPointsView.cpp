/*
 * Shows one of three calibration points of the sensor, takes edits on it and sends calibration
 * commands and changed parameters to its registers. The point selected in the sensor identity
 * picks the register block, so it has to be set before ReadRecord runs. ReadRecord fills the
 * sensor record and copies it to the edit record. OnValueChange alters the edit record,
 * UpdateViewData marks where the two differ, and WriteRecord sends those differences. Rule decides
 * in these three steps what may be edited. The members are shared by two threads, so methods work
 * on the copy that Take makes under the lock.
 */
#include "CalibrationNewPointsView.h"

#include "AutoLock.h"
#include "CalibrationPointRules.h"
#include "Conversions.h"
#include "FileHandler.h"
#include "IDeviceCore.h"
#include "LanguageSupport.h"
#include "ModbusHelper.h"
#include "OxygenUnits.h"
#include "ReturnKey.h"
#include "StringUtilities.h"
#include "StrictConversions.h"
#include "UILayoutDescription.h"
#include "ValueTextConversions.h"
#include "ViewData.h"
#include "ViewManager.h"

#include "platform/ui/winuser.h"

namespace {

using Rec = CalibrationNewPointsRecord;
using Rules = CalibrationPointRules;

constexpr int kUnitRegister = 10274;
constexpr int kSelectedSetRegister = 10270;
constexpr int kParameterMaskRegister = 10276;
// The first register of point 6's block, 10312 + 3600, read on its own while point 1 or 2 is on
// show.
constexpr int kPoint6Status = 13912;
constexpr int kInitRegister = 13942;
// Set blocks lie 12 registers apart, eight for the name and then the mask of standards. The blocks
// of standards below lie 32 apart, so standard 1 starts at 38816.
constexpr int kFirstSetRegister = 38656;
constexpr int kFirstStandardRegister = 38784;
constexpr int kOwnParameters = 22; // parameters in a point's own block

_bstr_t T(const wchar_t* number) { return TranslateText(_bstr_t(L"CalibrationNewPointViewGetAppLayout") + _bstr_t(number)); }
_bstr_t R(const wchar_t* number) { return TranslateText(_bstr_t(L"CalibrationNewPointViewReadRecord") + _bstr_t(number)); }
_bstr_t Number(int n) { return CConversions::from_int(n); }

bool Oxygen(const _bstr_t& type) { return type == L"YVK" || type == L"VQY"; }
// The bit has to lie in 0 to 31, since a shift by 32 or more is undefined for a 32-bit word.
bool Bit(ULONG word, int bit) { return (word >> bit) & 1u; }

// The block of parameter n of a point: its own for 0 to 21, the shared
// one for 22 to 31; the name 8 registers before it.
int ParameterRegister(int pointBlock, int n) { return n < kOwnParameters ? pointBlock + 24 + 32 * n : 13936 + 32 * n; }
// Parameter 0 of point 1 has its values at 10312 + 24 = 10336 and its name at 10328. The shared
// formula continues the block of point 6, as 13912 + 24 is 13936, so parameter 22 is at 14640 for
// each point.
int NameRegister(int pointBlock, int n) { return ParameterRegister(pointBlock, n) - 8; }
// Parameters 3 and 5 of a point hold integers (a counter, a time).
bool IntegerParameter(int n) { return n == 3 || n == 5; }

// The last matching row wins, so a higher bit hides a lower one: bits 8 and 12 together give text
// 15. Without an oxygen type only bits 8, 9 and 12 count, so bits 12 and 13 give text 15 there but
// text 16 on an oxygen type.
_bstr_t Points12Status(ULONG s, const _bstr_t& type)
{
    const bool oxygen = Oxygen(type);
    const struct {
        int bit;
        bool oxygenOnly;
        const wchar_t* key;
    } kRows[] = {{6, true, L"09"}, {7, true, L"10"}, {8, false, L"11"}, {9, false, L"12"}, {10, true, L"13"}, {11, true, L"14"}, {12, false, L"15"}, {13, true, L"16"}};
    // Built afresh: a word no row describes gives no text.
    _bstr_t text = s == 0 ? R(L"08") : _bstr_t(L"");
    for (const auto& row : kRows)
        if (Bit(s, row.bit) && (oxygen || !row.oxygenOnly))
            text = R(row.key);
    return text;
}

// Joins the texts of the set bits with a plus. Bit 28 adds one of two texts whether it is set or
// not, so the result has at least one part: bits 28 and 29 give text 06 and then text 04.
_bstr_t Point6Status(ULONG s)
{
    _bstr_t text;
    auto append = [&](const wchar_t* key) { text = text.length() ? text + _bstr_t(L" + ") + R(key) : R(key); };
    if (Bit(s, 29))
        append(L"06");
    if (Bit(s, 30))
        append(L"07");
    if (Bit(s, 14))
        append(L"02");
    if (Bit(s, 15))
        append(L"03");
    append(Bit(s, 28) ? L"04" : L"05");
    return text;
}

// Turns the status word of point 6 into the set of commands it accepts now, each flag being the
// command's own code. 16 is open in any state. Bit 28 alone gives 16 + 64 + 128 = 208, and bit 30
// alone gives 16 + 32 + 64 + 256 = 368.
ULONG CommandFlags(ULONG s)
{
    ULONG flags = 16;
    if (Bit(s, 29) || Bit(s, 30))
        flags |= 32;
    if (Bit(s, 28) || Bit(s, 29) || Bit(s, 30))
        flags |= 64;
    if (Bit(s, 28) && !Bit(s, 29))
        flags |= 128;
    if (Bit(s, 30) && !Bit(s, 28))
        flags |= 256;
    return flags;
}

// The results a command leaves behind no longer stand.
void ClearResults(Rec& rec)
{
    rec.statusText = L"";
    for (auto& value : rec.paramValue)
        value = L"";
}

} // namespace

CalibrationNewPointsView::CalibrationNewPointsView(ViewManager& viewManager) : AbstractView(viewManager), m_modbus(viewManager.GetCore()) {}

CalibrationNewPointsView::~CalibrationNewPointsView() = default;

// The one place that forms a parameter's tag, such as caliParamCoeff3. Layout, view data, rule and
// edits meet through it, so they have to go on using it.
_bstr_t CalibrationNewPointsView::ParamTag(int n) { return _bstr_t(L"caliParamCoeff") + Number(n); }

// A selection other than 0x4 and 0x40, zero included, is taken as point 1. The last two numbers
// are the base of the control ids and the first register of the block.
CalibrationNewPointsView::Point CalibrationNewPointsView::PointOf(ULONG selected)
{
    if (selected == 0x4)
        return {0x4, 2, 4200, 10312 + 720};
    if (selected == 0x40)
        return {0x40, 6, 4300, 10312 + 3600};
    return {0x2, 1, 4100, 10312};
}

CalibrationNewPointsView::Point CalibrationNewPointsView::CurrentPoint() const
{
    return PointOf(m_viewManager.GetSensorIdentityCopy().selectedCalibrationPoint);
}

// Goes through the common base of the unit factors: with factors 2 and 10 the value 4 becomes 4 /
// 2 * 10 = 20. A unit without an entry gives no result, and the callers then keep the value they
// have.
std::optional<double> CalibrationNewPointsView::ConvertOxygen(double value, const _bstr_t& from, const _bstr_t& to)
{
    const auto a = OxygenUnits::Of(from), b = OxygenUnits::Of(to);
    if (!a || !b)
        return std::nullopt;
    return value / a->factor * b->factor;
}

// Copies the shared members in one hold of the lock, so that a caller sees one consistent state
// and can do slow register work without holding it. The order of the list has to match the fields
// of Snapshot.
CalibrationNewPointsView::Snapshot CalibrationNewPointsView::Take()
{
    CAutoLock lock(m_lock);
    return {m_sensorRec, m_editRec, m_standardUseMask, m_standardName, m_standardValue, m_standardUnit, m_commandFlags, m_initUnit, m_initValue};
}

// The command texts the rule accepts, which have to stay the same as the choices GetAppLayout
// offers. With flags 208 point 6 accepts 0, 16, 64 and 128.
std::vector<_bstr_t> CalibrationNewPointsView::Commands(const Snapshot& s, const Point& point) const
{
    std::vector<_bstr_t> commands{L"0"};
    if (point.number == 6) {
        for (ULONG code : {16u, 32u, 64u, 128u, 256u})
            if (s.commandFlags & code)
                commands.push_back(CConversions::from_uint(code));
        return commands;
    }
    commands.emplace_back(L"34");
    // Point 1 calibrates with standard 1 of the set, point 2 with standard 0.
    const int standard = point.number == 1 ? 1 : 0;
    // A standard's command is its index plus one, so point 1 offers "2" and point 2 offers "1",
    // and only when the selected set uses that standard.
    if (s.standardUseMask & (1u << standard))
        commands.push_back(Number(standard + 1));
    return commands;
}

// Built from a snapshot, so the enabled state on the page and the check of an edit follow the same
// conditions. Fields closed at the moment are added too, as disabled ones, because an unknown tag
// would be refused without a report.
EditRule CalibrationNewPointsView::Rule(const Snapshot& s, const Point& point) const
{
    const SensorIdentity identity = m_viewManager.GetSensorIdentityCopy();
    const bool editable = identity.operatorLevel != L"U";
    // Points 1 and 2 show their controls on the oxygen sensors only.
    const bool shown = point.number == 6 || Oxygen(identity.typeCode);
    // On point 6 the status decides whether a value can be assigned. On points 1 and 2 a command
    // has to be chosen first, and neither "0" nor "34" takes a value.
    const bool assignOpen = point.number == 6 ? (s.commandFlags & 64) != 0 : (s.edit.command != L"0" && s.edit.command != L"34");
    EditRule rule;
    rule.AddChoice(L"caliCommand", editable && shown, Commands(s, point), T(L"13"));
    rule.AddField(L"caliValueAssign", editable && shown && assignOpen, T(point.number == 6 ? L"27" : L"17"));
    // Parameters open at operator level H only, and only those whose bit is set in the mask of the
    // last read.
    for (int n = 0; n < kParameters; ++n)
        rule.AddField(ParamTag(n), identity.operatorLevel == L"H" && shown && Bit(s.sensor.parameterMask, n), s.sensor.paramName[n]);
    return rule;
}

bool CalibrationNewPointsView::UpdateViewData()
{
    // The records, mask and flags come from one snapshot, so a read that ends meanwhile cannot mix
    // old and new values in one document.
    const Point point = CurrentPoint();
    const Snapshot s = Take();
    const EditRule rule = Rule(s, point);
    const Rec& e = s.edit;
    const Rec& r = s.sensor;
    CViewData viewData;
    // A value a person types (the value to assign) shows the sensor's unit
    // also while it is empty; one read from the sensor shows none beside
    // a value the read failed to give.
    auto typed = [&](const _bstr_t& tag, const _bstr_t& value, const _bstr_t& unit, bool modified, const wchar_t* tooltip) {
        viewData.AddControlData(tag, value, unit, rule.IsEnabled(tag), modified);
        viewData.SetTooltip(T((std::wstring(tooltip) + L"Tooltip").c_str()));
    };
    auto add = [&](const _bstr_t& tag, const _bstr_t& value, const _bstr_t& unit, bool modified, const wchar_t* tooltip) {
        typed(tag, value, UnitBeside(value, unit), modified, tooltip);
    };
    // Starts with the command and the value to assign; the loop below adds the parameters, and the
    // sum goes out as notification 30.
    bool modified = e.command != r.command || e.assignValue != r.assignValue;
    add(L"caliSet", e.setText, L"", false, L"12");
    add(L"caliCommand", e.command, L"", e.command != r.command, L"13");
    if (point.number == 6)
        add(L"caliValueInit", s.initValue, s.initUnit, false, L"26");
    typed(L"caliValueAssign", e.assignValue, e.assignUnit, e.assignValue != r.assignValue, point.number == 6 ? L"27" : L"17");
    add(L"caliStatus", e.statusText, L"", false, L"18");
    // Parameters outside the mask are left out, since ReadRecord does not refresh their texts.
    for (int n = 0; n < kParameters; ++n)
        if (Bit(r.parameterMask, n)) {
            const bool changed = e.paramValue[n] != r.paramValue[n];
            modified = modified || changed;
            add(ParamTag(n), e.paramValue[n], e.paramUnit[n], changed, L"3X");
        }
    // The sensor gives the limits no unit of their own here; they are shown in the unit it
    // calibrates in.
    add(L"caliLimitMin", e.limitMin, e.assignUnit, false, L"42");
    add(L"caliLimitMax", e.limitMax, e.assignUnit, false, L"43");
    Notify(14, viewData.GetXml());
    Notify(30, modified ? L"true" : L"false");
    return true;
}

bool CalibrationNewPointsView::OnValueChange(const _bstr_t& tag, const _bstr_t& value)
{
    // Looked at once and kept, because both the refused and the accepted edit need the answer to
    // move the focus.
    const bool enter = ReturnPressedSinceLastLook();
    const Point point = CurrentPoint();
    const _bstr_t type = m_viewManager.GetSensorIdentityCopy().typeCode;
    // The rule is passed as a function because TakesEdit may need it again for another operator
    // level, and Rule reads the identity afresh on each call.
    if (!TakesEdit([&] { return Rule(Take(), point); }, tag, value)) {
        if (enter)
            FocusApply();
        return false;
    }
    {
        CAutoLock lock(m_lock);
        Rec& e = m_editRec;
        if (tag == L"caliCommand") {
            e.command = value;
            // Stays empty for a command that takes no value, which then clears the value to
            // assign. The branches below first put in the present value, so a failed conversion
            // leaves that one standing.
            std::optional<_bstr_t> assigned;
            if (point.number != 6 && value != L"0" && value != L"33" && value != L"34") {
                // The command of a standard (1 to 32): its value in the unit
                // the sensor calibrates in.
                assigned = e.assignValue;
                const ULONG n = StrictConversions::ToUnsigned(value);
                if (Oxygen(type) && n >= 1 && n <= kStandards) {
                    const std::size_t x = n - 1;
                    // With equal units the text is taken as it is, without a round trip through a
                    // number. Command "2" stands for index 1.
                    if (m_standardUnit[x] == e.assignUnit) {
                        assigned = m_standardValue[x];
                    } else {
                        try {
                            if (const auto v = ConvertOxygen(ParseDecimal(m_standardValue[x]), m_standardUnit[x], e.assignUnit))
                                assigned = Rules::DoubleText(*v);
                        } catch (const std::exception&) {
                            // A standard value that is no number leaves the value.
                        }
                    }
                }
            } else if (point.number == 6 && value == L"32") {
                // The value measured now, in the unit the sensor calibrates in.
                assigned = e.assignValue;
                if (Oxygen(type)) {
                    // Has to run before ClearResults below, which empties the parameter value it
                    // takes over.
                    if (e.paramUnit[1] == e.assignUnit) {
                        assigned = e.paramValue[1];
                    } else {
                        try {
                            if (const auto v = ConvertOxygen(ParseDecimal(e.paramValue[1]), e.paramUnit[1], e.assignUnit))
                                assigned = FormatDouble(*v, 3);
                        } catch (const std::exception&) {
                        }
                    }
                }
            }
            e.assignValue = assigned ? *assigned : _bstr_t(L"");
            // ReadRecord replaces this text only when status bit 28 or 29 is set, so without the
            // clearing here the old one could stay on show.
            if (point.number == 6 && (value == L"16" || value == L"64"))
                m_initValue = L"";
            // Both records are cleared alike, so the emptied values neither count as edits nor get
            // written. A parameter edit made before the command was chosen is dropped with them.
            ClearResults(m_editRec);
            ClearResults(m_sensorRec);
        } else if (tag == L"caliValueAssign") {
            e.assignValue = value;
            // A typed value makes itself the command, whichever one was chosen before. WriteRecord
            // sends it as code 32 on point 6 and as code 2 on points 1 and 2.
            e.command = L"32";
            ClearResults(m_editRec);
            ClearResults(m_sensorRec);
        }
        // A parameter edit leaves the command and the results alone and changes the edit record
        // only, so the difference from the sensor record marks it for writing.
        for (int n = 0; n < kParameters; ++n)
            if (tag == ParamTag(n))
                e.paramValue[n] = value;
    }
    // Called after the block has released the lock, since Take acquires the same one.
    UpdateViewData();
    if (enter || tag == L"caliCommand")
        FocusApply();
    return true;
}

// Fills a copy without holding the lock during the register traffic and publishes it at the end.
// What a pass does not read, or does not reach because of a failure, keeps its earlier text.
bool CalibrationNewPointsView::ReadRecord()
{
    const SensorIdentity identity = m_viewManager.GetSensorIdentityCopy();
    const Point point = PointOf(identity.selectedCalibrationPoint);
    const _bstr_t& type = identity.typeCode;
    const LONG decimals = identity.operatorLevel == L"H" ? -1 : 3;
    const LONG limitDecimals = identity.operatorLevel == L"H" ? -1 : 2;
    Snapshot s = Take();
    Rec& r = s.sensor;
    CBaseException failure;
    try {
        ModbusHelper helper;
        // Emptied first, so that the words and units WriteRecord sends back beside a new value
        // come from this read.
        m_shadow.Clear();
        // A zero mask means no unit and needs no lookup.
        auto unitText = [&](ULONG mask) { return mask ? m_modbus.GetUnitText(mask) : _bstr_t(L""); };
        Progress(L"true");
        Progress(L"0");
        r.assignUnit = unitText(static_cast<ULONG>(m_modbus.ReadRegisters(kUnitRegister, 2).GetLong()));
        if (point.number != 6) {
            // The selected set is held as a single bit: word 8 is index 3, shown as set 4, with
            // its name at 38656 + 36 = 38692. A word with no bit or several bits set matches none.
            const ULONG selected = static_cast<ULONG>(m_modbus.ReadRegisters(kSelectedSetRegister, 2).GetLong());
            for (int set = 0; set < 10; ++set) {
                // Sent before the selection is tested, so the count runs on for the sets passed
                // over. Sets count from 1, names from 11 and values from 43.
                Progress(Number(set + 1));
                if (selected != (1u << set))
                    continue;
                const _bstr_t name = m_modbus.ReadRegisters(kFirstSetRegister + 12 * set, 8).GetString(16);
                r.setText = R(L"01") + _bstr_t(L" ") + Number(set + 1) + _bstr_t(L": ") + name;
                s.standardUseMask = static_cast<ULONG>(m_modbus.ReadRegisters(kFirstSetRegister + 12 * set + 8, 4).GetLong());
                for (int k = 0; k < kStandards; ++k) {
                    if (!Bit(s.standardUseMask, k))
                        continue;
                    s.standardName[k] = helper.GetSensorText(m_modbus.ReadRegisters(kFirstStandardRegister + 32 * k, 8).GetString(16));
                    ModbusData data = m_modbus.ReadRegisters(kFirstStandardRegister + 32 * k + 16, 8);
                    // Each Get moves on through the registers read, so the unit has to be taken
                    // before the value.
                    s.standardUnit[k] = unitText(static_cast<ULONG>(data.GetLong()));
                    s.standardValue[k] = FormatDouble(data.GetFloat(), 3);
                }
            }
        }
        // Read ahead of names and values, because it decides which blocks are read at all.
        r.parameterMask = static_cast<ULONG>(m_modbus.ReadRegisters(kParameterMaskRegister, 2).GetLong());
        for (int n = 0; n < kParameters; ++n) {
            Progress(Number(n + 11));
            if (Bit(r.parameterMask, n))
                r.paramName[n] = helper.GetSensorText(m_modbus.ReadRegisters(NameRegister(point.block, n), 8).GetString(16)) +
                                 _bstr_t(n < kOwnParameters ? L"" : L" (+25\u00B0C)");
        }
        // A command is never read back: each read returns the choice to "0", so a command already
        // sent is not sent again by the next apply.
        r.command = L"0";
        const ULONG status = static_cast<ULONG>(m_modbus.ReadRegisters(point.block, 2).GetLong());
        if (point.number == 6) {
            s.commandFlags = CommandFlags(status);
            r.statusText = Point6Status(status);
            if (Bit(status, 28) || Bit(status, 29)) {
                // Word, unit and value follow one another, so the two GetLong calls are not
                // interchangeable.
                ModbusData init = m_modbus.ReadRegisters(kInitRegister, 6);
                m_initWord = CConversions::from_uint(static_cast<ULONG>(init.GetLong()));
                s.initUnit = unitText(static_cast<ULONG>(init.GetLong()));
                s.initValue = FormatDouble(init.GetFloat(), decimals);
            }
        } else {
            // The text is known only once point 6 told whether a product
            // calibration is pending on it.
            _bstr_t text = Points12Status(status, type);
            if (Bit(static_cast<ULONG>(m_modbus.ReadRegisters(kPoint6Status, 2).GetLong()), 28)) {
                // Keeps what follows the last hyphen and joins the pending text to it with a plus.
                // Without a status text the pending text stands alone.
                const _bstr_t rest = text.length() ? CStringUtilities::Trim(CStringUtilities::AfterLast(text, L"-")) + _bstr_t(L" + ") : _bstr_t(L"");
                text = rest + R(L"17");
            }
            r.statusText = text;
        }
        // Read once before the loop, because both the unit and the value of parameter 5 depend on
        // it: a plain count in seconds or a formatted date and time.
        const bool count = FileHandler::ReadSetting(FileHandler::kTimebase, L"date") == _bstr_t(L"count");
        for (int n = 0; n < kParameters; ++n) {
            Progress(Number(n + 43));
            if (!Bit(r.parameterMask, n))
                continue;
            ModbusData data = m_shadow.Read(m_modbus, ParameterRegister(point.block, n), 6);
            const ULONG word = static_cast<ULONG>(data.GetLong());
            const ULONG unit = static_cast<ULONG>(data.GetLong());
            r.paramWord[n] = CConversions::from_uint(word);
            r.paramUnitMask[n] = CConversions::from_uint(unit);
            r.paramUnit[n] = unitText(unit);
            const bool own = n < kOwnParameters;
            // Only parameters 4 and 5 of a point's own block get a unit in place of "none"; others
            // show an empty one.
            if (r.paramUnit[n] == _bstr_t(L"none"))
                r.paramUnit[n] = own && n == 4 ? L"h" : own && n == 5 ? (count ? L"s" : L"Y-M-D h:m:s") : L"";
            // The last two registers hold an integer for parameters 3 and 5 and a float otherwise.
            // Reading the wrong kind would give a meaningless number from the same bits.
            if (own && IntegerParameter(n)) {
                const ULONG value = static_cast<ULONG>(data.GetLong());
                r.paramValue[n] = (n == 5 && !count) ? helper.FormatTime(value) : CConversions::from_uint(value);
            } else {
                r.paramValue[n] = FormatDouble(data.GetFloat(), decimals);
            }
        }
        // The start of a block is status at 0, command at 2, value at 4, lower limit at 6 and
        // upper limit at 8. For point 1 this read begins at 10318.
        ModbusData limits = m_modbus.ReadRegisters(point.block + 6, 4);
        r.limitMin = FormatDouble(limits.GetFloat(), limitDecimals);
        r.limitMax = FormatDouble(limits.GetFloat(), limitDecimals);
    } catch (...) {
        // The failure is kept rather than passed on, so the end of progress, the publishing and
        // EndRead still happen.
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    Progress(L"false");
    {
        // One hold of the lock covers the whole result, so the frame's thread sees either the old
        // pass or the new one.
        CAutoLock lock(m_lock);
        // The controls of point 6 follow its commands.
        if (s.commandFlags != m_previousCommandFlags)
            m_viewManager.SetLayoutFlag(true);
        // Kept for the comparison above, so the layout is asked for again only when the flags
        // change. Points 1 and 2 carry the copied flags through and cause no change.
        m_previousCommandFlags = s.commandFlags;
        m_commandFlags = s.commandFlags;
        m_standardUseMask = s.standardUseMask;
        m_standardName = s.standardName;
        m_standardValue = s.standardValue;
        m_standardUnit = s.standardUnit;
        m_initUnit = s.initUnit;
        m_initValue = s.initValue;
        m_sensorRec = r;
        // Drops the pending edits. The value to assign has no register read for it, so a typed one
        // falls back to that of the sensor record.
        m_editRec = r;
    }
    return EndRead(failure);
}

// Works in three stages: the rule checks the edits, their numbers are converted as a trial, and
// only then are registers written. A refusal therefore leaves the sensor untouched. The command
// goes out before the parameters, and a failure there stops the parameters as well.
bool CalibrationNewPointsView::WriteRecord()
{
    const Point point = CurrentPoint();
    const Snapshot s = Take();
    const Rec& e = s.edit;
    const Rec& r = s.sensor;
    const bool commandChanged = e.command != r.command;
    std::vector<std::pair<_bstr_t, _bstr_t>> edits;
    // A typed value brings the command "32" with it: the value is what the
    // rule looks at then.
    if (e.assignValue != r.assignValue)
        edits.emplace_back(L"caliValueAssign", e.assignValue);
    if (commandChanged && e.command != L"32")
        edits.emplace_back(L"caliCommand", e.command);
    for (int n = 0; n < kParameters; ++n)
        if (e.paramValue[n] != r.paramValue[n])
            edits.emplace_back(ParamTag(n), e.paramValue[n]);
    const EditRule rule = Rule(s, point);
    std::optional<_bstr_t> refusal = rule.FirstRefusal(edits);
    if (!refusal) {
        // Every number is converted before the first write.
        for (const auto& [tag, text] : edits) {
            try {
                if (tag == L"caliCommand")
                    continue;
                const bool integer = tag == ParamTag(3) || tag == ParamTag(5);
                // An empty value to assign passes this trial; the message further down deals with
                // it once it is known whether the command needs a value.
                if (integer)
                    StrictConversions::ToUnsigned(text);
                else if (tag != L"caliValueAssign" || text.length())
                    StrictConversions::ToFiniteFloat(text);
            } catch (const std::exception&) {
                refusal = rule.RefusalText(tag, text);
                break;
            }
        }
    }
    if (refusal) {
        ReportRefusal(*refusal);
        return false;
    }

    // Zero means that no command is to be sent, for instance when only parameters were edited.
    ULONG code = 0;
    _bstr_t assigned = e.assignValue;
    if (commandChanged && e.command != L"0") {
        bool needsValue = true;
        if (point.number == 6) {
            // On point 6 the choice text is the code itself, and only the one with bit 32 carries
            // a value. On points 1 and 2 the choice is mapped: "34" to 1, "33" to 4, and a
            // standard or a typed value to 2.
            code = StrictConversions::ToUnsigned(e.command);
            needsValue = (code & 32) != 0;
        } else if (e.command == L"34") {
            code = 1;
            needsValue = false;
        } else {
            code = e.command == L"33" ? 4 : 2;
        }
        if (!needsValue) {
            // The value register is written together with the command, so a command without a
            // value sends zero, not a leftover text.
            assigned = L"0";
        } else if (assigned.length() == 0) {
            // Ends the pass with a message instead of a status text; nothing has been sent at this
            // point.
            GetCore()->ShowUserMessage(IDeviceCore::kMessageExclamation, TranslateText(L"CalibrationNewPointViewWriteRecord01"),
                                       TranslateText(L"CalibrationNewPointViewWriteRecord02"));
            return false;
        }
    }
    CBaseException failure;
    try {
        if (code != 0) {
            // A calibration command and its value are work: nothing to
            // compare.
            ModbusData data;
            data.Owner(L"caliCommand", false);
            data.PutLong(static_cast<LONG>(code));
            data.Owner(L"caliValueAssign", false);
            data.PutFloat(StrictConversions::ToFiniteFloat(assigned));
            // Code and value go out in one write, at 10314 and 10316 for point 1, so the command
            // does not arrive without its value.
            m_modbus.WriteRegisters(point.block + 2, data);
        }
        for (int n = 0; n < kParameters; ++n) {
            // Choosing a command emptied both records alike, so beside a command only parameters
            // edited after it still differ here.
            if (e.paramValue[n] == r.paramValue[n])
                continue;
            // The word and the unit go back as read.
            m_shadow.Write(m_modbus, ParameterRegister(point.block, n), 4, [&](ModbusData& d) {
                d.Owner(ParamTag(n));
                // The same split as in ReadRecord: an integer written as a float, or the reverse,
                // would be read back as a different number.
                if (n < kOwnParameters && IntegerParameter(n))
                    d.PutLong(static_cast<LONG>(StrictConversions::ToUnsigned(e.paramValue[n])));
                else
                    d.PutFloat(StrictConversions::ToFiniteFloat(e.paramValue[n]));
            });
        }
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    return ProcessModbusError(failure);
}

_bstr_t CalibrationNewPointsView::Heading(const Point& point) const
{
    if (point.number == 6)
        return T(L"03");
    if (point.number == 1)
        return T(L"01");
    return T(m_viewManager.GetSensorIdentityCopy().typeCode == L"VQY" ? L"05" : L"02");
}

// Builds the document from the last read: the standards, command flags, parameter names and mask
// all come from the snapshot. That is why ReadRecord sets the layout flag when the command flags
// change.
_bstr_t CalibrationNewPointsView::GetAppLayout()
{
    const SensorIdentity identity = m_viewManager.GetSensorIdentityCopy();
    const bool editable = identity.operatorLevel != L"U";
    const Snapshot s = Take();
    CUILayoutDescription layout;
    // The view of the point on show only: the controls of the three points
    // share their tags, so one document holds one point.
    for (ULONG bit : {identity.selectedCalibrationPoint}) {
        const Point point = PointOf(bit);
        const LONG p = point.viewId;
        layout.AddGenericView(p, 0, false, 0);
        // The view itself is already added, so points 1 and 2 on other sensors give an empty page,
        // not a missing one.
        if (point.number != 6 && !Oxygen(identity.typeCode))
            continue;
        const _bstr_t heading = Heading(point) + _bstr_t(L": ");
        const bool six = point.number == 6;
        layout.AddCaptionControl(p + 1, heading + T(L"11"));
        if (editable && !six)
            layout.AddTextControl(p + 2, L"caliSet", T(L"12"), -1, false);
        if (editable) {
            layout.AddComboBoxControl(p + (six ? 2 : 3), L"caliCommand", T(L"13"), false);
            layout.AddChoice(T(L"14"), L"0");
            if (six) {
                const struct {
                    ULONG code;
                    const wchar_t* caption;
                } kChoices[] = {{16, L"21"}, {32, L"22"}, {64, L"23"}, {128, L"24"}, {256, L"25"}};
                // The same flags and codes as in Commands. A choice offered here but unknown there
                // would be refused by the rule.
                for (const auto& c : kChoices)
                    if (s.commandFlags & c.code)
                        layout.AddChoice(T(c.caption), CConversions::from_uint(c.code));
            } else {
                layout.SetOverwriteSize(220, -1);
                layout.AddChoice(T(L"15"), L"34");
                const int k = point.number == 1 ? 1 : 0;
                if (Bit(s.standardUseMask, k))
                    layout.AddChoice(T(L"16") + _bstr_t(L" ") + s.standardName[k] + _bstr_t(L" ") + s.standardValue[k] + s.standardUnit[k], Number(k + 1));
            }
            if (!six)
                layout.AddTextControl(p + 4, L"caliValueAssign", T(L"17"), -1, false);
            else if (s.commandFlags & 64) {
                // These ids are p + 3 and p + 4, as the view id of point 6 is 4300.
                layout.AddTextControl(4303, L"caliValueInit", T(L"26"), -1, false);
                layout.AddTextControl(4304, L"caliValueAssign", T(L"27"), -1, false);
            }
        }
        layout.AddTextControl(p + 5, L"caliStatus", T(L"18"), -1, false);
        layout.SetOverwriteSize(220, -1);
        layout.AddCaptionControl(p + 9, heading + T(L"31"));
        for (int n = 0; n < kOwnParameters; ++n)
            if (Bit(s.sensor.parameterMask, n))
                layout.AddTextControl(p + 10 + n, ParamTag(n), s.sensor.paramName[n], -1, false);
        layout.AddCaptionControl(p + 39, T(L"32"));
        // Here n starts at 22, so the ids start at p + 62 and stay clear of the limits at p + 50
        // to p + 52.
        for (int n = kOwnParameters; n < kParameters; ++n)
            if (Bit(s.sensor.parameterMask, n))
                layout.AddTextControl(p + 40 + n, ParamTag(n), s.sensor.paramName[n], -1, false);
        layout.AddCaptionControl(p + 50, heading + T(L"41"));
        layout.AddTextControl(p + 51, L"caliLimitMin", T(L"42"), -1, false);
        layout.AddTextControl(p + 52, L"caliLimitMax", T(L"43"), -1, false);
    }
    return layout.GetXml();
}

// Writes the points the sensor has into the report, reading each from the sensor first. A sensor
// of another generation adds nothing.
void CalibrationNewPointsView::ExportDocumentation(FileHandler& report)
{
    const SensorIdentity identity = m_viewManager.GetSensorIdentityCopy();
    if (identity.generation != L"H")
        return;
    const bool oxygen = Oxygen(identity.typeCode);
    for (ULONG bit : {0x2u, 0x4u, 0x40u}) {
        if (identity.calibrationPointMask & bit) {
            {
                // ReadRecord takes the point from the identity, so the selection has to be in
                // place before the call. The lock is released before the register traffic starts.
                CAutoLock lock(GetCore()->GetSensorIdentityLock());
                m_sensorIdentity->selectedCalibrationPoint = bit;
            }
            ReadRecord();
            const Point point = PointOf(bit);
            const Rec r = Take().sensor;
            if (oxygen) {
                // The shared parameters have the same registers for each point, so they are
                // reported once, with point 1.
                if (point.number == 1) {
                    for (int n = kOwnParameters; n < kParameters; ++n)
                        if (Bit(r.parameterMask, n))
                            Rules::ReportLine(report, T(L"32") + _bstr_t(L": ") + r.paramName[n], r.paramValue[n], &r.paramUnit[n]);
                    report.WriteLine(L"", false);
                }
                const _bstr_t heading = Heading(point);
                const _bstr_t h = heading + _bstr_t(L": ");
                Rules::ReportLine(report, h + T(L"18"), r.statusText);
                for (int n = 0; n < kOwnParameters; ++n)
                    if (Bit(r.parameterMask, n))
                        Rules::ReportLine(report, h + r.paramName[n], r.paramValue[n], &r.paramUnit[n]);
                // Point 2 of type VQY has its limits under the heading with a 2 added, while its
                // status and parameters keep the plain heading.
                const _bstr_t limits = point.number == 2 && identity.typeCode == L"VQY" ? heading + _bstr_t(L" 2: ") : h;
                Rules::ReportLine(report, limits + T(L"42"), r.limitMin, &r.assignUnit);
                Rules::ReportLine(report, limits + T(L"43"), r.limitMax, &r.assignUnit);
            }
            report.WriteLine(L"", false);
        }
        // Sent whether or not the sensor has the point, and through Notify directly, because
        // Progress stays silent during a documentation run.
        if (bit == 0x2)
            Notify(50, L"40");
        else if (bit == 0x4)
            Notify(50, L"45");
    }
}
