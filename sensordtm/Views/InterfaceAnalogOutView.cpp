/*
 * Reads, edits and writes the settings of one analog output; the output number, the sensor
 * generation and the mode last read decide which registers, controls and choices apply. ReadRecord
 * fills the sensor record, the edit record and a register shadow, OnValueChange alters the edit
 * record, and WriteRecord converts and sends the differences between the two records. Methods work
 * on a Snapshot taken under m_lock, so register access runs outside the lock. One EditRule built
 * from such a snapshot serves display, input and writing, which keeps the three in agreement about
 * what is editable.
 */
#include "InterfaceAnalogOutView.h"

#include "AnalogOutputUnit.h"
#include "AutoLock.h"
#include "Conversions.h"
#include "DataLogger.h"
#include "FileHandler.h"
#include "IDeviceCorePageServices.h"
#include "LanguageSupport.h"
#include "ModbusHelper.h"
#include "ReturnKey.h"
#include "StrictConversions.h"
#include "UILayoutDescription.h"
#include "ValueTextConversions.h"
#include "ViewData.h"
#include "ViewManager.h"

#include "platform/ui/winuser.h"

#include <optional>

namespace {

using InterfacePageKit::Block;
using InterfacePageKit::Choices;
using InterfacePageKit::FloatBlock;
using InterfacePageKit::FloatText;
using InterfacePageKit::LongBlock;
using InterfacePageKit::PutFloats;
using InterfacePageKit::UnsignedOf;

// Registers passed through Reg() depend on the output, because the second output has its own set
// at an offset. The mode mask, the nanoampere blocks and the trims are addressed directly.
constexpr int kModesRegister = 4322;
constexpr int kDescriptionRegister = 4352;
constexpr int kModeRegister = AnalogOutputUnit::kModeRegister;
constexpr int kVariablesRegister = 4362;
constexpr int kVariableRegister = 4364;
constexpr int kLimitsRegister = 4366;
constexpr int kCurrentsRegister = 4370;
constexpr int kUnitRegister = 4376;
constexpr int kValuesRegister = 4378;
constexpr int kFixedRegister = 4384;
constexpr int kBehaviourRegister = 4386;
constexpr int kNanoLimitsRegister = 4394;
constexpr int kNanoValuesRegister = 4398;
constexpr int kNanoFixedRegister = 4404;
constexpr int kNanoBehaviourRegister = 4406;
constexpr int kSignalsRegister = 4414;
constexpr int kTrim04Register = 4418;
constexpr int kTrim20Register = 4420;

// Behaviour word: bit 16 holds and bit 17 sets the warning value on a
// warning; bits 0 and 1 the same on an error.
constexpr ULONG kWarning1 = 0x10000, kWarning2 = 0x20000, kError1 = 0x1, kError2 = 0x2;

const wchar_t* const kDegree = L"%/\u00B0C";

_bstr_t T(const wchar_t* suffix) { return TranslateText(_bstr_t(L"InterfaceAnalogOutViewGetAppLayout") + _bstr_t(suffix)); }

bool IsNanoModeText(const _bstr_t& mode) { return mode == L"256" || mode == L"512" || mode == L"1024"; }

// Mode choices in the order the combo box lists them: (caption key, tag,
// bit of the availability mask; -1 always offered).
struct ModeChoice {
    const wchar_t* key;
    const wchar_t* tag;
    int bit;
};
// Callers use a prefix of this table, so the order matters: three entries end at mode 2, four at
// mode 4, and seven include 256, 512 and 1024. An entry inserted in the middle would shift what
// each output offers.
constexpr ModeChoice kModes[] = {{L"23", L"0", -1}, {L"24", L"1", 0},   {L"25", L"2", 1},   {L"26", L"4", 2},
                                 {L"27", L"256", 8}, {L"28", L"512", 9}, {L"29", L"1024", 10}};

// The caption of a mode among the first `known` choices.
_bstr_t ModeCaption(const _bstr_t& modeText, std::size_t known)
{
    // A text that does not parse, or a mode beyond the first known entries, gives an empty
    // caption: mode 256 with known = 4 finds nothing.
    const auto mode = UnsignedOf(modeText);
    for (std::size_t i = 0; mode && i < known; ++i)
        if (CConversions::from_uint(*mode) == _bstr_t(kModes[i].tag))
            return T(kModes[i].key);
    return L"";
}

// Code "2" has a caption only where the caller allows it; an unknown code gives an empty text and
// no error.
_bstr_t BehaviourCaption(const _bstr_t& code, bool withTwo)
{
    if (code == L"0")
        return T(L"54");
    if (code == L"1")
        return T(L"55");
    if (code == L"2" && withTwo)
        return T(L"56");
    return L"";
}

} // namespace

InterfaceAnalogOutView::InterfaceAnalogOutView(ViewManager& viewManager, int output)
    : AbstractView(viewManager), m_output(output), m_offset(output == 1 ? 0 : AnalogOutputUnit::kOutputOffset), m_modbus(viewManager.GetCore())
{
}

InterfaceAnalogOutView::~InterfaceAnalogOutView() = default;

// True selects the register set of the current modes, false the nanoampere set; block addresses,
// units and tooltips on the page follow from it.
bool InterfaceAnalogOutView::UsesCurrentSet(ULONG mode) const { return AnalogOutputUnit::UsesCurrentSet(m_output, mode); }

InterfaceAnalogOutView::Snapshot InterfaceAnalogOutView::Take()
{
    // The identity is fetched before m_lock is taken, so the page does not hold its own lock while
    // it calls the view manager. The result is a copy, which a later read or edit does not change
    // under the caller.
    const SensorIdentity identity = m_viewManager.GetSensorIdentityCopy();
    CAutoLock lock(m_lock);
    return {m_sensorRec, m_editRec, m_availableModes, m_readMode, identity};
}

_bstr_t InterfaceAnalogOutView::Separator(const SensorIdentity& identity) const
{
    // Output 2 carries its number in every generation; output 1 drops it for generation "H".
    if (m_output == 2)
        return L" 2: ";
    return identity.generation == L"H" ? L": " : L" 1: ";
}

Choices InterfaceAnalogOutView::ModeChoices(const Snapshot& s) const
{
    // Output 1 of the classic generation offers all seven modes, of the new
    // generation the first three; output 2 the four current modes.
    std::size_t known = 0;
    if (m_output == 2)
        known = 4;
    else if (s.identity.generation == L"M")
        known = 7;
    else if (s.identity.generation == L"H")
        known = 3;
    // For output 1, a generation other than "M" or "H" leaves known at 0, so the list stays empty.
    Choices choices;
    // The test for a negative bit must come first, because a shift by -1 is undefined. With mask
    // 0x3 and seven known modes the list holds modes 0, 1 and 2.
    for (std::size_t i = 0; i < known; ++i)
        if (kModes[i].bit < 0 || ((s.availableModes >> kModes[i].bit) & 1u))
            choices.emplace_back(T(kModes[i].key), kModes[i].tag);
    return choices;
}

Choices InterfaceAnalogOutView::VariableChoices(const Snapshot& s) const
{
    const std::vector<_bstr_t> names(s.sensor.variableNames.begin(), s.sensor.variableNames.end());
    const ULONG mode = s.readMode;
    // Output 1 of the new generation has a variable to choose in mode 2 and in no other.
    if (m_output == 1 && s.identity.generation == L"H")
        return mode == 2 ? InterfacePageKit::VariableChoices(names) : Choices{};
    if (mode == 0 || mode == 1)
        return {};
    // Output 2 gets the full list in whatever mode is left here, output 1 in modes 2 and 4.
    if (mode == 2 || mode == 4 || m_output == 2)
        return InterfacePageKit::VariableChoices(names);
    // The nanoampere modes follow the first variable.
    return {{names[0], L"1"}};
}

Choices InterfaceAnalogOutView::BehaviourChoices(const Snapshot& s) const
{
    Choices choices{{T(L"54"), L"0"}, {T(L"55"), L"1"}};
    const bool classicOutput1 = m_output == 1 && s.identity.generation == L"M";
    // Code "2" needs all of these conditions together; an identification number of 41 passes, 42
    // does not. Rule takes its allowed tags from this list, so a code that is not offered is
    // refused as input as well.
    if (classicOutput1 && AnalogOutputUnit::IsCurrentMode(s.readMode) && s.readMode != 0 && s.identity.typeCode == L"YVK" && s.identity.identificationNumber < 42)
        choices.emplace_back(T(L"56"), L"2");
    return choices;
}

// Trims belong to output 1, so the identity alone does not decide.
bool InterfaceAnalogOutView::ShowsTrims(const Snapshot& s) const { return m_output == 1 && InterfacePageKit::HasTrims(s.identity); }

InterfaceAnalogOutView::Shown InterfaceAnalogOutView::ShownRows(const Snapshot& s) const
{
    // The rows follow the mode last read from the sensor, not an edited one, so picking another
    // mode does not change them until it has been written and read back.
    const ULONG mode = s.readMode;
    const bool classic = s.identity.generation == L"M";
    const bool renewed = s.identity.generation == L"H";
    Shown shown;
    shown.page = m_output == 2 || classic || renewed;
    // For output 1 an unknown generation has no page, and GetAppLayout then returns a description
    // without a view.
    if (!shown.page)
        return shown;
    const bool renewedFirst = renewed && m_output == 1;
    const bool classicFirst = classic && m_output == 1;
    shown.variable = renewedFirst ? mode == 2 : (mode != 0 && mode != 1);
    // Mode 0 shows the mode and the variable only.
    if (mode == 0)
        return shown;
    // The characteristic is the pair of points at the lower and the upper current; mode 4 adds the
    // middle point between them.
    shown.characteristic = renewedFirst ? mode == 2 : (mode == 2 || mode == 4);
    shown.middle = mode == 4 && !renewedFirst;
    shown.fixed = mode == 1;
    shown.sensorCurrent = classicFirst && mode == 512;
    // This holds the mode itself and not a flag, because GetAppLayout gives modes 256 and 1024
    // different ids and labels.
    shown.sensorFixed = classicFirst && (mode == 256 || mode == 1024) ? mode : 0;
    // The trim rows appear for every editor level, while Rule opens them for input at level "H"
    // alone.
    shown.trims = renewedFirst && mode == 1 && ShowsTrims(s) && InterfacePageKit::IsEditor(s.identity.operatorLevel);
    shown.signal = true;
    // The behaviour rows: ids 30-35 for the current modes, 40-45 for the
    // others (output 1 of the classic generation only).
    if (m_output == 2)
        shown.behaviour = 30;
    else if (renewed)
        shown.behaviour = (mode == 1 || mode == 2) ? 30 : 0;
    else
        shown.behaviour = AnalogOutputUnit::IsCurrentMode(mode) ? 30 : 40;
    return shown;
}

EditRule InterfaceAnalogOutView::Rule(const Snapshot& s) const
{
    const auto& e = s.edit;
    const auto& r = s.sensor;
    // An edit is pending as long as its text differs from the text last read, so typing the old
    // text back clears it.
    auto changed = [&](const _bstr_t InterfaceAnalogOutRecord::*field) { return e.*field != r.*field; };
    using R = InterfaceAnalogOutRecord;
    const bool editable = InterfacePageKit::IsEditor(s.identity.operatorLevel);
    // Pending values lock the mode and the variable, and a pending mode or variable locks the
    // values. The mode decides which registers and units the values belong to, so mixing the two
    // in one write would send values meant for one mode under another.
    bool valuePending = false;
    for (auto field : {&R::aoVal04, &R::aoVal12, &R::aoVal20, &R::aoValFix, &R::aoOutModeW, &R::aoOutModeE, &R::aoOutWarn, &R::aoOutErr,
                       &R::aoOutT})
        valuePending = valuePending || changed(field);
    const bool modeEnabled = editable && !valuePending;
    const bool valueEnabled = editable && !changed(&R::aoIFMode) && !changed(&R::aoIFMeasVar);
    const bool trims = ShowsTrims(s);
    // A pending trim freezes the fixed value too, because the trim is tuned at the current the
    // output has now.
    const bool fixedEnabled = valueEnabled && !(trims && (changed(&R::aoTun04) || changed(&R::aoTun20)));
    // A trim is tuned while the output stands at that very current.
    const bool trimEditor = trims && s.identity.operatorLevel == L"H" && r.trimsRead && !changed(&R::aoValFix);
    // The allowed tags come from the same lists that fill the combo boxes, so the page cannot
    // offer a choice that the rule does not know.
    const std::vector<_bstr_t> behaviour = InterfacePageKit::Tags(BehaviourChoices(s));
    const Shown shown = ShownRows(s);
    const bool points = shown.characteristic || shown.sensorCurrent;
    const bool behaviourShown = valueEnabled && shown.behaviour != 0;

    EditRule rule;
    rule.AddChoice(L"aoIFMode", modeEnabled && shown.page, InterfacePageKit::Tags(ModeChoices(s)), T(L"22"));
    rule.AddChoice(L"aoIFMeasVar", modeEnabled && shown.variable, InterfacePageKit::Tags(VariableChoices(s)), T(L"30"));
    // These tags carry the points of the current modes and, in mode 512, the sensor
    // characteristic, so one rule covers both uses.
    rule.AddField(L"aoVal04", valueEnabled && points, L"aoVal04");
    rule.AddField(L"aoVal12", valueEnabled && (shown.middle || shown.sensorCurrent), L"aoVal12");
    rule.AddField(L"aoVal20", valueEnabled && points, L"aoVal20");
    rule.AddField(L"aoValFix", (m_output == 2 ? valueEnabled : fixedEnabled) && (shown.fixed || shown.sensorFixed != 0), T(L"32"));
    if (trims) {
        // The 4 mA trim opens while the fixed value reads exactly "4", the 20 mA trim at "20", and
        // each stays closed while the other is pending. With a fixed value of "12" neither can be
        // changed.
        rule.AddField(L"aoTun04", shown.trims && trimEditor && e.aoValFix == L"4" && !changed(&R::aoTun20), T(L"37") + _bstr_t(L" 4 mA"));
        rule.AddField(L"aoTun20", shown.trims && trimEditor && e.aoValFix == L"20" && !changed(&R::aoTun04), T(L"37") + _bstr_t(L" 20 mA"));
    }
    rule.AddChoice(L"aoOutModeW", behaviourShown, behaviour, T(L"52"));
    rule.AddChoice(L"aoOutModeE", behaviourShown, behaviour, T(L"53"));
    rule.AddField(L"aoOutWarn", behaviourShown, T(L"57"));
    rule.AddField(L"aoOutErr", behaviourShown, T(L"58"));
    rule.AddField(L"aoOutT", behaviourShown, T(L"59"));
    return rule;
}

bool InterfaceAnalogOutView::UpdateViewData()
{
    // Rule and values come from the same snapshot, so the enabled states match the texts sent with
    // them.
    const Snapshot s = Take();
    const EditRule rule = Rule(s);
    const auto& e = s.edit;
    const auto& r = s.sensor;
    CViewData viewData;
    bool modified = false;
    using R = InterfaceAnalogOutRecord;
    // The last argument marks fields that can be edited; the descriptive texts, limits and signals
    // pass false and so do not count as changes.
    auto add = [&](const wchar_t* tag, const _bstr_t R::*field, const _bstr_t& unit, const wchar_t* tooltip, bool counts) {
        const bool changed = counts && e.*field != r.*field;
        modified = modified || changed;
        viewData.AddControlData(tag, e.*field, UnitBeside(e.*field, unit), rule.IsEnabled(tag), changed);
        viewData.SetTooltip(T(tooltip));
    };
    add(L"aoIFDescri", &R::aoIFDescri, L"", L"12Tooltip", false);
    add(L"aoIFLimMin", &R::aoIFLimMin, e.limitUnit, L"13Tooltip", false);
    add(L"aoIFLimMax", &R::aoIFLimMax, e.limitUnit, L"14Tooltip", false);
    add(L"aoIFMode", &R::aoIFMode, L"", L"22Tooltip", true);
    add(L"aoIFMeasVar", &R::aoIFMeasVar, L"", L"30Tooltip", true);
    // The tags are the same in both register sets, but units and tooltips differ: in the
    // nanoampere set aoVal12 holds a coefficient and takes the coefficient unit.
    if (UsesCurrentSet(s.readMode)) {
        add(L"aoVal04", &R::aoVal04, e.variableUnit, L"31ATooltip", true);
        add(L"aoVal12", &R::aoVal12, e.variableUnit, L"31BTooltip", true);
        add(L"aoVal20", &R::aoVal20, e.variableUnit, L"31CTooltip", true);
    } else {
        add(L"aoVal04", &R::aoVal04, e.signalUnit, L"33Tooltip", true);
        add(L"aoVal20", &R::aoVal20, e.signalUnit, L"34Tooltip", true);
        add(L"aoVal12", &R::aoVal12, e.coefficientUnit, L"35Tooltip", true);
    }
    add(L"aoValFix", &R::aoValFix, e.signalUnit, L"32Tooltip", true);
    // The trims are sent whenever the sensor has them, even in a mode whose layout shows no row
    // for them.
    if (ShowsTrims(s)) {
        add(L"aoTun04", &R::aoTun04, e.signalUnit, L"37Tooltip", true);
        add(L"aoTun20", &R::aoTun20, e.signalUnit, L"37Tooltip", true);
    }
    add(L"aoSigSet", &R::aoSigSet, e.signalUnit, L"42Tooltip", false);
    add(L"aoSigAct", &R::aoSigAct, e.signalUnit, L"43Tooltip", false);
    add(L"aoOutModeW", &R::aoOutModeW, L"", L"52Tooltip", true);
    add(L"aoOutModeE", &R::aoOutModeE, L"", L"53Tooltip", true);
    add(L"aoOutWarn", &R::aoOutWarn, e.behaviourUnit, L"57Tooltip", true);
    add(L"aoOutErr", &R::aoOutErr, e.behaviourUnit, L"58Tooltip", true);
    add(L"aoOutT", &R::aoOutT, e.behaviourUnit, L"59Tooltip", true);
    Notify(14, viewData.GetXml());
    // Message 30 carries "true" as soon as one editable field differs from what the sensor was
    // last read with.
    Notify(30, modified ? L"true" : L"false");
    return true;
}

bool InterfaceAnalogOutView::OnValueChange(const _bstr_t& tag, const _bstr_t& value)
{
    // Asked for before the edit is judged, because the key moves the focus even when the value is
    // refused.
    const bool enter = ReturnPressedSinceLastLook();
    // The rule is built from a fresh snapshot, so it takes the edits made so far into account.
    const bool taken = TakesEdit([&] { return Rule(Take()); }, tag, value);
    const bool choice = tag == L"aoIFMode" || tag == L"aoIFMeasVar" || tag == L"aoOutModeW" || tag == L"aoOutModeE";
    if (taken) {
        using R = InterfaceAnalogOutRecord;
        static const std::pair<const wchar_t*, _bstr_t R::*> kFields[] = {
            {L"aoIFMode", &R::aoIFMode},     {L"aoIFMeasVar", &R::aoIFMeasVar}, {L"aoVal04", &R::aoVal04},
            {L"aoVal12", &R::aoVal12},       {L"aoVal20", &R::aoVal20},         {L"aoValFix", &R::aoValFix},
            {L"aoTun04", &R::aoTun04},       {L"aoTun20", &R::aoTun20},         {L"aoOutModeW", &R::aoOutModeW},
            {L"aoOutModeE", &R::aoOutModeE}, {L"aoOutWarn", &R::aoOutWarn},     {L"aoOutErr", &R::aoOutErr},
            {L"aoOutT", &R::aoOutT}};
        {
            // The lock covers just the store. UpdateViewData takes m_lock itself through Take, so
            // it runs after this block has released it.
            CAutoLock lock(m_lock);
            for (const auto& [name, field] : kFields)
                if (tag == name)
                    m_editRec.*field = value;
        }
        // One edit can lock or open other fields, so the whole page is sent again and not just the
        // changed tag.
        UpdateViewData();
    }
    // A choice is complete once it is made and moves on to Apply by itself; a typed value waits
    // for Return.
    if (enter || (taken && choice))
        FocusApply();
    return taken;
}

bool InterfaceAnalogOutView::ReadRecord()
{
    // Work starts from the last known state, so when a read fails midway the fields not reached
    // keep their former texts.
    Snapshot s = Take();
    InterfaceAnalogOutRecord& r = s.sensor;
    ULONG modes = s.availableModes;
    ULONG mode = s.readMode;
    // WriteRecord patches the value and behaviour blocks held in the shadow, so those blocks must
    // be read through it and not straight from the bus.
    RegisterShadow shadow;
    std::vector<_bstr_t> names(r.variableNames.begin(), r.variableNames.end());
    ModbusHelper helper;
    CBaseException failure;
    Progress(L"true");
    Progress(L"0");
    try {
        // Eight registers are read, but just the first long, the availability mask of the modes,
        // is used.
        modes = static_cast<ULONG>(m_modbus.ReadRegisters(kModesRegister, 8).GetLong());
        Progress(L"15");
        // The mode has to be known early, since it selects the register sets and units of the
        // blocks below.
        mode = static_cast<ULONG>(m_modbus.ReadRegisters(Reg(kModeRegister), 2).GetLong());
        r.aoIFMode = CConversions::from_uint(mode);
        const ULONG variables = static_cast<ULONG>(m_modbus.ReadRegisters(Reg(kVariablesRegister), 2).GetLong());
        Progress(L"30");
        InterfacePageKit::ReadVariableNames(m_modbus, variables, names);
        // Bounded by both sizes, so a list of another length cannot run past the fixed array.
        for (std::size_t i = 0; i < names.size() && i < r.variableNames.size(); ++i)
            r.variableNames[i] = names[i];
        Progress(L"45");
        // The currents lie in the order lower, upper, middle. Each GetFloat takes the next value
        // of the block, so the three calls must keep this order.
        ModbusData data = m_modbus.ReadRegisters(Reg(kCurrentsRegister), 6);
        r.current04 = FloatText(data.GetFloat());
        r.current20 = FloatText(data.GetFloat());
        r.current12 = FloatText(data.GetFloat());
        r.aoIFDescri = helper.GetSensorText(m_modbus.ReadRegisters(Reg(kDescriptionRegister), 8).GetString(16));
        Progress(L"60");
        // Uses the mode just read and not the one in the snapshot, which may be out of date after
        // a mode change.
        const bool current = UsesCurrentSet(mode);
        const _bstr_t unit = AnalogOutputUnit::Of(m_output, mode);
        data = m_modbus.ReadRegisters(current ? Reg(kLimitsRegister) : kNanoLimitsRegister, 4);
        r.limitUnit = unit;
        r.aoIFLimMin = FloatText(data.GetFloat());
        r.aoIFLimMax = FloatText(data.GetFloat());
        r.aoIFMeasVar = CConversions::from_uint(static_cast<ULONG>(m_modbus.ReadRegisters(Reg(kVariableRegister), 2).GetLong()));
        Progress(L"75");
        r.variableUnit = m_modbus.GetUnitText(static_cast<ULONG>(m_modbus.ReadRegisters(Reg(kUnitRegister), 2).GetLong()));
        data = shadow.Read(m_modbus, current ? Reg(kValuesRegister) : kNanoValuesRegister, 6);
        // Same order as the currents: aoVal04, aoVal20, then aoVal12. WriteRecord puts the values
        // back in this order.
        r.aoVal04 = FloatText(data.GetFloat());
        r.aoVal20 = FloatText(data.GetFloat());
        r.aoVal12 = FloatText(data.GetFloat());
        Progress(L"90");
        data = shadow.Read(m_modbus, current ? Reg(kFixedRegister) : kNanoFixedRegister, 2);
        r.signalUnit = unit;
        // aoVal12 is a coefficient in the nanoampere set alone, so the unit is left as it is
        // otherwise.
        if (!current)
            r.coefficientUnit = kDegree;
        r.aoValFix = FloatText(data.GetFloat());
        // Trims are fetched at level "H" alone. trimsRead then lets Rule open them, so trims that
        // have not been read stay locked.
        if (ShowsTrims(s) && s.identity.operatorLevel == L"H") {
            r.aoTun04 = FloatText(m_modbus.ReadRegisters(kTrim04Register, 2).GetFloat());
            r.aoTun20 = FloatText(m_modbus.ReadRegisters(kTrim20Register, 2).GetFloat());
            r.trimsRead = true;
        }
        data = m_modbus.ReadRegisters(Reg(kSignalsRegister), 4);
        // The signals are not written back, so they can take a display format of their own, unlike
        // the settings.
        r.aoSigSet = FormatDouble(data.GetFloat(), 2);
        r.aoSigAct = FormatDouble(data.GetFloat(), 2);
        Progress(L"100");
        data = shadow.Read(m_modbus, current ? Reg(kBehaviourRegister) : kNanoBehaviourRegister, 8);
        // The block starts with the behaviour word, followed by the floats for aoOutWarn, aoOutErr
        // and aoOutT.
        const ULONG word = static_cast<ULONG>(data.GetLong());
        r.behaviourUnit = unit;
        if (m_output == 1) {
            // The higher bit wins when both are set: 0x30000 gives aoOutModeW "2", while 0x10001
            // gives "1" for both codes.
            r.aoOutModeW = (word & kWarning2) ? L"2" : (word & kWarning1) ? L"1" : L"0";
            r.aoOutModeE = (word & kError2) ? L"2" : (word & kError1) ? L"1" : L"0";
        } else {
            // Output 2 knows codes "0" and "1" alone; WriteRecord leaves the two other bits as
            // they were read.
            r.aoOutModeW = (word & kWarning1) ? L"1" : L"0";
            r.aoOutModeE = (word & kError1) ? L"1" : L"0";
        }
        r.aoOutWarn = FloatText(data.GetFloat());
        r.aoOutErr = FloatText(data.GetFloat());
        r.aoOutT = FloatText(data.GetFloat());
    } catch (...) {
        // The failure is kept and not thrown on, so that the progress is closed and the records
        // are stored before EndRead gets it.
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    // Stands after the catch block so that the progress is closed after a failed read as well.
    Progress(L"false");
    {
        // All five members change under one lock, so a snapshot cannot mix the records of two
        // reads. Both records get the same texts, which drops pending edits, also when the read
        // failed.
        CAutoLock lock(m_lock);
        m_availableModes = modes;
        m_readMode = mode;
        m_sensorRec = r;
        m_editRec = r;
        m_shadow = shadow;
    }
    return EndRead(failure);
}

bool InterfaceAnalogOutView::WriteRecord()
{
    const Snapshot s = Take();
    const auto& e = s.edit;
    const auto& r = s.sensor;
    using R = InterfaceAnalogOutRecord;
    auto changed = [&](const _bstr_t R::*field) { return e.*field != r.*field; };
    // A field that can be edited must be named here as well as in Rule and OnValueChange; left out
    // of this table, its change would skip the rule check below.
    static const std::pair<const wchar_t*, _bstr_t R::*> kEditable[] = {
        {L"aoIFMode", &R::aoIFMode},   {L"aoIFMeasVar", &R::aoIFMeasVar}, {L"aoVal04", &R::aoVal04},       {L"aoVal12", &R::aoVal12},
        {L"aoVal20", &R::aoVal20},     {L"aoValFix", &R::aoValFix},       {L"aoTun04", &R::aoTun04},       {L"aoTun20", &R::aoTun20},
        {L"aoOutModeW", &R::aoOutModeW}, {L"aoOutModeE", &R::aoOutModeE}, {L"aoOutWarn", &R::aoOutWarn}, {L"aoOutErr", &R::aoOutErr},
        {L"aoOutT", &R::aoOutT}};
    std::vector<std::pair<_bstr_t, _bstr_t>> edits;
    for (const auto& [tag, field] : kEditable)
        if (changed(field))
            edits.emplace_back(tag, e.*field);
    // The edits are checked again as a set before anything is sent, because the operator level or
    // the sensor's state can have changed since they were typed.
    const EditRule rule = Rule(s);
    if (const auto refusal = rule.FirstRefusal(edits)) {
        // Nothing has been written at this point, and the edits stay in the edit record for the
        // user to correct.
        ReportRefusal(*refusal);
        return false;
    }

    // Every edit converted before the first write.
    std::vector<Block> blocks;
    // Addresses follow the mode last read. The rule does not let value edits through together with
    // a pending mode, so the values belong to this register set.
    const bool current = UsesCurrentSet(s.readMode);
    // Both converters note their field before they convert, so the catch block can name the one
    // that failed.
    const _bstr_t* converting = nullptr;
    const wchar_t* convertingTag = L"";
    auto number = [&](const wchar_t* tag, const _bstr_t R::*field) {
        converting = &(e.*field);
        convertingTag = tag;
        return StrictConversions::ToUnsigned(e.*field);
    };
    auto decimal = [&](const wchar_t* tag, const _bstr_t R::*field) {
        converting = &(e.*field);
        convertingTag = tag;
        return StrictConversions::ToFiniteFloat(e.*field);
    };
    // Filled when the mode is among the edits; after the write it decides about the new layout and
    // the trace header.
    std::optional<ULONG> newMode;
    try {
        if (changed(&R::aoIFMode)) {
            newMode = number(L"aoIFMode", &R::aoIFMode);
            blocks.push_back(LongBlock(Reg(kModeRegister), *newMode, {L"aoIFMode"}));
            // The nanoampere modes follow the first variable.
            if (m_output == 1 && IsNanoModeText(e.aoIFMode))
                blocks.push_back(LongBlock(kVariableRegister, 1));
        }
        // In a nanoampere mode output 1 is tied to variable 1, so an edited variable is not sent.
        // Changing mode 2 to 256 and the variable to 2 in one go sends mode 256 and variable 1.
        if (changed(&R::aoIFMeasVar) && (m_output == 2 || !IsNanoModeText(e.aoIFMode)))
            blocks.push_back(LongBlock(Reg(kVariableRegister), number(L"aoIFMeasVar", &R::aoIFMeasVar), {L"aoIFMeasVar"}));
        if (changed(&R::aoVal04) || changed(&R::aoVal20) || changed(&R::aoVal12)) {
            const int reg = current ? Reg(kValuesRegister) : kNanoValuesRegister;
            // A value that was not edited stays empty here, so its displayed text is not converted
            // back to a float, which could alter its last digits.
            std::optional<float> v04, v20, v12;
            if (changed(&R::aoVal04))
                v04 = decimal(L"aoVal04", &R::aoVal04);
            if (changed(&R::aoVal20))
                v20 = decimal(L"aoVal20", &R::aoVal20);
            if (changed(&R::aoVal12))
                v12 = decimal(L"aoVal12", &R::aoVal12);
            // One block carries all three values in register order, 04, 20, 12, on top of what the
            // shadow holds from the last read.
            blocks.push_back({reg, m_shadow.Patched(reg, 0, [&](ModbusData& data) { PutFloats(data, {{v04, L"aoVal04"}, {v20, L"aoVal20"}, {v12, L"aoVal12"}}); })});
        }
        // The fixed value fills its register pair alone, so it needs no patched block.
        if (changed(&R::aoValFix))
            blocks.push_back(FloatBlock(current ? Reg(kFixedRegister) : kNanoFixedRegister, decimal(L"aoValFix", &R::aoValFix), L"aoValFix"));
        // The trim registers are addressed without Reg(), so the test of the output keeps output 2
        // from writing to them.
        if (m_output == 1 && changed(&R::aoTun04))
            blocks.push_back(FloatBlock(kTrim04Register, decimal(L"aoTun04", &R::aoTun04), L"aoTun04"));
        if (m_output == 1 && changed(&R::aoTun20))
            blocks.push_back(FloatBlock(kTrim20Register, decimal(L"aoTun20", &R::aoTun20), L"aoTun20"));
        const bool behaviourCodes = changed(&R::aoOutModeW) || changed(&R::aoOutModeE);
        if (behaviourCodes || changed(&R::aoOutWarn) || changed(&R::aoOutErr) || changed(&R::aoOutT)) {
            const int reg = current ? Reg(kBehaviourRegister) : kNanoBehaviourRegister;
            std::optional<float> warn, err, t;
            if (changed(&R::aoOutWarn))
                warn = decimal(L"aoOutWarn", &R::aoOutWarn);
            if (changed(&R::aoOutErr))
                err = decimal(L"aoOutErr", &R::aoOutErr);
            if (changed(&R::aoOutT))
                t = decimal(L"aoOutT", &R::aoOutT);
            // An empty patch returns the block as read; its first long is the behaviour word to
            // start from.
            ModbusData asRead = m_shadow.Patched(reg, 0, [](ModbusData&) {});
            ULONG word = static_cast<ULONG>(asRead.GetLong());
            // When just the three numbers changed, the word goes back exactly as it was read.
            if (behaviourCodes) {
                // Only the bits this output knows change.
                const ULONG known = m_output == 1 ? (kWarning1 | kWarning2 | kError1 | kError2) : (kWarning1 | kError1);
                // Both codes are cleared and set anew even if one of them changed. On output 1,
                // word 0x20001 with aoOutModeW edited to "1" and aoOutModeE still "1" is cleared
                // to 0 and becomes 0x10001. Bits outside the mask survive.
                word &= ~known;
                word |= e.aoOutModeW == L"1" ? kWarning1 : (e.aoOutModeW == L"2" && m_output == 1) ? kWarning2 : 0;
                word |= e.aoOutModeE == L"1" ? kError1 : (e.aoOutModeE == L"2" && m_output == 1) ? kError2 : 0;
            }
            blocks.push_back({reg, m_shadow.Patched(reg, 0, [&](ModbusData& data) {
                                  // Both codes share one word, so the tags of the changed ones are
                                  // given before it is put. The word must precede the floats, as
                                  // in the sensor's block.
                                  if (changed(&R::aoOutModeW))
                                      data.Owner(L"aoOutModeW");
                                  if (changed(&R::aoOutModeE))
                                      data.Owner(L"aoOutModeE");
                                  data.PutLong(static_cast<LONG>(word));
                                  PutFloats(data, {{warn, L"aoOutWarn"}, {err, L"aoOutErr"}, {t, L"aoOutT"}});
                              })});
        }
    } catch (...) {
        // A failed conversion ends here with nothing sent. If the failure came before the first
        // conversion, converting is still null and the refusal carries an empty text.
        ReportRefusal(rule.RefusalText(convertingTag, converting ? *converting : _bstr_t(L"")));
        return false;
    }

    // From here on, blocks that were sent before a failure stay in the sensor; nothing takes them
    // back.
    CBaseException failure;
    try {
        InterfacePageKit::WriteBlocks(m_modbus, blocks);
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    // Another mode needs other controls; one in another unit, the units of
    // a running recording's columns anew.
    if (newMode) {
        // Set after a failed write too, because the mode may have reached the sensor before a
        // later block failed.
        m_viewManager.SetLayoutFlag(true);
        // Wrapping one side in std::wstring makes the comparison go by characters and not by
        // address. A change between modes of the same unit, or one made while no recording runs,
        // asks for no header.
        if (AnalogOutputUnit::Of(m_output, *newMode) != std::wstring(AnalogOutputUnit::Of(m_output, s.readMode)) &&
            GetCore()->GetDataLogger().GetTraceSettings().state == DataLogger::kRecordTrace)
            PageServicesOf(GetCore()).RequestTraceHeader();
    }
    return ProcessModbusError(failure);
}

AbstractView::ItemChoice InterfaceAnalogOutView::Choice()
{
    // The edited mode and the mode last read are taken under one lock, so they belong to the same
    // state.
    CAutoLock lock(m_lock);
    return {L"aoIFMode", m_editRec.aoIFMode, m_sensorRec.aoIFMode};
}

_bstr_t InterfaceAnalogOutView::GetAppLayout()
{
    const Snapshot s = Take();
    const auto& r = s.sensor;
    // Each control id is this base plus a fixed offset: aoIFMode has offset 6 and so is 2206 on
    // output 1 and 2306 on output 2.
    const ULONG base = m_output == 1 ? 2200 : 2300;
    const Shown shown = ShownRows(s);
    CUILayoutDescription layout;
    if (!shown.page)
        return layout.GetXml();

    const _bstr_t caption = T(L"01") + Separator(s.identity);
    auto text = [&](ULONG offset, const wchar_t* tag, const _bstr_t& label) { layout.AddTextControl(base + offset, tag, label, -1, false); };
    auto combo = [&](ULONG offset, const wchar_t* tag, const wchar_t* label, const Choices& choices) {
        layout.AddComboBoxControl(base + offset, tag, T(label), false);
        for (const auto& [choiceCaption, choiceTag] : choices)
            layout.AddChoice(choiceCaption, choiceTag);
    };
    // The number in the label comes from the sensor, not from the tag: a current04 of "4" gives
    // the caption followed by "4 mA".
    auto point = [&](const _bstr_t& current) { return T(L"31") + _bstr_t(L" ") + current + _bstr_t(L" mA"); };
    auto trim = [&](const _bstr_t& current) { return T(L"37") + _bstr_t(L" ") + current + _bstr_t(L" mA"); };

    layout.AddGenericView(base, 0, false, 0);
    layout.AddCaptionControl(base + 1, caption + T(L"11"));
    text(2, L"aoIFDescri", T(L"12"));
    text(3, L"aoIFLimMin", T(L"13"));
    text(4, L"aoIFLimMax", T(L"14"));
    layout.AddCaptionControl(base + 5, caption + T(L"21"));
    combo(6, L"aoIFMode", L"22", ModeChoices(s));
    if (shown.variable)
        combo(7, L"aoIFMeasVar", L"30", VariableChoices(s));
    if (shown.characteristic)
        text(11, L"aoVal04", point(r.current04));
    if (shown.middle)
        text(12, L"aoVal12", point(r.current12));
    if (shown.characteristic)
        text(13, L"aoVal20", point(r.current20));
    if (shown.fixed)
        text(14, L"aoValFix", T(L"32"));
    // These rows reuse the tags of the points above under other ids and labels. A tag cannot
    // appear twice, because the points need mode 2 or 4 and these rows mode 512.
    if (shown.sensorCurrent) {
        text(15, L"aoVal04", T(L"33"));
        text(16, L"aoVal20", T(L"34"));
        text(17, L"aoVal12", T(L"35"));
    }
    if (shown.sensorFixed == 256)
        text(18, L"aoValFix", T(L"32"));
    if (shown.sensorFixed == 1024)
        text(19, L"aoValFix", T(L"36"));
    if (shown.trims) {
        // These ids are higher than those of the signal block, 20 to 22, although the rows stand
        // before it; ids do not give the row order.
        text(23, L"aoTun04", trim(r.current04));
        text(24, L"aoTun20", trim(r.current20));
    }
    // Mode 0 ends here, without the signal and behaviour blocks.
    if (!shown.signal)
        return layout.GetXml();
    layout.AddCaptionControl(base + 20, caption + T(L"41"));
    text(21, L"aoSigSet", T(L"42"));
    // The row is for level "H", while UpdateViewData sends the value at every level.
    if (s.identity.operatorLevel == L"H")
        text(22, L"aoSigAct", T(L"43"));

    // The value is the id offset of the block's caption, and 0 means no block. On output 1, offset
    // 30 gives the caption 2230 and the controls 2231 to 2235.
    if (const ULONG behaviour = shown.behaviour) {
        const Choices choices = BehaviourChoices(s);
        layout.AddCaptionControl(base + behaviour, caption + T(L"51"));
        combo(behaviour + 1, L"aoOutModeW", L"52", choices);
        combo(behaviour + 2, L"aoOutModeE", L"53", choices);
        text(behaviour + 3, L"aoOutWarn", T(L"57"));
        text(behaviour + 4, L"aoOutErr", T(L"58"));
        text(behaviour + 5, L"aoOutT", T(L"59"));
    }
    return layout.GetXml();
}

void InterfaceAnalogOutView::ExportDocumentation(FileHandler& report)
{
    SensorIdentity identity = m_viewManager.GetSensorIdentityCopy();
    const bool classic = identity.generation == L"M";
    // For generation "M" bit 0 of the interface word stands for output 1 and bit 1 for output 2;
    // generation "H" has a section for output 1 whatever the word says. Without a section the
    // method returns before it reads the sensor.
    bool section = false;
    if (m_output == 1)
        section = (classic && (identity.interfaceWord & 0x1)) || identity.generation == L"H";
    else
        section = classic && (identity.interfaceWord & 0x2);
    if (!section)
        return;
    // The report shows what the sensor holds, so the read comes first and drops pending edits of
    // the page. After a failed read the section is built from the values held by then.
    ReadRecord();
    const Snapshot s = Take();
    const auto& r = s.sensor;
    const _bstr_t separator = Separator(s.identity);
    const bool first = m_output == 1 && classic; // the section " 1: "
    const bool renewed = m_output == 1 && !classic; // the section ": "
    const _bstr_t tab = L"\t";
    // This puts one tab after the label; a value with a unit brings the second tab itself, which
    // keeps the report in columns.
    auto line = [&](const _bstr_t& label, const _bstr_t& rest) { report.WriteLine(T(L"01") + separator + label + tab + rest, false); };
    auto point = [&](const _bstr_t& current) { return T(L"31") + _bstr_t(L" ") + current + _bstr_t(L"mA"); };
    auto trim = [&](const _bstr_t& current) { return T(L"37") + _bstr_t(L" ") + current + _bstr_t(L" mA"); };
    // A mode text that does not parse becomes 0xFFFFFFFF and leaves known false, so none of the
    // lines tied to a certain mode is written.
    const ULONG mode = UnsignedOf(r.aoIFMode).value_or(0xFFFFFFFFu);
    const bool known = UnsignedOf(r.aoIFMode).has_value();
    const std::vector<_bstr_t> names(r.variableNames.begin(), r.variableNames.end());

    line(T(L"12"), r.aoIFDescri);
    line(T(L"13"), r.aoIFLimMin + tab + r.limitUnit);
    line(T(L"14"), r.aoIFLimMax + tab + r.limitUnit);
    // The counts match those of ModeChoices: seven modes, three or four.
    line(T(L"22"), ModeCaption(r.aoIFMode, first ? 7 : renewed ? 3 : 4));
    line(T(L"30"), InterfacePageKit::VariableName(names, r.aoIFMeasVar));
    if (known && (mode == 2 || mode == 4))
        line(point(r.current04), r.aoVal04 + tab + r.variableUnit);
    if (known && mode == 4)
        line(point(r.current12), r.aoVal12 + tab + r.variableUnit);
    if (known && (mode == 2 || mode == 4))
        line(point(r.current20), r.aoVal20 + tab + r.variableUnit);
    if (known && mode == 1)
        line(T(L"32"), r.aoValFix + tab + r.signalUnit);
    if (first && known && mode == 512) {
        line(T(L"33"), r.aoVal04 + tab + r.signalUnit);
        line(T(L"34"), r.aoVal20 + tab + r.signalUnit);
        line(T(L"35"), r.aoVal12 + tab + r.coefficientUnit);
    }
    if (first && known && mode == 256)
        line(T(L"32"), r.aoValFix + tab + r.signalUnit);
    // The report names the fixed value of this mode by its own key.
    if (first && known && mode == 1024)
        line(T(L"06"), r.aoValFix + tab + r.signalUnit);
    // The report lists the trims in every mode, unlike the page, but at level "H" alone, where
    // ReadRecord fetches them.
    if (renewed && ShowsTrims(s) && s.identity.operatorLevel == L"H") {
        line(trim(r.current04), r.aoTun04 + tab + r.signalUnit);
        line(trim(r.current20), r.aoTun20 + tab + r.signalUnit);
    }
    line(T(L"42"), r.aoSigSet + tab + r.signalUnit);
    if (s.identity.operatorLevel == L"H")
        line(T(L"43"), r.aoSigAct + tab + r.signalUnit);
    // Code "2" has a caption on output 1 of generation "M" alone; elsewhere it would leave the
    // value empty.
    line(T(L"52"), BehaviourCaption(r.aoOutModeW, first));
    line(T(L"53"), BehaviourCaption(r.aoOutModeE, first));
    line(T(L"57"), r.aoOutWarn + tab + r.behaviourUnit);
    line(T(L"58"), r.aoOutErr + tab + r.behaviourUnit);
    line(T(L"59"), r.aoOutT + tab + r.behaviourUnit);
    // The empty line closes the section.
    report.WriteLine(L"", false);
}
