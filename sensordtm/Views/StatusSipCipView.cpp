/*
 * Reads the SIP and CIP counters, settings and correction values from the sensor's registers,
 * shows them, takes edits and writes the changed values back. ReadRecord fills m_read and m_edit
 * alike and OnValueChange alters only m_edit, so the difference between the two marks a value as
 * changed and decides what WriteRecord sends. Rules, built anew from the sensor's identity and the
 * mask last read, settles which values exist and who may edit them. Both records are copied and
 * replaced under m_lock, while the register traffic runs outside it on copies.
 */
#include "StatusSipCipView.h"

#include "AutoLock.h"
#include "Conversions.h"
#include "FileHandler.h"
#include "LanguageSupport.h"
#include "ReturnKey.h"
#include "StrictConversions.h"
#include "TextChoices.h"
#include "UILayoutDescription.h"
#include "ValueTextConversions.h"
#include "VariantTexts.h"
#include "ViewData.h"
#include "ViewManager.h"

#include "platform/ui/winuser.h"

#include <map>

namespace {


// Indexes into the texts of a record. The four values of each settings block must stay next to
// each other in register order, because ReadRecord fills them as first to first + 3.
enum Field {
    QuantitySIP, QuantityCIP, QuantityAc, TempUnit, DefSIPTmin, DefSIPTmax, DefSIPtime, DefSIPfree, DefCIPTmin, DefCIPTmax, DefCIPtime,
    DefCIPfree, TimeUnit, CIPcorrMode, CIPcorrUnitMask, CIPcorrUnit, CIPcorrVal, CIPcycleUnit, CIPcycleVal, CIPaccUnit, CIPaccVal,
    CIPavailModes
};

// The number completes the translation key: "12" looks up StatusSipCipViewGetAppLayout12, and
// "12Tooltip" the tooltip of the same value.
_bstr_t T(const std::wstring& number) { return TranslateText(_bstr_t((L"StatusSipCipViewGetAppLayout" + number).c_str())); }

// What the sensor and the operator level allow, worked out in one place so that reading, view
// data, layout, edits and export follow the same conditions. It is a passing value: build it again
// after the identity or the mask has changed.
struct Rules {
    Rules(const SensorIdentity& id, const _bstr_t& maskText)
    {
        const ULONG v = id.identificationNumber;
        const bool classic = id.generation == _bstr_t(L"M");
        const bool newGeneration = id.generation == _bstr_t(L"H");
        const _bstr_t& level = id.operatorLevel;
        const bool yvk = id.typeCode == _bstr_t(L"YVK");
        mask = ParseHex(maskText);
        mayEdit = IsOneOf(level, {L"S", L"D", L"H"});
        // The counter needs generation M and a minimum identification number that depends on the
        // type: a QJT with 14 has it, a YVK with 14 does not and needs 41.
        counter = classic && ((yvk && v >= 41) || (IsOneOf(id.typeCode, {L"QJT", L"ZUB", L"WFQ", L"JKV", L"XUJ"}) && v >= 14));
        const bool yvkLevels = yvk && (IsOneOf(level, {L"D", L"H"}) || (level == _bstr_t(L"S") && classic && v >= 41));
        const bool newOxygen = IsOneOf(id.typeCode, {L"YVK", L"VQY"}) && newGeneration;
        // correctionData decides whether the correction block is read and given view data,
        // correctionLayout whether it has controls and report lines. They can differ: a YVK of
        // generation H at level "S" with mask 0 has the data but no controls.
        correctionData = yvkLevels || (newOxygen && mayEdit);
        correctionLayout = yvkLevels || (newOxygen && mask != 0 && IsOneOf(level, {L"S", L"D"})) || level == _bstr_t(L"H");
        mode = (classic && v >= 41) || newGeneration;
        maskRead = (classic && v >= 42) || newGeneration;
        maskEdit = level == _bstr_t(L"H") && classic && v >= 42;
        // Mode 0 is offered to every sensor. Generation M at exactly 41 gets all three without
        // looking at the mask; from 42 on, mask bit 0 adds mode 1 and bit 1 adds mode 2.
        // Generation H never gets mode 2, so mask 3 gives it only 0 and 1.
        modes = {L"0"};
        if ((classic && v == 41) || (((classic && v >= 42) || newGeneration) && (mask & 1)))
            modes.push_back(L"1");
        if ((classic && v == 41) || (classic && v >= 42 && (mask & 2)))
            modes.push_back(L"2");
    }
    ULONG mask;
    bool mayEdit, counter, correctionData, correctionLayout, mode, maskRead, maskEdit;
    std::vector<_bstr_t> modes;
};

// Ties a setting's tag to its place in the record and in the registers. Rule, OnValueChange and
// WriteRecord walk this table, whereas UpdateViewData, GetAppLayout and the export name the
// settings themselves, so a new entry has to be added there as well.
struct Setting {
    const wchar_t* tag;
    Field field;
    int reg;
    int offset; // registers into the block
    const wchar_t* label; // null: no control, the tag names it
};
// The SIP and CIP settings, four singles per block.
const Setting kSettings[] = {{L"defSIPTmin", DefSIPTmin, 4988, 0, L"12"}, {L"defSIPTmax", DefSIPTmax, 4988, 2, L"13"},
                             {L"defSIPtime", DefSIPtime, 4988, 4, L"14"}, {L"defSIPfree", DefSIPfree, 4988, 6, nullptr},
                             {L"defCIPTmin", DefCIPTmin, 4996, 0, L"22"}, {L"defCIPTmax", DefCIPTmax, 4996, 2, L"23"},
                             {L"defCIPtime", DefCIPtime, 4996, 4, L"24"}, {L"defCIPfree", DefCIPfree, 4996, 6, nullptr}};

// Any text other than "0", "1" or "2", such as the empty one left by a failed read of the mode,
// gives an empty caption.
_bstr_t ModeCaption(const _bstr_t& mode)
{
    if (mode == _bstr_t(L"0"))
        return T(L"33");
    if (mode == _bstr_t(L"1"))
        return T(L"34");
    if (mode == _bstr_t(L"2"))
        return T(L"35");
    return L"";
}

// Takes the block by reference so that its cursor moves on: two calls in a row give two successive
// counters.
_bstr_t UnsignedAt(ModbusData& block) { return VariantTexts::Unsigned(static_cast<ULONG>(block.GetLong())); }
// Takes the block by value because a block straight from ReadRegisters is a temporary, which
// cannot bind to the reference UnsignedAt wants.
_bstr_t FirstUnsigned(ModbusData block) { return UnsignedAt(block); }

} // namespace

StatusSipCipView::StatusSipCipView(ViewManager& viewManager) : AbstractView(viewManager), m_modbus(viewManager.GetCore()) {}

StatusSipCipView::~StatusSipCipView() = default;

// Copies both records under one lock, so that the pair belongs together even if a read replaces
// them meanwhile. Callers go on with the copy and do not hold the lock during register traffic or
// notifications.
StatusSipCipView::Snapshot StatusSipCipView::Take()
{
    CAutoLock lock(m_lock);
    return {m_read, m_edit};
}

// The common gate for edits: UpdateViewData takes the enabled flags from it, OnValueChange decides
// with it whether an edit is taken, and WriteRecord checks all changed values against it once
// more, since identity or mask may have changed since the edit.
EditRule StatusSipCipView::Rule(const SensorIdentity& identity, const Snapshot& s) const
{
    const Rules rules(identity, s.read.texts[CIPavailModes]);
    // The correction block is enabled only where the layout shows it. The
    // fourth values of the settings have no control, but the sensor keeps
    // them with the settings: the editing levels set them by their tags.
    const bool correction = rules.correctionData && rules.correctionLayout;
    EditRule rule;
    rule.AddField(L"quantityAc", rules.mayEdit && rules.counter, T(L"04"));
    for (const Setting& setting : kSettings)
        rule.AddField(setting.tag, rules.mayEdit, setting.label ? T(setting.label) : _bstr_t(setting.tag));
    // The accepted values are the same list from which GetAppLayout fills the combo box.
    rule.AddChoice(L"CIPcorrMode", correction && rules.mode, rules.modes, T(L"32"));
    rule.AddField(L"CIPcorrVal", correction, T(L"36"));
    rule.AddField(L"CIPavailModes", correction && rules.maskEdit, T(L"39"));
    return rule;
}

// Sends the texts of the edit record, each editable one with a flag telling whether it differs
// from the read record, and then a single flag for the whole page. Only values added here count
// for that flag.
bool StatusSipCipView::UpdateViewData()
{
    const SensorIdentity identity = m_viewManager.GetSensorIdentityCopy();
    const Snapshot s = Take();
    const Rules rules(identity, s.read.texts[CIPavailModes]);
    const EditRule rule = Rule(identity, s);
    const auto& r = s.read.texts;
    const auto& e = s.edit.texts;
    CViewData viewData;
    bool modified = false;
    // A negative unit index stands for a value without a unit.
    auto unitOf = [&](Field value, int unit) { return unit < 0 ? _bstr_t(L"") : UnitBeside(e[value], e[unit]); };
    auto readOnly = [&](const wchar_t* tag, Field value, int unit, const _bstr_t& tooltip) {
        viewData.AddControlData(tag, e[value], unitOf(value, unit), false, false);
        viewData.SetTooltip(tooltip);
    };
    auto editable = [&](const wchar_t* tag, Field value, int unit, const _bstr_t& tooltip) {
        // Texts are compared, not numbers: 7.0 typed over 7.00 counts as a change and would be
        // written.
        const bool changed = e[value] != r[value];
        modified = modified || changed;
        viewData.AddControlData(tag, e[value], unitOf(value, unit), rule.IsEnabled(tag), changed);
        viewData.SetTooltip(tooltip);
    };
    readOnly(L"quantitySIP", QuantitySIP, -1, T(L"02Tooltip"));
    readOnly(L"quantityCIP", QuantityCIP, -1, T(L"03Tooltip"));
    if (rules.counter)
        editable(L"quantityAc", QuantityAc, -1, T(L"04Tooltip"));
    editable(L"defSIPTmin", DefSIPTmin, TempUnit, T(L"12Tooltip"));
    editable(L"defSIPTmax", DefSIPTmax, TempUnit, T(L"13Tooltip"));
    editable(L"defSIPtime", DefSIPtime, TimeUnit, T(L"14Tooltip"));
    editable(L"defSIPfree", DefSIPfree, -1, L"Not used");
    editable(L"defCIPTmin", DefCIPTmin, TempUnit, T(L"22Tooltip"));
    editable(L"defCIPTmax", DefCIPTmax, TempUnit, T(L"23Tooltip"));
    editable(L"defCIPtime", DefCIPtime, TimeUnit, T(L"24Tooltip"));
    editable(L"defCIPfree", DefCIPfree, -1, L"not used");
    if (rules.correctionData) {
        editable(L"CIPcorrMode", CIPcorrMode, -1, T(L"32Tooltip"));
        editable(L"CIPcorrVal", CIPcorrVal, CIPcorrUnit, T(L"36Tooltip"));
        readOnly(L"CIPcycleVal", CIPcycleVal, CIPcycleUnit, T(L"37Tooltip"));
        readOnly(L"CIPaccVal", CIPaccVal, CIPaccUnit, T(L"38Tooltip"));
        if (rules.maskEdit)
            editable(L"CIPavailModes", CIPavailModes, -1, T(L"39Tooltip"));
    }
    Notify(14, viewData.GetXml());
    Notify(30, modified ? L"true" : L"false");
    return true;
}

bool StatusSipCipView::OnValueChange(const _bstr_t& tag, const _bstr_t& value)
{
    // Asked before the edit is judged, because Return moves the focus to Apply even when the edit
    // is refused.
    const bool enter = ReturnPressedSinceLastLook();
    const bool taken = TakesEdit([&] { return Rule(m_viewManager.GetSensorIdentityCopy(), Take()); }, tag, value);
    if (taken) {
        {
            // The lock ends with this block; UpdateViewData below takes it again through Take.
            CAutoLock lock(m_lock);
            auto& e = m_edit.texts;
            if (tag == _bstr_t(L"quantityAc"))
                e[QuantityAc] = value;
            else if (tag == _bstr_t(L"CIPcorrMode"))
                e[CIPcorrMode] = value;
            else if (tag == _bstr_t(L"CIPcorrVal"))
                e[CIPcorrVal] = value;
            else if (tag == _bstr_t(L"CIPavailModes"))
                e[CIPavailModes] = value;
            for (const Setting& setting : kSettings)
                if (tag == _bstr_t(setting.tag))
                    e[setting.field] = value;
        }
        UpdateViewData();
    }
    // A newly chosen mode moves the focus to Apply without Return, as a choice from the list is
    // already complete.
    if (enter || (taken && tag == _bstr_t(L"CIPcorrMode")))
        FocusApply();
    return taken;
}

// Works on a copy of the last read record, so values not reached after a failure keep their
// earlier texts. The copy replaces both records at the end, also after a failure, and pending
// edits are lost with it.
bool StatusSipCipView::ReadRecord()
{
    const SensorIdentity identity = m_viewManager.GetSensorIdentityCopy();
    StatusSipCipRecord record = Take().read;
    auto& f = record.texts;
    // Blocks held from an earlier read are dropped first, so that a read that fails halfway does
    // not leave old ones for a later write.
    m_shadow.Clear();
    Progress(L"true");
    Progress(L"0");
    // The first failure ends the read; the second, from the mode or the mask, lets it go on and is
    // kept for the end.
    CBaseException failure;
    CBaseException correctionFailure;
    try {
        // The mask read last decides the correction block's conditions.
        const Rules rules(identity, f[CIPavailModes]);
        ModbusData counters = m_modbus.ReadRegisters(4688, 4);
        f[QuantitySIP] = UnsignedAt(counters);
        f[QuantityCIP] = UnsignedAt(counters);
        Progress(L"25");
        if (rules.counter)
            f[QuantityAc] = FirstUnsigned(m_modbus.ReadRegisters(4692, 2));
        // Ten registers are read, but only the first long is used, as the unit of the four
        // temperature limits.
        f[TempUnit] = m_modbus.GetUnitText(static_cast<ULONG>(m_modbus.ReadRegisters(2410, 10).GetLong()));
        Progress(L"50");
        for (int reg : {4988, 4996}) {
            ModbusData block = m_shadow.Read(m_modbus, reg, 8);
            const int first = reg == 4988 ? DefSIPTmin : DefCIPTmin;
            // The two limits are rounded to two decimals for display. WriteRecord converts only
            // changed texts, so the rounded text of an untouched limit is not sent.
            f[first] = FormatDouble(block.GetFloat(), 2);
            f[first + 1] = FormatDouble(block.GetFloat(), 2);
            f[first + 2] = VariantTexts::Single(block.GetFloat());
            f[first + 3] = VariantTexts::Single(block.GetFloat());
            Progress(reg == 4988 ? L"75" : L"100");
        }
        // Fixed here, not read from the sensor.
        f[TimeUnit] = L"Min";
        if (rules.correctionData) {
            // A mode or mask the sensor does not give is shown as unknown
            // (empty) rather than as a value it might not hold, and the
            // failure is reported after the rest of the block is read. A
            // mode read before the mask failed stands.
            bool modeRead = false;
            try {
                if (rules.mode) {
                    f[CIPcorrMode] = FirstUnsigned(m_modbus.ReadRegisters(5596, 2));
                    modeRead = true;
                }
                if (rules.maskRead)
                    f[CIPavailModes] = FormatHex(static_cast<ULONG>(m_modbus.ReadRegisters(5598, 2).GetLong()));
            } catch (...) {
                correctionFailure = ConvertCaughtException(ZEL_LOCATION());
                if (rules.mode && !modeRead)
                    f[CIPcorrMode] = L"";
                f[CIPavailModes] = L"";
            }
            ModbusData value = m_shadow.Read(m_modbus, 5600, 4);
            // The unit comes first in the block, in registers 5600 and 5601, and the value follows
            // in 5602 and 5603; the order of the two Get calls must match.
            const ULONG unitMask = static_cast<ULONG>(value.GetLong());
            f[CIPcorrUnitMask] = VariantTexts::Unsigned(unitMask);
            f[CIPcorrUnit] = m_modbus.GetUnitText(unitMask);
            f[CIPcorrVal] = VariantTexts::Single(value.GetFloat());
            ModbusData cycle = m_modbus.ReadRegisters(5604, 4);
            f[CIPcycleUnit] = m_modbus.GetUnitText(static_cast<ULONG>(cycle.GetLong()));
            // The count is shown without a unit when the sensor reports none.
            if (f[CIPcycleUnit] == _bstr_t(L"none"))
                f[CIPcycleUnit] = L"";
            f[CIPcycleVal] = UnsignedAt(cycle);
            ModbusData accumulated = m_modbus.ReadRegisters(5608, 4);
            f[CIPaccUnit] = m_modbus.GetUnitText(static_cast<ULONG>(accumulated.GetLong()));
            f[CIPaccVal] = VariantTexts::Single(accumulated.GetFloat());
        }
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    Progress(L"false");
    {
        // Both records change under one lock, so no snapshot can show a fresh value as an edit.
        CAutoLock lock(m_lock);
        m_read = record;
        m_edit = record;
    }
    // A failure that ended the read goes before one of the mode or mask.
    return EndRead(failure.IsError() ? failure : correctionFailure);
}

// Works in stages: collect the changed values, check them against the rule, convert them all, and
// only then write. A refused or unreadable text therefore leaves the sensor untouched. A failing
// write ends the sequence, with the blocks before it already written and those after it not.
bool StatusSipCipView::WriteRecord()
{
    const SensorIdentity identity = m_viewManager.GetSensorIdentityCopy();
    const Snapshot s = Take();
    // The rule rests on the mask as read, not as edited. If the mask read is 1 and is edited to 3,
    // mode 2 is not yet among the choices of this write.
    const EditRule rule = Rule(identity, s);
    const auto& r = s.read.texts;
    const auto& e = s.edit.texts;
    auto changed = [&](Field f) { return e[f] != r[f]; };
    std::vector<std::pair<_bstr_t, _bstr_t>> edits;
    for (const auto& [tag, field] : std::initializer_list<std::pair<const wchar_t*, Field>>{
             {L"quantityAc", QuantityAc}, {L"CIPcorrMode", CIPcorrMode}, {L"CIPavailModes", CIPavailModes}, {L"CIPcorrVal", CIPcorrVal}})
        if (changed(field))
            edits.emplace_back(tag, e[field]);
    for (const Setting& setting : kSettings)
        if (changed(setting.field))
            edits.emplace_back(setting.tag, e[setting.field]);
    if (const auto refusal = rule.FirstRefusal(edits)) {
        ReportRefusal(*refusal);
        return false;
    }
    // Every edited text is converted before the first write.
    std::map<int, ULONG> words;
    // Presence in these maps, not the value, marks a field for writing, so an edited 0 is sent
    // too.
    std::map<int, float> singles;
    for (const auto& [tag, text] : edits) {
        try {
            if (tag == _bstr_t(L"quantityAc"))
                words[QuantityAc] = StrictConversions::ToUnsigned(text);
            else if (tag == _bstr_t(L"CIPcorrMode"))
                words[CIPcorrMode] = StrictConversions::ToUnsigned(text);
            else if (tag == _bstr_t(L"CIPavailModes"))
                words[CIPavailModes] = StrictConversions::ToHexWord(text);
            else if (tag == _bstr_t(L"CIPcorrVal"))
                singles[CIPcorrVal] = StrictConversions::ToFiniteFloat(text);
            for (const Setting& setting : kSettings)
                if (tag == _bstr_t(setting.tag))
                    singles[setting.field] = StrictConversions::ToFiniteFloat(text);
        } catch (const std::exception&) {
            ReportRefusal(rule.RefusalText(tag, text));
            return false;
        }
    }
    CBaseException failure;
    try {
        auto writeWord = [&](Field field, int reg, const wchar_t* tag) {
            if (!words.count(field))
                return;
            ModbusData data;
            data.Owner(tag);
            data.PutLong(static_cast<LONG>(words[field]));
            m_modbus.WriteRegisters(reg, data);
        };
        writeWord(QuantityAc, 4692, L"quantityAc");
        // Changed settings of one block go out in a single write. With defSIPTmin and defSIPtime
        // changed, the block at 4988 is written once and the one at 4996 is skipped.
        for (int reg : {4988, 4996}) {
            bool any = false;
            for (const Setting& setting : kSettings)
                any = any || (setting.reg == reg && singles.count(setting.field));
            if (!any)
                continue;
            m_shadow.Write(m_modbus, reg, 0, [&](ModbusData& block) {
                for (const Setting& setting : kSettings)
                    if (setting.reg == reg && singles.count(setting.field)) {
                        // The cursor is twice the register offset: defSIPtime with offset 4 goes
                        // to 8, behind two singles of four bytes each.
                        block.SetCursor(2 * setting.offset);
                        block.Owner(setting.tag);
                        block.PutFloat(singles[setting.field]);
                    }
            });
        }
        writeWord(CIPcorrMode, 5596, L"CIPcorrMode");
        writeWord(CIPavailModes, 5598, L"CIPavailModes");
        // The value goes back with its unit as the sensor holds it.
        if (singles.count(CIPcorrVal))
            m_shadow.Write(m_modbus, 5600, 2, [&](ModbusData& block) {
                block.Owner(L"CIPcorrVal");
                block.PutFloat(singles[CIPcorrVal]);
            });
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    // The mode choices follow the mask.
    if (changed(CIPavailModes))
        m_viewManager.SetLayoutFlag(true);
    return ProcessModbusError(failure);
}

// The correction controls depend on the mask as read, so the layout has to be fetched again once a
// changed mask has been read back.
_bstr_t StatusSipCipView::GetAppLayout()
{
    const SensorIdentity identity = m_viewManager.GetSensorIdentityCopy();
    const Snapshot s = Take();
    const Rules rules(identity, s.read.texts[CIPavailModes]);
    CUILayoutDescription layout;
    auto text = [&](ULONG id, const wchar_t* tag, const wchar_t* label) { layout.AddTextControl(id, tag, T(label), -1, false); };
    layout.AddGenericView(kViewId, 0, false, 0);
    layout.AddCaptionControl(3810, T(L"01"));
    text(3811, L"quantitySIP", L"02");
    text(3812, L"quantityCIP", L"03");
    if (rules.counter)
        text(3813, L"quantityAc", L"04");
    layout.AddCaptionControl(3820, T(L"11"));
    text(3821, L"defSIPTmin", L"12");
    text(3822, L"defSIPTmax", L"13");
    text(3823, L"defSIPtime", L"14");
    layout.AddCaptionControl(3830, T(L"21"));
    text(3831, L"defCIPTmin", L"22");
    text(3832, L"defCIPTmax", L"23");
    text(3833, L"defCIPtime", L"24");
    if (rules.correctionLayout) {
        layout.AddCaptionControl(3840, T(L"31"));
        if (rules.mode) {
            layout.AddComboBoxControl(3841, L"CIPcorrMode", T(L"32"), false);
            // The user sees the caption, while the number is the value that the edit record holds
            // and WriteRecord converts.
            for (const _bstr_t& mode : rules.modes)
                layout.AddChoice(ModeCaption(mode), mode);
        }
        text(3842, L"CIPcorrVal", L"36");
        text(3843, L"CIPcycleVal", L"37");
        text(3844, L"CIPaccVal", L"38");
        if (rules.maskEdit)
            text(3845, L"CIPavailModes", L"39");
    }
    return layout.GetXml();
}

// Starts with a fresh read, which also replaces pending edits, and reports the read record under
// the same conditions as the layout. The fourth values of the settings have no control and no line
// here either.
void StatusSipCipView::ExportDocumentation(FileHandler& report)
{
    ReadRecord();
    const SensorIdentity identity = m_viewManager.GetSensorIdentityCopy();
    const auto f = Take().read.texts;
    const Rules rules(identity, f[CIPavailModes]);
    const _bstr_t group = TranslateText(L"StatusViewGetAppLayout01") + _bstr_t(L": ");
    // Gives group and label, a tab and the value, then another tab and the unit if there is one; a
    // unit index of -1 leaves the last part out.
    auto line = [&](const wchar_t* label, const _bstr_t& value, int unit) {
        _bstr_t text = group + T(label) + _bstr_t(L"\t") + value;
        if (unit >= 0)
            text += _bstr_t(L"\t") + f[unit];
        report.WriteLine(text, false);
    };
    line(L"02", f[QuantitySIP], -1);
    line(L"03", f[QuantityCIP], -1);
    if (rules.counter)
        line(L"04", f[QuantityAc], -1);
    line(L"12", f[DefSIPTmin], TempUnit);
    line(L"13", f[DefSIPTmax], TempUnit);
    line(L"14", f[DefSIPtime], TimeUnit);
    line(L"22", f[DefCIPTmin], TempUnit);
    line(L"23", f[DefCIPTmax], TempUnit);
    line(L"24", f[DefCIPtime], TimeUnit);
    if (rules.correctionLayout) {
        // The report names the mode by its caption, not by the number in the record.
        if (rules.mode)
            line(L"32", ModeCaption(f[CIPcorrMode]), -1);
        line(L"36", f[CIPcorrVal], CIPcorrUnit);
        line(L"37", f[CIPcycleVal], CIPcycleUnit);
        line(L"38", f[CIPaccVal], CIPaccUnit);
        if (rules.maskEdit)
            line(L"39", f[CIPavailModes], -1);
    }
    report.WriteLine(L"", false);
}
