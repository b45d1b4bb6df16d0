/*
 * Reads, shows, edits, writes and reports a sensor's quality values, counters and temperature
 * limits. ReadRecord fills a record of texts and stores it as both m_read and m_edit;
 * OnValueChange alters m_edit alone, so a difference between the two marks a field as edited for
 * UpdateViewData and WriteRecord. Rules turns the sensor identity into the page's conditions, and
 * Rule derives from them which tags may be edited. The blocks that can be written are read through
 * m_shadow, and WriteRecord writes them back through it. Both records are shared between threads
 * under m_lock.
 */
#include "StatusCounterView.h"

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

#include <algorithm>
#include <map>
#include <optional>

namespace {


// Record fields.
enum Field {
    // The values index the 28 texts of a record, and ReadRecord computes with them: each minimum
    // is directly followed by its maximum, and the system limits from SysOpTmin to SysCaliTmax
    // stand in register order. Moving one of these would put values into the wrong fields.
    QualityInd, PercentUnit, QualityCorr, RelativeInt, QualiPar1, QualiPar1Unit, QualiTol1, QualiTol1Unit, QualiPar2, QualiPar2Unit,
    QualiTol2, QualiTol2Unit, OpHours, HoursUnit, HAboveTMeas, HAboveTOp, TempUnit, SysOpTmin, SysOpTmax, SysMeasTmin, SysMeasTmax,
    SysCaliTmin, SysCaliTmax, CusMeasTmin, CusMeasTmax, PowerUps, WatchdogRes, HeartBeat
};

_bstr_t T(const std::wstring& number) { return TranslateText(_bstr_t((L"StatusCounterViewGetAppLayout" + number).c_str())); }

// The conditions of the page, from the identity of the connected sensor.
struct Rules {
    // The letter H has two meanings in these conditions: an operator level in h, and a sensor
    // generation in customerLimits.
    explicit Rules(const SensorIdentity& id)
    {
        const ULONG version = id.identificationNumber;
        const bool h = id.operatorLevel == _bstr_t(L"H");
        const bool classic = id.generation == _bstr_t(L"M");
        relativeIntensity = h && IsOneOf(id.typeCode, {L"YVK", L"VQY"});
        correctionLayout = relativeIntensity && classic && version >= 42;
        correctionData = h && id.typeCode == _bstr_t(L"YVK") && classic && version >= 42;
        qualityParameters = h && IsOneOf(id.typeCode, {L"QJT", L"ZUB", L"WFQ", L"JKV", L"XUJ"});
        parametersSent = !IsOneOf(id.typeCode, {L"YVK", L"VQY"});
        serviceCounters = IsOneOf(id.operatorLevel, {L"D", L"H"});
        // Type VQY has customer limits in any generation. Type YVK has them in generation H, and
        // in generation M from version 41 on: version 40 has none, version 41 does.
        customerLimits = id.typeCode == _bstr_t(L"VQY") ||
                         (id.typeCode == _bstr_t(L"YVK") && ((classic && version >= 41) || id.generation == _bstr_t(L"H")));
        levelH = h;
        mayEdit = IsOneOf(id.operatorLevel, {L"S", L"D", L"H"});
        qualityDecimals = h ? -1 : 0;
    }
    bool relativeIntensity, correctionLayout, correctionData, qualityParameters, parametersSent, serviceCounters,
        customerLimits, levelH, mayEdit;
    LONG qualityDecimals;
};

// Label numbers of the quality parameter rows by type.
std::vector<const wchar_t*> QualityLabels(const _bstr_t& type)
{
    // The number of labels is also the number of rows the page shows: four for QJT and ZUB, three
    // for the others.
    if (type == _bstr_t(L"QJT"))
        return {L"12", L"13", L"14", L"15"};
    if (type == _bstr_t(L"ZUB"))
        return {L"16", L"17", L"18", L"19"};
    if (type == _bstr_t(L"WFQ"))
        return {L"20", L"21", L"22"};
    // Serves JKV and XUJ, but also types without quality parameters. The list is therefore never
    // empty, which Rule relies on when it computes labels.size() - 1.
    return {L"23", L"24", L"25"};
}

struct QualityRow {
    const wchar_t* tag;
    Field value;
    Field unit;
    ULONG id;
    int registerOffset;
};
// The rows stand in the order of the floats in block 4864, because ReadRecord assigns them one
// after the other. The first labels.size() rows are the ones laid out.
const QualityRow kQualityRows[] = {{L"qualiPar1", QualiPar1, QualiPar1Unit, 3711, 0},
                                   {L"qualiTol1", QualiTol1, QualiTol1Unit, 3712, 2},
                                   {L"qualiPar2", QualiPar2, QualiPar2Unit, 3713, 4},
                                   {L"qualiTol2", QualiTol2, QualiTol2Unit, 3714, 6}};

// The writable blocks: each written when one of its fields changed.
struct Block {
    // A float fills two registers, or four bytes, so the position in the list gives the place in
    // the block: field 1 of block 4624, cusMeasTmax, lies at register 4626.
    int reg;
    std::vector<std::pair<const wchar_t*, Field>> fields; // tag, field; register offset 2 per field
};
// Also the list of tags that OnValueChange can store. A field that Rule opens for editing has to
// appear here, or its edit would be accepted and lost.
const Block kBlocks[] = {{4874, {{L"qualityCorr", QualityCorr}}},
                         {4864, {{L"qualiPar1", QualiPar1}, {L"qualiTol1", QualiTol1}, {L"qualiPar2", QualiPar2}, {L"qualiTol2", QualiTol2}}},
                         {4608, {{L"sysOpTmin", SysOpTmin}, {L"sysOpTmax", SysOpTmax}}},
                         {4612, {{L"sysMeasTmin", SysMeasTmin}, {L"sysMeasTmax", SysMeasTmax}}},
                         {4616, {{L"sysCaliTmin", SysCaliTmin}, {L"sysCaliTmax", SysCaliTmax}}},
                         {4624, {{L"cusMeasTmin", CusMeasTmin}, {L"cusMeasTmax", CusMeasTmax}}}};

struct Limit {
    const wchar_t* tag;
    Field field;
    ULONG id;
    // Number part of the text key; with "Tooltip" appended it names the tooltip as well.
    const wchar_t* label;
};
const Limit kSystemLimits[] = {{L"sysOpTmin", SysOpTmin, 3731, L"42"},     {L"sysOpTmax", SysOpTmax, 3732, L"43"},
                               {L"sysMeasTmin", SysMeasTmin, 3733, L"44"}, {L"sysMeasTmax", SysMeasTmax, 3734, L"45"},
                               {L"sysCaliTmin", SysCaliTmin, 3735, L"46"}, {L"sysCaliTmax", SysCaliTmax, 3736, L"47"}};
const Limit kCustomerLimits[] = {{L"cusMeasTmin", CusMeasTmin, 3743, L"48"}, {L"cusMeasTmax", CusMeasTmax, 3744, L"49"}};

// The labels of the hours above a limit carry the limit as read.
_bstr_t HoursAboveLabel(const TextList<28>& read, Field limit) { return T(L"33") + _bstr_t(L" ") + read[limit] + _bstr_t(L" ") + read[TempUnit]; }

} // namespace

StatusCounterView::StatusCounterView(ViewManager& viewManager) : AbstractView(viewManager), m_modbus(viewManager.GetCore()) {}

StatusCounterView::~StatusCounterView() = default;

StatusCounterView::Snapshot StatusCounterView::Take()
{
    // One lock covers both copies, so the read and the edited texts belong to the same moment. The
    // result is built before the lock is released, and callers then work without it.
    CAutoLock lock(m_lock);
    return {m_read, m_edit};
}

EditRule StatusCounterView::Rule(const SensorIdentity& identity) const
{
    const Rules rules(identity);
    EditRule rule;
    rule.AddField(L"qualityCorr", rules.correctionData, T(L"04"));
    // The quality parameters are read (and shown) at level "H" only, as
    // many rows as the type has labels.
    const auto labels = QualityLabels(identity.typeCode);
    // The label argument is evaluated even for a row that stays closed, hence the clamp: with
    // three labels, row 3 takes label 2 but is not enabled.
    for (std::size_t i = 0; i < 4; ++i)
        rule.AddField(kQualityRows[i].tag, rules.qualityParameters && rules.parametersSent && i < labels.size(),
                      T(labels[std::min(i, labels.size() - 1)]));
    for (const Limit& l : kSystemLimits)
        rule.AddField(l.tag, rules.levelH, T(l.label));
    // The customer's limits are read only where the sensor has them.
    for (const Limit& l : kCustomerLimits)
        rule.AddField(l.tag, rules.mayEdit && rules.customerLimits, T(l.label));
    return rule;
}

bool StatusCounterView::UpdateViewData()
{
    const SensorIdentity identity = m_viewManager.GetSensorIdentityCopy();
    const Rules rules(identity);
    const EditRule rule = Rule(identity);
    // Everything below uses this one copy, so values, units and modified marks agree even if an
    // edit arrives meanwhile.
    const Snapshot s = Take();
    const auto& r = s.read.texts;
    const auto& e = s.edit.texts;
    CViewData viewData;
    bool modified = false;
    // A value the page reads shows no unit where the read failed to give
    // it; the customer's limits of a sensor without them are never read.
    auto unitOf = [&](Field value, std::optional<Field> unit, bool read) {
        // Three cases: no unit at all, a unit that depends on its value through UnitBeside, and
        // the bare unit for a field this sensor never has read.
        return !unit ? _bstr_t(L"") : read ? UnitBeside(e[value], e[*unit]) : e[*unit];
    };
    auto readOnly = [&](const wchar_t* tag, Field value, std::optional<Field> unit, const _bstr_t& tooltip) {
        viewData.AddControlData(tag, e[value], unitOf(value, unit, true), false, false);
        // SetTooltip takes no tag, so it has to follow the AddControlData of its control directly.
        viewData.SetTooltip(tooltip);
    };
    auto editable = [&](const wchar_t* tag, Field value, std::optional<Field> unit, const _bstr_t& tooltip, bool read = true) {
        // The comparison is made for each field before it is folded into modified, since the
        // control needs its own mark even when an earlier field has already changed.
        const bool changed = e[value] != r[value];
        modified = modified || changed;
        viewData.AddControlData(tag, e[value], unitOf(value, unit, read), rule.IsEnabled(tag), changed);
        viewData.SetTooltip(tooltip);
    };
    readOnly(L"qualityInd", QualityInd, PercentUnit, T(L"02Tooltip"));
    if (rules.relativeIntensity)
        readOnly(L"relativeInt", RelativeInt, PercentUnit, T(L"03Tooltip"));
    if (rules.correctionData)
        editable(L"qualityCorr", QualityCorr, std::nullopt, T(L"04Tooltip"));
    // The four rows alternate between parameter and tolerance: i = 1 gives 2YTooltip with " 1" for
    // qualiTol1, and i = 2 gives 2XTooltip with " 2" for qualiPar2.
    if (rules.parametersSent)
        for (std::size_t i = 0; i < 4; ++i)
            editable(kQualityRows[i].tag, kQualityRows[i].value, kQualityRows[i].unit,
                     T(i % 2 ? L"2YTooltip" : L"2XTooltip") + _bstr_t(i < 2 ? L" 1" : L" 2"));
    readOnly(L"opHours", OpHours, HoursUnit, T(L"32Tooltip"));
    readOnly(L"hAboveTMeas", HAboveTMeas, HoursUnit, T(L"33ATooltip"));
    readOnly(L"hAboveTOp", HAboveTOp, HoursUnit, T(L"33BTooltip"));
    readOnly(L"powerUps", PowerUps, std::nullopt, T(L"34Tooltip"));
    readOnly(L"watchdogRes", WatchdogRes, std::nullopt, T(L"35Tooltip"));
    readOnly(L"heartBeat", HeartBeat, std::nullopt, T(L"36Tooltip"));
    // The limits are sent at every operator level; the rule only decides whether the control is
    // enabled.
    for (const Limit& l : kSystemLimits)
        editable(l.tag, l.field, TempUnit, T(std::wstring(l.label) + L"Tooltip"));
    for (const Limit& l : kCustomerLimits)
        editable(l.tag, l.field, TempUnit, T(std::wstring(l.label) + L"Tooltip"), rules.customerLimits);
    Notify(14, viewData.GetXml());
    Notify(30, modified ? L"true" : L"false");
    return true;
}

bool StatusCounterView::OnValueChange(const _bstr_t& tag, const _bstr_t& value)
{
    // Asked before the edit is judged, so that a pressed Return key moves the focus after a
    // refused edit too.
    const bool enter = ReturnPressedSinceLastLook();
    // The rule is handed over as a function that builds it from the identity current at that time.
    const bool taken = TakesEdit([&] { return Rule(m_viewManager.GetSensorIdentityCopy()); }, tag, value);
    if (taken) {
        {
            // Only m_edit changes. The lock ends before UpdateViewData, which takes its own
            // snapshot.
            CAutoLock lock(m_lock);
            for (const Block& b : kBlocks)
                for (const auto& [t, field] : b.fields)
                    if (tag == _bstr_t(t))
                        m_edit.texts[field] = value;
        }
        UpdateViewData();
    }
    if (enter)
        FocusApply();
    return taken;
}

bool StatusCounterView::ReadRecord()
{
    const SensorIdentity identity = m_viewManager.GetSensorIdentityCopy();
    const Rules rules(identity);
    // Starts from the last record, not an empty one: if a read fails midway, the fields not
    // reached keep their earlier texts.
    StatusCounterRecord record = Take().read;
    const StatusCounterRecord before = record;
    auto& f = record.texts;
    // Drops the blocks of the previous read, so that what the shadow holds afterwards comes from
    // this one.
    m_shadow.Clear();
    Progress(L"true");
    Progress(L"0");
    CBaseException failure;
    try {
        const bool classicOxygen = identity.typeCode == _bstr_t(L"YVK") && identity.generation == _bstr_t(L"M");
        // Type YVK of generation M has this value at register 5472, the others at 4872.
        f[QualityInd] = FormatDouble(m_modbus.ReadRegisters(classicOxygen ? 5472 : 4872, 2).GetFloat(), rules.qualityDecimals);
        f[PercentUnit] = L"%";
        Progress(L"20");
        if (rules.relativeIntensity)
            f[RelativeInt] = FormatDouble(m_modbus.ReadRegisters(5568, 2).GetFloat(), rules.qualityDecimals);
        // Read through the shadow because this block can be written; values that are only shown
        // are read directly.
        if (rules.correctionData)
            f[QualityCorr] = FormatDouble(m_shadow.Read(m_modbus, 4874, 2).GetFloat(), rules.qualityDecimals);
        if (rules.levelH) {
            const _bstr_t type = identity.typeCode;
            // Indexed like kQualityRows: 1 is the first tolerance, 2 the second parameter, 3 the
            // second tolerance. A row left empty has no unit.
            const wchar_t* units[4] = {L"", L"", L"", L""};
            if (type == _bstr_t(L"QJT"))
                units[1] = L"%", units[3] = L"nA";
            else if (type == _bstr_t(L"ZUB"))
                units[1] = L"%", units[3] = L"mV";
            else if (type == _bstr_t(L"WFQ"))
                units[1] = L"mV", units[2] = L"mV";
            else if (IsOneOf(type, {L"JKV", L"XUJ"}))
                units[1] = L"%", units[2] = L"1/cm";
            for (std::size_t i = 0; i < 4; ++i)
                f[kQualityRows[i].unit] = units[i];
            if (rules.parametersSent) {
                // Eight registers hold four floats, and each GetFloat moves on to the next. All
                // four are read even for a type that shows three rows.
                ModbusData block = m_shadow.Read(m_modbus, 4864, 8);
                for (const QualityRow& row : kQualityRows)
                    f[row.value] = VariantTexts::Single(block.GetFloat());
            }
        }
        Progress(L"40");
        // Only the first long of the ten registers is used; it is turned into the unit text that
        // all temperature limits share.
        f[TempUnit] = m_modbus.GetUnitText(static_cast<ULONG>(m_modbus.ReadRegisters(2410, 10).GetLong()));
        ModbusData hours = m_modbus.ReadRegisters(4676, 6);
        // The list follows the register order, in which the hours above the measuring limit come
        // before those above the operating limit; the page shows them the other way round.
        for (Field field : {OpHours, HAboveTMeas, HAboveTOp})
            f[field] = FormatDouble(hours.GetFloat(), 2);
        f[HoursUnit] = L"h";
        ModbusData counters = m_modbus.ReadRegisters(4682, 6);
        // The cast keeps large counts positive: a long of -1 is shown as 4294967295.
        for (Field field : {PowerUps, WatchdogRes, HeartBeat})
            f[field] = CConversions::from_uint(static_cast<ULONG>(counters.GetLong()));
        Progress(L"60");
        for (int reg : {4608, 4612, 4616}) {
            ModbusData limits = m_shadow.Read(m_modbus, reg, 4);
            // Two registers per field lead from the block to its minimum: 4612 gives SysOpTmin +
            // 2, which is SysMeasTmin, and 4616 gives SysOpTmin + 4, which is SysCaliTmin.
            const Field first = static_cast<Field>(SysOpTmin + (reg - 4608) / 2);
            f[first] = FormatDouble(limits.GetFloat(), 2);
            f[first + 1] = FormatDouble(limits.GetFloat(), 2);
        }
        Progress(L"80");
        if (rules.customerLimits) {
            ModbusData limits = m_shadow.Read(m_modbus, 4624, 4);
            f[CusMeasTmin] = FormatDouble(limits.GetFloat(), 2);
            f[CusMeasTmax] = FormatDouble(limits.GetFloat(), 2);
        }
        Progress(L"100");
    } catch (...) {
        // The failure is kept for EndRead. Until then the method goes on, so the progress display
        // is ended and the texts read so far are stored.
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    Progress(L"false");
    // The labels of the hours above a limit name the limits: new limits ask
    // for the layout again.
    for (Field label : {SysOpTmax, SysMeasTmax, TempUnit})
        if (f[label] != before.texts[label])
            m_viewManager.SetLayoutFlag(true);
    {
        // Both records get the same content, so edits not yet written are discarded and no field
        // counts as modified.
        CAutoLock lock(m_lock);
        m_read = record;
        m_edit = record;
    }
    return EndRead(failure);
}

bool StatusCounterView::WriteRecord()
{
    const SensorIdentity identity = m_viewManager.GetSensorIdentityCopy();
    const EditRule rule = Rule(identity);
    const Snapshot s = Take();
    // The edits are checked against the rule once more with the present identity, since the
    // operator level or the sensor may differ from when they were entered. One refused field stops
    // the whole write.
    std::vector<std::pair<_bstr_t, _bstr_t>> edits;
    for (const Block& b : kBlocks)
        for (const auto& [tag, field] : b.fields)
            if (s.edit.texts[field] != s.read.texts[field])
                edits.emplace_back(tag, s.edit.texts[field]);
    if (const auto refusal = rule.FirstRefusal(edits)) {
        ReportRefusal(*refusal);
        return false;
    }
    // Every edited text is converted before the first write.
    std::map<int, float> values; // field -> value
    for (const Block& b : kBlocks)
        for (const auto& [tag, field] : b.fields)
            if (s.edit.texts[field] != s.read.texts[field]) {
                try {
                    // A text that does not convert to a finite float ends the write here, while
                    // the sensor is still unchanged.
                    values[field] = StrictConversions::ToFiniteFloat(s.edit.texts[field]);
                } catch (const std::exception&) {
                    ReportRefusal(rule.RefusalText(tag, s.edit.texts[field]));
                    return false;
                }
            }
    CBaseException failure;
    try {
        // Blocks are written one after the other in table order. An exception ends the loop, and
        // blocks written before it stay written.
        for (const Block& b : kBlocks) {
            bool changed = false;
            for (const auto& field : b.fields)
                changed = changed || values.count(field.second);
            // A block without an edited field causes no register traffic.
            if (!changed)
                continue;
            // The callback puts in the edited fields only; a neighbour in the same block goes back
            // as the shadow holds it.
            m_shadow.Write(m_modbus, b.reg, 0, [&](ModbusData& block) {
                for (std::size_t i = 0; i < b.fields.size(); ++i) {
                    const auto found = values.find(b.fields[i].second);
                    if (found == values.end())
                        continue;
                    // The cursor counts bytes, not registers: for sysOpTmax, i = 1 gives byte 4,
                    // which is register 4610 in block 4608.
                    block.SetCursor(static_cast<LONG>(4 * i));
                    block.Owner(b.fields[i].first);
                    block.PutFloat(found->second);
                }
            });
        }
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    return ProcessModbusError(failure);
}

_bstr_t StatusCounterView::GetAppLayout()
{
    const SensorIdentity identity = m_viewManager.GetSensorIdentityCopy();
    const Rules rules(identity);
    // The texts as read are needed for the two labels that quote a limit. An edited limit shows up
    // there only after it has been written and read again.
    const auto read = Take().read.texts;
    CUILayoutDescription layout;
    auto text = [&](ULONG id, const wchar_t* tag, const _bstr_t& label) { layout.AddTextControl(id, tag, label, -1, false); };
    layout.AddGenericView(kViewId, 0, false, 0);
    layout.AddCaptionControl(3701, T(L"01"));
    text(3702, L"qualityInd", T(L"02"));
    if (rules.relativeIntensity)
        text(3703, L"relativeInt", T(L"03"));
    if (rules.correctionLayout)
        text(3704, L"qualityCorr", T(L"04"));
    if (rules.qualityParameters) {
        layout.AddCaptionControl(3710, T(L"11"));
        const auto labels = QualityLabels(identity.typeCode);
        // The loop runs over the labels, so a type with three of them gets no control for
        // qualiTol2.
        for (std::size_t i = 0; i < labels.size(); ++i)
            text(kQualityRows[i].id, kQualityRows[i].tag, T(labels[i]));
    }
    layout.AddCaptionControl(3720, T(L"31"));
    text(3721, L"opHours", T(L"32"));
    // Each label quotes the maximum its hours refer to: the operating limit here, the measuring
    // limit on the next line.
    text(3723, L"hAboveTOp", HoursAboveLabel(read, SysOpTmax));
    text(3722, L"hAboveTMeas", HoursAboveLabel(read, SysMeasTmax));
    text(3751, L"powerUps", T(L"34"));
    // The watchdog and heartbeat counters are laid out at the levels D and H only, though
    // UpdateViewData sends their values at every level.
    if (rules.serviceCounters) {
        text(3752, L"watchdogRes", T(L"35"));
        text(3753, L"heartBeat", T(L"36"));
    }
    layout.AddCaptionControl(3730, T(L"41"));
    for (const Limit& l : kSystemLimits)
        text(l.id, l.tag, T(l.label));
    if (rules.customerLimits)
        for (const Limit& l : kCustomerLimits)
            text(l.id, l.tag, T(l.label));
    return layout.GetXml();
}

void StatusCounterView::ExportDocumentation(FileHandler& report)
{
    // Reads afresh, so the report does not depend on the page having been opened. The result is
    // not checked: after a failed read the section is still written, with the texts the record
    // then holds.
    ReadRecord();
    const SensorIdentity identity = m_viewManager.GetSensorIdentityCopy();
    const Rules rules(identity);
    const auto f = Take().read.texts;
    const _bstr_t group = TranslateText(L"StatusViewGetAppLayout01") + _bstr_t(L": ");
    auto line = [&](const _bstr_t& label, Field value, std::optional<Field> unit) {
        // One line is group, label, value and, where there is one, unit. Tabs separate label,
        // value and unit, so the label itself stays in the first column.
        _bstr_t text = group + label + _bstr_t(L"\t") + f[value];
        if (unit)
            text += _bstr_t(L"\t") + f[*unit];
        report.WriteLine(text, false);
    };
    line(T(L"02"), QualityInd, PercentUnit);
    if (rules.relativeIntensity) {
        line(T(L"03"), RelativeInt, PercentUnit);
        if (rules.correctionLayout)
            line(T(L"04"), QualityCorr, std::nullopt);
    }
    // Same condition and same number of rows as in GetAppLayout, so the report lists the
    // parameters the page shows.
    if (rules.qualityParameters) {
        const auto labels = QualityLabels(identity.typeCode);
        for (std::size_t i = 0; i < labels.size(); ++i)
            line(T(labels[i]), kQualityRows[i].value, kQualityRows[i].unit);
    }
    line(T(L"32"), OpHours, HoursUnit);
    line(HoursAboveLabel(f, SysOpTmax), HAboveTOp, HoursUnit);
    line(HoursAboveLabel(f, SysMeasTmax), HAboveTMeas, HoursUnit);
    line(T(L"34"), PowerUps, std::nullopt);
    // Restricted to the levels D and H, as in the layout.
    if (rules.serviceCounters) {
        line(T(L"35"), WatchdogRes, std::nullopt);
        line(T(L"36"), HeartBeat, std::nullopt);
    }
    for (const Limit& l : kSystemLimits)
        line(T(l.label), l.field, TempUnit);
    if (rules.customerLimits)
        for (const Limit& l : kCustomerLimits)
            line(T(l.label), l.field, TempUnit);
    // An empty line closes the section.
    report.WriteLine(L"", false);
}
