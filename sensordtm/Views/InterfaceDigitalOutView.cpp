/*
 * Reads, shows, edits and writes the settings of one switching output. A read fills a sensor
 * record and an edit record with the same values; edits from the page change only the edit record,
 * and the difference between the two decides what is marked as changed, which fields are locked
 * and what an apply writes. Both records share one lock with the mode and the mode mask last read,
 * and the other methods work on copies made by Take. An apply builds the mode and switching blocks
 * on the register contents kept by the last read, so a read has to come first.
 */
#include "InterfaceDigitalOutView.h"

#include "AutoLock.h"
#include "Conversions.h"
#include "FileHandler.h"
#include "LanguageSupport.h"
#include "ModbusHelper.h"
#include "ReturnKey.h"
#include "SensorIdentity.h"
#include "StrictConversions.h"
#include "UILayoutDescription.h"
#include "ViewData.h"
#include "ViewManager.h"

#include "platform/ui/winuser.h"

#include <optional>

namespace {

using InterfacePageKit::Block;
using InterfacePageKit::Choices;
using InterfacePageKit::FloatText;
using InterfacePageKit::LongBlock;
using InterfacePageKit::UnsignedOf;

// Registers that differ per output must go through Reg(): for output 2 the mode block at 4464
// becomes 4592. 4348 and 4350 are passed as they stand, since an offset would miss the shared
// registers.
constexpr int kVariablesRegister = 4348;
constexpr int kStabilisationRegister = 4350;
constexpr int kSwitchingRegister = 4458; // unit mask, lower and upper value
constexpr int kModeRegister = 4464;      // mode, invert
constexpr int kModesRegister = 4468;
constexpr int kVariableRegister = 4470;
constexpr int kDescriptionRegister = 4472;

_bstr_t T(const wchar_t* number) { return TranslateText(_bstr_t(L"InterfaceDigitalOutViewGetAppLayout") + _bstr_t(number)); }

// Mode choices: (caption key, tag, bit of the availability mask; -1
// always offered).
struct ModeChoice {
    const wchar_t* key;
    const wchar_t* tag;
    int bit;
};
// Each tag is the register value of the mode and equals 1 shifted left by its bit: bit 3 gives 8.
// ReadRecord relies on this when it uses the mode itself as the mask, so a new entry has to keep
// the relation.
constexpr ModeChoice kModes[] = {{L"23", L"0", -1}, {L"24", L"1", 0}, {L"25", L"2", 1}, {L"26", L"4", 2}, {L"27", L"8", 3}, {L"28", L"16", 4}};

// Rule and GetAppLayout pass the mode last read, not the edited one, so choosing mode 8 on the
// page brings up no value fields before it has been applied and read back.
bool HasSwitchingValues(ULONG mode) { return mode == 4 || mode == 8 || mode == 16; }

// The layout shows the measured variable once a mode is chosen.
bool ShowsVariable(const _bstr_t& mode) { return UnsignedOf(mode).value_or(0) != 0; }

} // namespace

// The value 1 selects the base registers; the offset, the control ids, the captions and the
// report's presence bit treat every other value as output 2, so derived pages must pass 1 or 2.
InterfaceDigitalOutView::InterfaceDigitalOutView(ViewManager& viewManager, int output)
    : AbstractView(viewManager), m_output(output), m_offset(output == 1 ? 0 : 128), m_modbus(viewManager.GetCore())
{
}

InterfaceDigitalOutView::~InterfaceDigitalOutView() = default;

// Copies all four members under one lock, so that records, mode and mask belong to the same state.
// Callers then compute and notify without holding the lock.
InterfaceDigitalOutView::Snapshot InterfaceDigitalOutView::Take()
{
    CAutoLock lock(m_lock);
    return {m_sensorRec, m_editRec, m_availableModes, m_readMode};
}

// A mask of 5 (bits 0 and 2) offers the tags 0, 1 and 4; mode 0 is there whatever the mask holds.
Choices InterfaceDigitalOutView::ModeChoices(ULONG availableModes)
{
    Choices choices;
    for (const auto& mode : kModes)
        if (mode.bit < 0 || ((availableModes >> mode.bit) & 1u))
            choices.emplace_back(T(mode.key), mode.tag);
    return choices;
}

Choices InterfaceDigitalOutView::InvertChoices() { return {{T(L"15"), L"0"}, {T(L"16"), L"1"}}; }

Choices InterfaceDigitalOutView::VariableChoices(const InterfaceDigitalOutRecord& r)
{
    return InterfacePageKit::VariableChoices(std::vector<_bstr_t>(r.variableNames.begin(), r.variableNames.end()));
}

// Built anew from a snapshot for each use, so the locks follow the edits: with a changed lower
// value the mode is disabled, and typing the old text again frees it.
EditRule InterfaceDigitalOutView::Rule(const Snapshot& s) const
{
    const bool editor = InterfacePageKit::IsEditor(m_viewManager.GetSensorIdentityCopy().operatorLevel);
    const auto& e = s.edit;
    const auto& r = s.sensor;
    // The records hold display texts and are compared as texts: 1.50 typed over 1.5 counts as a
    // pending change although the number is the same.
    const bool valuesPending = e.valueMin != r.valueMin || e.valueMax != r.valueMax;
    const bool modePending = e.mode != r.mode || e.measuredVariable != r.measuredVariable;
    EditRule rule;
    rule.AddField(L"doIFStabi", editor, T(L"13"));
    rule.AddChoice(L"doIFInvert", editor, InterfacePageKit::Tags(InvertChoices()), T(L"14"));
    rule.AddChoice(L"doIFMode", editor && !valuesPending, InterfacePageKit::Tags(ModeChoices(s.availableModes)), T(L"22"));
    // A field is enabled only where the layout shows it.
    const bool values = HasSwitchingValues(s.readMode);
    // The variable depends on the edited mode, so that a change from mode 0 to mode 1 and the
    // choice of its variable can go out in one apply.
    rule.AddChoice(L"doIFMeasVar", editor && !valuesPending && ShowsVariable(e.mode), InterfacePageKit::Tags(VariableChoices(r)), T(L"29"));
    rule.AddField(L"doValMin", editor && !modePending && values, T(L"30"));
    rule.AddField(L"doValMax", editor && !modePending && values, T(L"31"));
    return rule;
}

bool InterfaceDigitalOutView::UpdateViewData()
{
    const Snapshot s = Take();
    const EditRule rule = Rule(s);
    const auto& e = s.edit;
    const auto& r = s.sensor;
    CViewData viewData;
    bool modified = false;
    using R = InterfaceDigitalOutRecord;
    auto add = [&](const wchar_t* tag, const _bstr_t R::*field, const _bstr_t& unit, const wchar_t* number) {
        // The description has no entry among the editable fields and never counts as changed. The
        // wstring makes this a comparison of characters; two plain pointers would compare
        // addresses.
        const bool changed = e.*field != r.*field && tag != std::wstring(L"doIFDescri");
        modified = modified || changed;
        viewData.AddControlData(tag, e.*field, unit, rule.IsEnabled(tag), changed);
        // SetTooltip is given no tag, so it has to stay directly behind the AddControlData of its
        // control.
        viewData.SetTooltip(T((std::wstring(number) + L"Tooltip").c_str()));
    };
    add(L"doIFDescri", &R::description, L"", L"12");
    add(L"doIFStabi", &R::stabilisation, L"", L"13");
    add(L"doIFInvert", &R::invert, L"", L"14");
    add(L"doIFMode", &R::mode, L"", L"22");
    add(L"doIFMeasVar", &R::measuredVariable, L"", L"29");
    add(L"doValMin", &R::valueMin, e.unit, L"30");
    add(L"doValMax", &R::valueMax, e.unit, L"31");
    Notify(14, viewData.GetXml());
    Notify(30, modified ? L"true" : L"false");
    return true;
}

bool InterfaceDigitalOutView::OnValueChange(const _bstr_t& tag, const _bstr_t& value)
{
    // Kept for the end of the method, because Return moves the focus to the apply even when the
    // edit itself is not taken.
    const bool enter = ReturnPressedSinceLastLook();
    const bool taken = TakesEdit([&] { return Rule(Take()); }, tag, value);
    const bool choice = tag == L"doIFInvert" || tag == L"doIFMode" || tag == L"doIFMeasVar";
    if (taken) {
        using R = InterfaceDigitalOutRecord;
        static const std::pair<const wchar_t*, _bstr_t R::*> kFields[] = {
            {L"doIFStabi", &R::stabilisation}, {L"doIFInvert", &R::invert},  {L"doIFMode", &R::mode},
            {L"doIFMeasVar", &R::measuredVariable}, {L"doValMin", &R::valueMin}, {L"doValMax", &R::valueMax}};
        {
            // The lock ends with this block, before UpdateViewData takes its own snapshot through
            // the same lock.
            CAutoLock lock(m_lock);
            for (const auto& [name, field] : kFields)
                if (tag == name)
                    m_editRec.*field = value;
        }
        UpdateViewData();
    }
    // A taken choice moves on at once; the text fields wait for Return.
    if (enter || (taken && choice))
        FocusApply();
    return taken;
}

// Works on copies and stores them in one step at the end, also after a failure: fields read before
// the failure then carry new values and the rest their previous ones. Pending edits are dropped
// either way, as both records become equal.
bool InterfaceDigitalOutView::ReadRecord()
{
    const _bstr_t level = m_viewManager.GetSensorIdentityCopy().operatorLevel;
    Snapshot s = Take();
    InterfaceDigitalOutRecord& r = s.sensor;
    ULONG modes = s.availableModes;
    ULONG mode = s.readMode;
    // Only the mode and switching blocks go through the shadow: an apply may change part of them
    // and must send the rest as it was read.
    RegisterShadow shadow;
    std::vector<_bstr_t> names(r.variableNames.begin(), r.variableNames.end());
    CBaseException failure;
    try {
        // Four registers hold two 32-bit values, the mode first and the inversion second; each
        // GetLong takes the next one, so the order of the calls is the register order.
        ModbusData data = shadow.Read(m_modbus, Reg(kModeRegister), 4);
        mode = static_cast<ULONG>(data.GetLong());
        r.mode = CConversions::from_uint(mode);
        r.invert = CConversions::from_uint(static_cast<ULONG>(data.GetLong()));
        // Below level "S" the sensor keeps the mask to itself: only the mode
        // set is offered.
        modes = InterfacePageKit::IsEditor(level) ? static_cast<ULONG>(m_modbus.ReadRegisters(Reg(kModesRegister), 2).GetLong()) : mode;
        InterfacePageKit::ReadVariableNames(m_modbus, static_cast<ULONG>(m_modbus.ReadRegisters(kVariablesRegister, 2).GetLong()), names);
        // ReadVariableNames leaves six names; stopping at the smaller size overruns neither
        // container.
        for (std::size_t i = 0; i < names.size() && i < r.variableNames.size(); ++i)
            r.variableNames[i] = names[i];
        r.description = ModbusHelper().GetSensorText(m_modbus.ReadRegisters(Reg(kDescriptionRegister), 8).GetString(16));
        r.stabilisation = CConversions::from_uint(static_cast<ULONG>(m_modbus.ReadRegisters(kStabilisationRegister, 2).GetLong()));
        r.measuredVariable = CConversions::from_uint(static_cast<ULONG>(m_modbus.ReadRegisters(Reg(kVariableRegister), 2).GetLong()));
        // Six registers: unit mask, lower value, upper value, taken in this order.
        data = shadow.Read(m_modbus, Reg(kSwitchingRegister), 6);
        const ULONG unit = static_cast<ULONG>(data.GetLong());
        r.unitMask = CConversions::from_uint(unit);
        r.unit = m_modbus.GetUnitText(unit);
        r.valueMin = FloatText(data.GetFloat());
        r.valueMax = FloatText(data.GetFloat());
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    {
        // One lock for all members, so that Take cannot pair a new mode with an old record.
        CAutoLock lock(m_lock);
        m_availableModes = modes;
        m_readMode = mode;
        m_sensorRec = r;
        m_editRec = r;
        m_shadow = shadow;
    }
    return EndRead(failure);
}

// Collects the changed fields, checks them, converts them into blocks and only then writes.
// Without edits the block list stays empty, nothing is sent and the result comes from an empty
// failure.
bool InterfaceDigitalOutView::WriteRecord()
{
    const Snapshot s = Take();
    const auto& e = s.edit;
    const auto& r = s.sensor;
    const EditRule rule = Rule(s);
    using R = InterfaceDigitalOutRecord;
    static const std::pair<const wchar_t*, _bstr_t R::*> kEditable[] = {
        {L"doIFStabi", &R::stabilisation}, {L"doIFInvert", &R::invert},  {L"doIFMode", &R::mode},
        {L"doIFMeasVar", &R::measuredVariable}, {L"doValMin", &R::valueMin}, {L"doValMax", &R::valueMax}};
    std::vector<std::pair<_bstr_t, _bstr_t>> edits;
    for (const auto& [tag, field] : kEditable)
        if (e.*field != r.*field)
            edits.emplace_back(tag, e.*field);
    if (const auto refusal = rule.FirstRefusal(edits)) {
        ReportRefusal(*refusal);
        return false;
    }
    auto changed = [&](const _bstr_t R::*field) { return e.*field != r.*field; };

    // Every edit converted before the first write.
    std::vector<Block> blocks;
    // Remembers the field being converted, so that the handler below can name it in the refusal.
    // Each conversion needs its converting call first, or the message would name the previous
    // field.
    const wchar_t* convertingTag = L"";
    _bstr_t convertingText;
    auto converting = [&](const wchar_t* tag, const _bstr_t R::*field) {
        convertingTag = tag;
        convertingText = e.*field;
    };
    try {
        // Mode and inversion share one block, so both are converted and sent even if one changed.
        // With mode 4 and the inversion set from 0 to 1 the block carries 4 and 1, and only
        // doIFInvert is named as owner.
        if (changed(&R::mode) || changed(&R::invert)) {
            converting(L"doIFMode", &R::mode);
            const ULONG mode = StrictConversions::ToUnsigned(e.mode);
            converting(L"doIFInvert", &R::invert);
            const ULONG invert = StrictConversions::ToUnsigned(e.invert);
            blocks.push_back({Reg(kModeRegister), m_shadow.Patched(Reg(kModeRegister), 0, [&](ModbusData& data) {
                                  if (changed(&R::mode))
                                      data.Owner(L"doIFMode");
                                  data.PutLong(static_cast<LONG>(mode));
                                  if (changed(&R::invert))
                                      data.Owner(L"doIFInvert");
                                  data.PutLong(static_cast<LONG>(invert));
                              })});
        }
        if (changed(&R::stabilisation)) {
            converting(L"doIFStabi", &R::stabilisation);
            blocks.push_back(LongBlock(kStabilisationRegister, StrictConversions::ToUnsigned(e.stabilisation), {L"doIFStabi"}));
        }
        // The value is a bit mask, not an index: the third variable is written as 4.
        if (changed(&R::measuredVariable)) {
            converting(L"doIFMeasVar", &R::measuredVariable);
            blocks.push_back(LongBlock(Reg(kVariableRegister), StrictConversions::ToUnsigned(e.measuredVariable), {L"doIFMeasVar"}));
        }
        if (changed(&R::valueMin) || changed(&R::valueMax)) {
            // The unit mask and a value not edited go back as read.
            std::optional<float> low, high;
            converting(L"doValMin", &R::valueMin);
            // Only an edited text is converted. The display text has at most 7 significant digits,
            // so turning an unedited one back into a float could alter the sensor's value.
            if (changed(&R::valueMin))
                low = StrictConversions::ToFiniteFloat(e.valueMin);
            converting(L"doValMax", &R::valueMax);
            if (changed(&R::valueMax))
                high = StrictConversions::ToFiniteFloat(e.valueMax);
            // The offset of 2 registers steps over the unit mask, and the first float lands on the
            // lower value.
            blocks.push_back({Reg(kSwitchingRegister),
                              m_shadow.Patched(Reg(kSwitchingRegister), 2, [&](ModbusData& data) { InterfacePageKit::PutFloats(data, {{low, L"doValMin"}, {high, L"doValMax"}}); })});
        }
    } catch (...) {
        ReportRefusal(rule.RefusalText(convertingTag, convertingText));
        return false;
    }

    CBaseException failure;
    try {
        // The order is mode, stabilisation, variable, switching values; if the variable block
        // fails, the blocks before it are already in the sensor.
        InterfacePageKit::WriteBlocks(m_modbus, blocks);
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    // Another mode needs other controls.
    if (changed(&R::mode))
        m_viewManager.SetLayoutFlag(true);
    return ProcessModbusError(failure);
}

// Both modes are taken under one lock, so a read in between cannot mix an old edit with a new
// sensor value.
AbstractView::ItemChoice InterfaceDigitalOutView::Choice()
{
    CAutoLock lock(m_lock);
    return {L"doIFMode", m_editRec.mode, m_sensorRec.mode};
}

// Control ids are the output's base plus a fixed offset, so the mode is 2411 on output 1 and 2511
// on output 2. The conditions for the variable and the switching values must match those in Rule,
// or a shown field could stay disabled.
_bstr_t InterfaceDigitalOutView::GetAppLayout()
{
    const Snapshot s = Take();
    const ULONG base = m_output == 1 ? 2400 : 2500;
    const _bstr_t caption = T(L"01") + _bstr_t(m_output == 1 ? L" 1: " : L" 2: ");
    CUILayoutDescription layout;
    auto combo = [&](ULONG offset, const wchar_t* tag, const wchar_t* label, const Choices& choices) {
        layout.AddComboBoxControl(base + offset, tag, T(label), false);
        for (const auto& [choiceCaption, choiceTag] : choices)
            layout.AddChoice(choiceCaption, choiceTag);
    };
    layout.AddGenericView(base, 0, false, 0);
    layout.AddCaptionControl(base + 1, caption + T(L"11"));
    layout.AddTextControl(base + 2, L"doIFDescri", T(L"12"), -1, false);
    layout.AddCaptionControl(base + 10, caption + T(L"21"));
    layout.AddTextControl(base + 3, L"doIFStabi", T(L"13"), -1, false);
    combo(4, L"doIFInvert", L"14", InvertChoices());
    combo(11, L"doIFMode", L"22", ModeChoices(s.availableModes));
    if (ShowsVariable(s.edit.mode))
        combo(12, L"doIFMeasVar", L"29", VariableChoices(s.sensor));
    if (HasSwitchingValues(s.readMode)) {
        layout.AddTextControl(base + 13, L"doValMin", T(L"30"), -1, false);
        layout.AddTextControl(base + 14, L"doValMax", T(L"31"), -1, false);
    }
    return layout.GetXml();
}

void InterfaceDigitalOutView::ExportDocumentation(FileHandler& report)
{
    const SensorIdentity identity = m_viewManager.GetSensorIdentityCopy();
    // Bit 31 of the interface word stands for output 1 and bit 30 for output 2; without its bit
    // the output adds nothing to the report.
    const ULONG bit = m_output == 1 ? 0x80000000u : 0x40000000u;
    if (identity.generation != L"M" || !(identity.interfaceWord & bit))
        return;
    // The report gives sensor values, not edits, and this read also discards edits pending on the
    // page.
    ReadRecord();
    const InterfaceDigitalOutRecord r = Take().sensor;
    const _bstr_t caption = T(L"01") + _bstr_t(m_output == 1 ? L" 1: " : L" 2: ");
    const _bstr_t tab = L"\t";
    auto line = [&](const wchar_t* label, const _bstr_t& rest) { report.WriteLine(caption + T(label) + tab + rest, false); };
    line(L"12", r.description);
    line(L"13", r.stabilisation);
    line(L"14", r.invert == L"0" ? T(L"15") : r.invert == L"1" ? T(L"16") : _bstr_t(L""));
    // A mode the page does not know has an empty mode text.
    _bstr_t modeText;
    for (const auto& mode : kModes)
        if (r.mode == mode.tag)
            modeText = T(mode.key);
    line(L"22", modeText);
    line(L"29", InterfacePageKit::VariableName(std::vector<_bstr_t>(r.variableNames.begin(), r.variableNames.end()), r.measuredVariable));
    // A mode text that is no number counts as 0 and leaves out both value lines.
    if (HasSwitchingValues(UnsignedOf(r.mode).value_or(0))) {
        line(L"30", r.valueMin + tab + r.unit);
        line(L"31", r.valueMax + tab + r.unit);
    }
    report.WriteLine(L"", false);
}
