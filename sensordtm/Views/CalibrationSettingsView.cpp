/*
 * Lets the user edit a sensor's drift, limit and calibration data values and send it a calibration
 * command. The table kValues ties each value to its record field and its place in a register
 * block, and reading, display, editing and writing loop over it. LabelKey decides by sensor which
 * fields the page has, Enabled decides which are open at the level, and Rule joins the two.
 * ReadRecord makes the sensor and edit records equal, edits change the latter, and WriteRecord
 * sends the differences, with the command last.
 */
#include "CalibrationSettingsView.h"

#include "AutoLock.h"
#include "BuiltInCodes.h"
#include "CalibrationPointRules.h"
#include "Conversions.h"
#include "FileHandler.h"
#include "IDeviceCore.h"
#include "LanguageSupport.h"
#include "ReturnKey.h"
#include "StrictConversions.h"
#include "UILayoutDescription.h"
#include "ValueTextConversions.h"
#include "ViewData.h"
#include "ViewManager.h"

#include "platform/ui/winuser.h"

namespace {

using Rec = CalibrationSettingsRecord;
using Member = _bstr_t Rec::*;

constexpr int kNameRegister = 2080;
constexpr int kUnitRegister = 2090;

enum class Form { Float, Three, Automatic };

// The values of the page: tag, field, unit, register block and position,
// text form, tooltip.
struct Value {
    const wchar_t* tag;
    Member field;
    Member unit; // null: the fixed unit "K/Min" or none
    int block;
    // In registers, two to a float; WriteRecord doubles it to get the cursor position.
    int offset;
    Form form;
    // Null: the value has no control, and Rule and UpdateViewData pass over it. A row without a
    // unit must have no tooltip either, as UpdateViewData uses the unit of every row that has one.
    const wchar_t* tooltip;
};

// Within a block the rows must stand in offset order without gaps, as ReadRecord takes the floats
// one after another and does not look at the offset: the four rows of block 5480 get the floats at
// 0, 2, 4 and 6.
const Value kValues[] = {
    {L"driftMC", &Rec::driftMC, &Rec::driftMCUnit, 5128, 0, Form::Float, L"12"},
    {L"driftT", &Rec::driftT, &Rec::driftTUnit, 5128, 2, Form::Float, L"13"},
    {L"limit1min", &Rec::limit1min, &Rec::limit1Unit, 5480, 0, Form::Float, L"2X"},
    {L"limit1max", &Rec::limit1max, &Rec::limit1Unit, 5480, 2, Form::Float, L"2Y"},
    {L"limit2min", &Rec::limit2min, &Rec::limit2Unit, 5480, 4, Form::Float, L"2X"},
    {L"limit2max", &Rec::limit2max, &Rec::limit2Unit, 5480, 6, Form::Float, L"2Y"},
    {L"caliData1", &Rec::caliData1, &Rec::caliData1Unit, 5488, 0, Form::Float, L"4X"},
    {L"caliData2", &Rec::caliData2, nullptr, 5488, 2, Form::Float, nullptr},
    {L"caliData3", &Rec::caliData3, &Rec::caliData3Unit, 5496, 0, Form::Float, L"4X"},
    {L"caliData4", &Rec::caliData4, nullptr, 5496, 2, Form::Float, nullptr},
    {L"caliData5", &Rec::caliData5, &Rec::caliData5Unit, 5504, 0, Form::Three, L"4X"},
    {L"caliData6", &Rec::caliData6, &Rec::caliData6Unit, 5504, 2, Form::Automatic, L"4X"},
    {L"caliData7", &Rec::caliData7, &Rec::caliData7Unit, 5512, 0, Form::Automatic, L"4X"},
    {L"caliData8", &Rec::caliData8, &Rec::caliData8Unit, 5512, 2, Form::Automatic, L"4X"},
};

// The blocks in the order they are read and written, with the size.
const struct {
    int block;
    // In registers: the four floats of block 5480 make 8. It must cover every row of kValues that
    // names the block.
    int count;
} kBlocks[] = {{5128, 4}, {5480, 8}, {5488, 4}, {5496, 4}, {5504, 4}, {5512, 4}};

_bstr_t T(const wchar_t* number) { return TranslateText(_bstr_t(L"CalibrationSettingsViewGetAppLayout") + _bstr_t(number)); }

bool Is(const _bstr_t& type, std::initializer_list<const wchar_t*> types)
{
    for (const wchar_t* t : types)
        if (type == t)
            return true;
    return false;
}

// The label key of a field for the sensor; null when the layout does not
// show it.
const wchar_t* LabelKey(const SensorIdentity& identity, const _bstr_t& tag)
{
    // A null entry hides the field from the layout and the report and, through Rule, also closes
    // it for edits, so this table is the one place that says which type has which field.
    const bool early = CalibrationSettingsView::EarlyYvk(identity);
    const _bstr_t& type = identity.typeCode;
    const struct {
        const wchar_t* tag;
        const wchar_t* early, *qjt, *zub, *wfq, *conductivity, *other;
    } kLabels[] = {
        {L"driftMC", nullptr, L"12", L"12", L"12", L"12", L"12"},
        {L"driftT", nullptr, L"13", L"13", L"13", L"13", L"13"},
        {L"limit1min", L"22", L"26", L"30", L"34", L"36", nullptr},
        {L"limit1max", L"23", L"27", L"31", L"35", L"37", nullptr},
        {L"limit2min", L"24", L"28", L"32", nullptr, L"38", nullptr},
        {L"limit2max", L"25", L"29", L"33", nullptr, L"39", nullptr},
        {L"caliData1", L"42", nullptr, nullptr, nullptr, nullptr, nullptr},
        {L"caliData3", L"43", nullptr, nullptr, nullptr, nullptr, nullptr},
        {L"caliData5", L"44", L"52", L"55", L"57", L"58", nullptr},
        {L"caliData6", L"45", L"53", L"56", nullptr, L"59", nullptr},
        {L"caliData7", L"46", nullptr, nullptr, nullptr, nullptr, nullptr},
        {L"caliData8", L"47", nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    for (const auto& l : kLabels) {
        if (tag != l.tag)
            continue;
        // A YVK sensor that is not early gets no label at all, and so no value controls.
        if (type == L"YVK")
            return early ? l.early : nullptr;
        if (type == L"QJT")
            return l.qjt;
        if (type == L"ZUB")
            return l.zub;
        if (type == L"WFQ")
            return l.wfq;
        if (Is(type, {L"JKV", L"XUJ"}))
            return l.conductivity;
        // Types without a column of their own keep just the two drift fields.
        return l.other;
    }
    return nullptr;
}

// Whether the view data enables a field at the sensor's level.
bool Enabled(const SensorIdentity& identity, const _bstr_t& tag)
{
    const _bstr_t& level = identity.operatorLevel;
    const _bstr_t& type = identity.typeCode;
    const bool sdh = Is(level, {L"S", L"D", L"H"});
    const bool dh = Is(level, {L"D", L"H"});
    // Level "S" gets at the limits only for a ZUB sensor of generation "M", and then by its
    // identification number: 14 opens limit 1, 15 opens limit 2 as well.
    const bool zubS = level == L"S" && type == L"ZUB" && identity.generation == L"M";
    if (tag == L"driftMC" || tag == L"driftT")
        return sdh;
    if (tag == L"limit1min" || tag == L"limit1max")
        return dh || (zubS && identity.identificationNumber >= 14);
    if (tag == L"limit2min" || tag == L"limit2max")
        return dh || (zubS && identity.identificationNumber >= 15);
    if (tag == L"caliData1" || tag == L"caliData3")
        return dh;
    if (tag == L"kovaComm")
        return level == L"H";
    // Among the fields with a label, this leaves caliData5 to caliData8: level "S" may edit them
    // on ZUB and WFQ, while other types need "D" or "H".
    return Is(type, {L"ZUB", L"WFQ"}) ? sdh : dh;
}

_bstr_t ValueText(ModbusData& data, Form form)
{
    // Each call consumes the next float of the block, so the calls must follow the register order.
    const float value = data.GetFloat();
    switch (form) {
    case Form::Three:
        return FormatDouble(value, 3);
    case Form::Automatic:
        return FormatDouble(value, -1);
    default:
        return CalibrationPointRules::FloatText(value);
    }
}

} // namespace

const wchar_t* const CalibrationSettingsView::kCommandA = L"CalibrationCommandA";
const wchar_t* const CalibrationSettingsView::kCommandB = L"CalibrationCommandB";

CalibrationSettingsView::CalibrationSettingsView(ViewManager& viewManager) : AbstractView(viewManager), m_modbus(viewManager.GetCore()) {}

CalibrationSettingsView::~CalibrationSettingsView() = default;

bool CalibrationSettingsView::EarlyYvk(const SensorIdentity& identity)
{
    // The level is part of the test: a sensor with number 41 is early at level "D" but not at "S",
    // where its page has no value fields.
    return identity.typeCode == L"YVK" && identity.identificationNumber <= 41 && Is(identity.operatorLevel, {L"D", L"H"});
}

SensorIdentity CalibrationSettingsView::Identity() const { return m_viewManager.GetSensorIdentityCopy(); }

CalibrationSettingsView::Snapshot CalibrationSettingsView::Take()
{
    CAutoLock lock(m_lock);
    return {m_sensorRec, m_editRec};
}

std::optional<ULONG> CalibrationSettingsView::CommandCode(wchar_t digit) const
{
    // The codes are loaded at every call, so Commands and WriteRecord each look them up for
    // themselves. Any digit but 1 selects kCommandB.
    BuiltInCodes codes;
    codes.Load(GetCore()->GetModuleFolder());
    return codes.Code(digit == L'1' ? kCommandA : kCommandB);
}

std::vector<_bstr_t> CalibrationSettingsView::Commands(const SensorIdentity& identity) const
{
    // "0" stands for no command. In the others the first character picks the code and the second
    // is the argument WriteRecord sends with it.
    std::vector<_bstr_t> commands{L"0"};
    // The lowest identification number that has the second command, with 0 for types that lack it:
    // a ZUB sensor of generation "M" gets it with number 14 but not with 13.
    const ULONG first = identity.typeCode == L"YVK" ? 41 : Is(identity.typeCode, {L"QJT", L"ZUB", L"WFQ", L"JKV", L"XUJ"}) ? 14 : 0;
    const bool second = identity.generation == L"M" && first != 0 && identity.identificationNumber >= first;
    // A command whose code the settings lack is not offered.
    if (CommandCode(L'1')) {
        commands.emplace_back(L"11");
        commands.emplace_back(L"12");
    }
    if (second && CommandCode(L'2')) {
        commands.emplace_back(L"21");
        commands.emplace_back(L"22");
    }
    return commands;
}

EditRule CalibrationSettingsView::Rule(const Snapshot&, const SensorIdentity& identity) const
{
    EditRule rule;
    for (const Value& v : kValues)
        if (v.tooltip) {
            // A field without a label is closed at every level; its tag then serves as its name in
            // the rule.
            const wchar_t* label = LabelKey(identity, v.tag);
            rule.AddField(v.tag, label && Enabled(identity, v.tag), label ? T(label) : _bstr_t(v.tag));
        }
    rule.AddChoice(L"kovaComm", Enabled(identity, L"kovaComm"), Commands(identity), T(L"62"));
    return rule;
}

bool CalibrationSettingsView::UpdateViewData()
{
    const Snapshot s = Take();
    const SensorIdentity identity = Identity();
    const EditRule rule = Rule(s, identity);
    CViewData viewData;
    bool modified = false;
    auto add = [&](const _bstr_t& tag, Member field, const _bstr_t& unit, const wchar_t* tooltip) {
        const bool changed = s.edit.*field != s.sensor.*field;
        modified = modified || changed;
        viewData.AddControlData(tag, s.edit.*field, UnitBeside(s.edit.*field, unit), rule.IsEnabled(tag), changed);
        viewData.SetTooltip(T((std::wstring(tooltip) + L"Tooltip").c_str()));
    };
    for (const Value& v : kValues)
        if (v.tooltip)
            add(v.tag, v.field, s.edit.*v.unit, v.tooltip);
    add(L"kovaComm", &Rec::kovaComm, L"", L"62");
    Notify(14, viewData.GetXml());
    Notify(30, modified ? L"true" : L"false");
    return true;
}

bool CalibrationSettingsView::OnValueChange(const _bstr_t& tag, const _bstr_t& value)
{
    const bool enter = ReturnPressedSinceLastLook();
    if (!TakesEdit([&] { return Rule(Take(), Identity()); }, tag, value)) {
        if (enter)
            FocusApply();
        return false;
    }
    {
        CAutoLock lock(m_lock);
        if (tag == L"kovaComm")
            m_editRec.kovaComm = value;
        for (const Value& v : kValues)
            if (tag == v.tag)
                m_editRec.*v.field = value;
    }
    UpdateViewData();
    // A command is complete once chosen and moves the focus at once; a value field waits for
    // Return.
    if (enter || tag == L"kovaComm")
        FocusApply();
    return true;
}

bool CalibrationSettingsView::ReadRecord()
{
    const SensorIdentity identity = Identity();
    const _bstr_t& type = identity.typeCode;
    const bool yvk = type == L"YVK";
    // The last record is the base, so units and values that this read does not set for the type,
    // or does not reach after a failure, keep what they held.
    Rec r = Take().sensor;
    CBaseException failure;
    try {
        m_shadow.Clear();
        r.measuredName = m_modbus.ReadRegisters(kNameRegister, 8).GetString(16);
        // For ZUB and WFQ the unit follows what the sensor reports; for the other types listed it
        // is fixed.
        if (Is(type, {L"ZUB", L"WFQ"}))
            r.driftMCUnit = m_modbus.GetUnitText(static_cast<ULONG>(m_modbus.ReadRegisters(kUnitRegister, 10).GetLong())) + _bstr_t(L"/Min");
        else if (Is(type, {L"YVK", L"JKV", L"XUJ", L"VQY"}))
            r.driftMCUnit = L"%/Min";
        else if (type == L"QJT")
            r.driftMCUnit = L"nA/Min";
        r.driftTUnit = L"K/Min";
        // Units by type: limit 1, limit 2, calibration data 1, 3, 5, 6, 7, 8
        // (null: left as they are).
        const struct {
            const wchar_t* type;
            const wchar_t* units[8];
        } kUnits[] = {
            {L"YVK", {L"\u00B0", L"", L"\u00B0", L"\u00B0", L"\u00B0", L"\u00B0C", L"", L"\u00B0C"}},
            {L"QJT", {L"nA", L"nA", nullptr, nullptr, L"nA", L"%/K", nullptr, nullptr}},
            {L"ZUB", {L"mV", L"mV/pH", nullptr, nullptr, L"mV", L"pH", nullptr, nullptr}},
            {L"WFQ", {L"mV", L"", nullptr, nullptr, L"mV", L"", nullptr, nullptr}},
            {L"JKV", {L"Ohm", L"1/cm", nullptr, nullptr, L"Ohm", L"A", nullptr, nullptr}},
            {L"XUJ", {L"Ohm", L"1/cm", nullptr, nullptr, L"Ohm", L"A", nullptr, nullptr}},
        };
        // Must keep the order of the unit columns in kUnits, as both are indexed by the same i.
        const Member unitFields[8] = {&Rec::limit1Unit, &Rec::limit2Unit, &Rec::caliData1Unit, &Rec::caliData3Unit,
                                      &Rec::caliData5Unit, &Rec::caliData6Unit, &Rec::caliData7Unit, &Rec::caliData8Unit};
        for (const auto& block : kBlocks) {
            // Block 5128 is read for all types but YVK, 5480 and 5504 for every type, and 5488,
            // 5496 and 5512 for YVK alone.
            const bool read = block.block == 5128 ? !yvk : (block.block == 5480 || block.block == 5504) ? true : yvk;
            if (!read)
                continue;
            ModbusData data = m_shadow.Read(m_modbus, block.block, block.count);
            for (const Value& v : kValues)
                if (v.block == block.block)
                    r.*v.field = ValueText(data, v.form);
            // Two blocks carry all the units, as they are read for every type: entries 0 and 1 are
            // set with 5480, entries 2 to 7 with 5504. The units for blocks 5488, 5496 and 5512
            // are therefore set with 5504 too.
            if (block.block == 5480 || block.block == 5504)
                for (const auto& u : kUnits)
                    if (type == u.type)
                        for (int i = 0; i < 8; ++i)
                            if (u.units[i] && (block.block == 5480) == (i < 2))
                                r.*unitFields[i] = u.units[i];
        }
        // At the one level that can choose a command, each read resets the choice to none, so a
        // command already sent no longer counts as an edit.
        if (identity.operatorLevel == L"H")
            r.kovaComm = L"0";
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    {
        CAutoLock lock(m_lock);
        // Stored after a failed read as well, with what was read up to then; both records become
        // equal, which drops edits not yet applied.
        m_sensorRec = r;
        m_editRec = r;
    }
    return EndRead(failure);
}

bool CalibrationSettingsView::WriteRecord()
{
    const Snapshot s = Take();
    // The edits are checked against the identity of this moment, as the level may have changed
    // since they were made.
    const SensorIdentity identity = Identity();
    const Rec& e = s.edit;
    const Rec& r = s.sensor;
    std::vector<std::pair<_bstr_t, _bstr_t>> edits;
    for (const Value& v : kValues)
        if (e.*v.field != r.*v.field)
            edits.emplace_back(v.tag, e.*v.field);
    if (e.kovaComm != r.kovaComm)
        edits.emplace_back(L"kovaComm", e.kovaComm);
    if (const auto refusal = CalibrationPointRules::WriteRefusal(Rule(s, identity), edits, {L"kovaComm"})) {
        ReportRefusal(*refusal);
        return false;
    }

    CBaseException failure;
    try {
        // Every value is converted before the first register is written.
        std::vector<std::pair<const Value*, float>> values;
        for (const Value& v : kValues)
            if (e.*v.field != r.*v.field)
                values.emplace_back(&v, StrictConversions::ToFiniteFloat(e.*v.field));
        std::optional<ULONG> command;
        // The length test keeps "0" from sending anything; the two-character choices are the ones
        // that carry a code and an argument.
        if (e.kovaComm != r.kovaComm && e.kovaComm.length() == 2) {
            const std::wstring choice = e.kovaComm.str();
            command = CommandCode(choice[0]);
            // The code is looked up again here and may be gone since the choice was offered;
            // throwing now stops the write before a value block has gone out.
            if (!command)
                throw std::runtime_error("The calibration command has no code in the settings");
        }
        // A block is written once with all its changed values, however many there are; a block
        // without changes is not touched.
        for (const auto& block : kBlocks) {
            bool changed = false;
            for (const auto& [v, value] : values)
                changed = changed || v->block == block.block;
            if (!changed)
                continue;
            m_shadow.Write(m_modbus, block.block, 0, [&](ModbusData& d) {
                for (const auto& [v, value] : values)
                    if (v->block == block.block) {
                        // The cursor counts bytes: limit2max at register offset 6 goes to byte 12
                        // of block 5480.
                        d.SetCursor(2 * v->offset);
                        d.Owner(v->tag);
                        d.PutFloat(value);
                    }
            });
        }
        // The command goes after the values, so an exception from a block write keeps it from
        // being sent.
        if (command) {
            // Three longs in this order: the code, 1 and the second digit of the choice. "22" thus
            // sends the code of kCommandB, then 1, then 2.
            ModbusData data;
            data.PutLong(static_cast<LONG>(*command));
            data.PutLong(1);
            data.PutLong(e.kovaComm.str()[1] - L'0');
            m_modbus.WriteRegisters(kCommandRegister, data);
        }
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    return ProcessModbusError(failure);
}

_bstr_t CalibrationSettingsView::GetAppLayout()
{
    const SensorIdentity identity = Identity();
    const Rec r = Take().sensor;
    const _bstr_t& type = identity.typeCode;
    const bool early = EarlyYvk(identity);
    const _bstr_t page = T(L"01") + _bstr_t(L": ");
    CUILayoutDescription layout;
    layout.AddGenericView(kViewId, 0, false, 0);
    if (type != L"YVK") {
        layout.AddCaptionControl(4401, page + T(L"11"));
        layout.AddTextControl(4402, L"driftMC", T(L"12") + _bstr_t(L" ") + r.measuredName, -1, false);
        layout.AddTextControl(4403, L"driftT", T(L"13"), -1, false);
    }
    if (type != L"YVK" || early)
        layout.AddCaptionControl(4410, page + T(L"21"));
    const struct {
        LONG id;
        const wchar_t* tag;
    } kControls1[] = {{4411, L"limit1min"}, {4412, L"limit1max"}, {4413, L"limit2min"}, {4414, L"limit2max"}};
    for (const auto& c : kControls1)
        if (const wchar_t* label = LabelKey(identity, c.tag))
            layout.AddTextControl(c.id, c.tag, T(label), -1, false);
    // Null for a type without calibration data fields, such as VQY, and for a YVK that is not
    // early: LabelKey leaves the group empty there, and the heading would stand alone.
    const wchar_t* section = early ? L"41" : type == L"ZUB" ? L"54" : Is(type, {L"QJT", L"WFQ", L"JKV", L"XUJ"}) ? L"51" : nullptr;
    if (section)
        layout.AddCaptionControl(4420, page + T(section));
    const struct {
        LONG id;
        const wchar_t* tag;
    } kControls2[] = {{4421, L"caliData1"}, {4423, L"caliData3"}, {4425, L"caliData5"}, {4426, L"caliData6"}, {4427, L"caliData7"}, {4428, L"caliData8"}};
    for (const auto& c : kControls2)
        if (const wchar_t* label = LabelKey(identity, c.tag))
            layout.AddTextControl(c.id, c.tag, T(label), -1, false);
    if (identity.operatorLevel == L"H") {
        layout.AddCaptionControl(4430, page + T(L"61"));
        layout.AddComboBoxControl(4431, L"kovaComm", T(L"62"), false);
        const struct {
            const wchar_t* tag;
            const wchar_t* caption;
        } kChoices[] = {{L"0", L"63"}, {L"11", L"64"}, {L"12", L"65"}, {L"21", L"66"}, {L"22", L"67"}};
        // The table above has captions for all five choices; those Commands does not return are
        // dropped, so the list matches the tags Rule accepts.
        const std::vector<_bstr_t> offered = Commands(identity);
        for (const auto& c : kChoices)
            for (const _bstr_t& tag : offered)
                if (tag == c.tag)
                    layout.AddChoice(T(c.caption), c.tag);
    }
    return layout.GetXml();
}

void CalibrationSettingsView::ExportDocumentation(FileHandler& report)
{
    const SensorIdentity identity = Identity();
    if (identity.generation != L"M")
        return;
    const _bstr_t& type = identity.typeCode;
    const bool early = EarlyYvk(identity);
    // Such a sensor has no labelled field, so there would be nothing to report but the blank line.
    if (type == L"YVK" && !early)
        return;
    // The report is made from a fresh read, which also replaces edits not yet applied.
    ReadRecord();
    const Rec r = Take().sensor;
    auto line = [&](const wchar_t* section, const _bstr_t& item, const _bstr_t& value, const _bstr_t& unit) {
        CalibrationPointRules::ReportLine(report, T(L"01") + _bstr_t(L" ") + T(section) + _bstr_t(L": ") + item, value, &unit);
    };
    auto field = [&](const wchar_t* section, const wchar_t* tag) {
        for (const Value& v : kValues)
            if (_bstr_t(tag) == v.tag)
                if (const wchar_t* label = LabelKey(identity, tag))
                    line(section, T(label), r.*v.field, r.*v.unit);
    };
    if (type != L"YVK") {
        line(L"11", T(L"12") + _bstr_t(L" ") + r.measuredName, r.driftMC, r.driftMCUnit);
        line(L"11", T(L"13"), r.driftT, r.driftTUnit);
    }
    for (const wchar_t* tag : {L"limit1min", L"limit1max", L"limit2min", L"limit2max"})
        field(L"21", tag);
    // Types without calibration data also end up with "51" here, but no line carries it: field
    // writes nothing when LabelKey has no label.
    const wchar_t* section = early ? L"41" : type == L"ZUB" ? L"54" : L"51";
    for (const wchar_t* tag : {L"caliData1", L"caliData3", L"caliData5", L"caliData6", L"caliData7", L"caliData8"})
        field(section, tag);
    report.WriteLine(L"", false);
}
