/*
 * Reads the sensor's measurement parameters over Modbus, shows their unit, value and limits as
 * text, and writes back edited units and values. ReadRecord fills a sensor record and an equal
 * edit record, and keeps the raw unit and value registers in a shadow. OnValueChange alters the
 * edit record, and a difference between the two texts marks a field as modified. WriteRecord
 * converts those differences into patches of the shadow and writes them. The presence mask decides
 * which parameters take part throughout; records and masks are shared under the record lock and
 * used through snapshots.
 */
#include "MeasurementParameterView.h"

#include "AutoLock.h"
#include "Conversions.h"
#include "FileHandler.h"
#include "LanguageSupport.h"
#include "ModbusHelper.h"
#include "ReturnKey.h"
#include "SensorIdentity.h"
#include "StrictConversions.h"
#include "UILayoutDescription.h"
#include "ValueTextConversions.h"
#include "ViewData.h"
#include "ViewManager.h"

#include "platform/com/variant.h"
#include "platform/ui/winuser.h"

#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kCount = MeasurementParameterView::kParameters;

using Field = MeasurementParameterRecord::Field;

_bstr_t T(const wchar_t* number) { return TranslateText(_bstr_t(L"MeasurementParameterViewGetAppLayout") + _bstr_t(number)); }

// Parameters count from 1, so parameter n is bit n - 1: a mask of 5 means parameters 1 and 3. An n
// of 0 would shift by a negative count.
bool Present(ULONG mask, int n) { return (mask >> (n - 1)) & 1u; }

// First register of parameter n's slot; unit, value and limits follow
// from +10.
int Slot(int n) { return 3072 + 32 * n; }
// Parameter 1 has its slot at 3104 and this block at 3114. The name takes the first 8 registers of
// a slot and the allowed units the next 2; from here follow unit, value, minimum and maximum, 2
// registers each.
int UnitBlock(int n) { return Slot(n) + 10; }

bool IsType(const SensorIdentity& identity, std::initializer_list<const wchar_t*> codes)
{
    for (const wchar_t* code : codes)
        if (identity.typeCode == code)
            return true;
    return false;
}

// Parameters 1 to 8 are floats, 16 a hexadecimal word, the others unsigned.
bool IsFloat(int n) { return n <= 8; }
bool IsHex(int n) { return n == 16; }

// Parameters whose raw value above 99 means "automatic, value - 100".
bool HasOffset(const SensorIdentity& identity, int n)
{
    // Parameter 9 belongs here on every type, but ReadRecord takes off the 100 only for YVK and
    // VQY.
    return n == 9 || (n == 10 && IsType(identity, {L"YVK", L"VQY"})) || (n == 12 && IsType(identity, {L"VQY"}));
}

// The fixed unit of a parameter that has one; null when the sensor's unit
// counts.
const wchar_t* FixedUnit(const SensorIdentity& identity, int n)
{
    // The type matters for 10 and 12; parameter 13 is in seconds on every sensor.
    if (n == 10 && IsType(identity, {L"XUJ"}))
        return L"%";
    if ((n == 12 && IsType(identity, {L"VQY"})) || n == 13)
        return L"s";
    return nullptr;
}

const wchar_t* ValueTooltip(const SensorIdentity& identity, int n)
{
    // The result is the ending of a text name, which the caller completes through T.
    const bool yvkVqy = IsType(identity, {L"YVK", L"VQY"});
    const bool xuj = IsType(identity, {L"XUJ"});
    switch (n) {
    case 9:
        return yvkVqy ? L"03ATooltip" : L"03BTooltip";
    case 10:
        return yvkVqy ? L"03ATooltip" : xuj ? L"03CTooltip" : L"03DTooltip";
    case 12:
        return yvkVqy ? L"03DTooltip" : L"03BTooltip";
    case 13:
        return L"03ETooltip";
    default:
        return L"03DTooltip";
    }
}

// Meant for unit, value and the two limits; any other field would get the maximum's label.
const wchar_t* LabelNumber(Field field)
{
    switch (field) {
    case Field::kUnit:
        return L"02";
    case Field::kValue:
        return L"03";
    case Field::kMin:
        return L"04";
    default:
        return L"05";
    }
}

_bstr_t ValueText(int n, ULONG word)
{
    // The register word holds the float's bits, not a number to convert: 0x3F800000 is 1.0.
    // Copying the bytes avoids the undefined behaviour of a pointer cast.
    if (IsFloat(n)) {
        float value = 0.0f;
        static_assert(sizeof value == sizeof word);
        std::memcpy(&value, &word, sizeof value);
        return FormatSingle(value);
    }
    return IsHex(n) ? FormatHex(word) : CConversions::from_uint(word);
}

// The inverse of ValueText by parameter number. A text the strict conversions reject leaves as an
// exception, which WriteRecord turns into a refusal.
ULONG ValueWord(int n, const _bstr_t& text)
{
    if (IsFloat(n)) {
        const float value = StrictConversions::ToFiniteFloat(text);
        ULONG word = 0;
        std::memcpy(&word, &value, sizeof word);
        return word;
    }
    return IsHex(n) ? StrictConversions::ToHexWord(text) : StrictConversions::ToUnsigned(text);
}

// A unit's tag is its mask in decimal, so bit 3 gives "8". ReadRecord stores the current unit in
// the same form, which lets the two be compared as text.
_bstr_t UnitTag(int bit) { return CConversions::from_uint(1u << bit); }

// The levels that edit the parameters.
bool IsEditor(const _bstr_t& level) { return level == _bstr_t(L"S") || level == _bstr_t(L"D") || level == _bstr_t(L"H"); }

// Subtracting 1 clears the lowest set bit and sets those below it: 8 & 7 is 0, so 8 passes, while
// 12 & 11 is 8, so 12 fails. Zero needs its own test, as it would pass the second one.
bool SingleBit(ULONG mask) { return mask != 0 && (mask & (mask - 1)) == 0; }

// The layout offers a unit choice only where there are units to choose
// from; a field is enabled only where the layout shows it.
bool ShowsUnitChoice(ULONG allowed) { return allowed != 0 && !SingleBit(allowed); }

} // namespace

MeasurementParameterView::MeasurementParameterView(ViewManager& viewManager) : AbstractView(viewManager), m_modbus(viewManager.GetCore()) {}

MeasurementParameterView::~MeasurementParameterView() = default;

_bstr_t MeasurementParameterView::Tag(int n, Field field)
{
    const wchar_t* suffix = field == Field::kUnit ? L"Unit" : field == Field::kValue ? L"Value" : field == Field::kMin ? L"Min" : L"Max";
    return _bstr_t((L"param" + std::to_wstring(n) + suffix).c_str());
}

MeasurementParameterView::Snapshot MeasurementParameterView::TakeSnapshot()
{
    CAutoLock lock(m_recordLock);
    // Taken under one lock, so the records, the editable mask and the allowed units belong to the
    // same read.
    return Snapshot{m_sensorRec, m_editRec, m_editableMask, m_allowedUnits};
}

EditRule MeasurementParameterView::Rule(const Snapshot& s) const
{
    EditRule rule;
    const auto& names = s.sensor.lists[Field::kName];
    // What the read found editable; while another level is looked at,
    // what that level would find.
    const bool asIf = ViewManager::AsIf();
    // The level is only consulted while another level is looked at; otherwise editor stays false
    // and is not used.
    const bool editor = asIf && IsEditor(m_viewManager.GetSensorIdentityCopy().operatorLevel);
    for (int n = 1; n <= kCount; ++n) {
        if (!Present(s.sensor.presentMask, n))
            continue;
        const bool editable = asIf ? editor : Present(s.editableMask, n);
        auto name = [&](Field field) { return names[n - 1] + _bstr_t(L" ") + T(LabelNumber(field)); };
        // Allowed units of 6, bits 1 and 2, give the tags "2" and "4". The same tags are offered
        // by the layout, so a pick from the list is accepted here.
        std::vector<_bstr_t> units;
        for (int bit = 0; bit < 32; ++bit)
            if ((s.allowedUnits[n - 1] >> bit) & 1u)
                units.push_back(UnitTag(bit));
        rule.AddChoice(Tag(n, Field::kUnit), editable && ShowsUnitChoice(s.allowedUnits[n - 1]), units, name(Field::kUnit));
        rule.AddField(Tag(n, Field::kValue), editable, name(Field::kValue));
        // The limits are the sensor's: shown, never written.
        rule.AddField(Tag(n, Field::kMin), false, name(Field::kMin));
        rule.AddField(Tag(n, Field::kMax), false, name(Field::kMax));
    }
    return rule;
}

bool MeasurementParameterView::ReadRecord()
{
    const SensorIdentity identity = m_viewManager.GetSensorIdentityCopy();
    const bool editor = IsEditor(identity.operatorLevel);
    MeasurementParameterRecord read;
    std::array<ULONG, kCount> allowed;
    ULONG editable = 0;
    {
        CAutoLock lock(m_recordLock);
        // The old mask and allowed units are the starting values: if the very first read fails,
        // the mask stays equal and the controls are not rebuilt. The rows and the editable mask
        // start empty instead, so nothing is editable after such a failure.
        read.presentMask = m_sensorRec.presentMask;
        allowed = m_allowedUnits;
    }
    RegisterShadow shadow;
    auto& rows = read.lists;
    ModbusHelper helper;
    CBaseException failure;

    Progress(L"true");
    Progress(L"0");
    try {
        // Everything below depends on this mask; absent parameters are never asked for.
        read.presentMask = static_cast<ULONG>(m_modbus.ReadRegisters(3072, 2).GetLong());
        for (int n = 1; n <= kCount; ++n) {
            Progress(_bstr_t(std::to_wstring(n).c_str()));
            if (!Present(read.presentMask, n))
                continue;
            // Set as each parameter is reached, so a read that breaks off here leaves the later
            // ones locked.
            if (editor)
                editable |= 1u << (n - 1);
            rows[Field::kName][n - 1] = helper.GetSensorText(m_modbus.ReadRegisters(Slot(n), 8).GetString(16));
            allowed[n - 1] = static_cast<ULONG>(m_modbus.ReadRegisters(Slot(n) + 8, 2).GetLong());
            // Only allowed bits are filled in; GetAppLayout walks the same bits and so does not
            // show entries left from an earlier read.
            for (int bit = 0; bit < 32; ++bit)
                if ((allowed[n - 1] >> bit) & 1u)
                    m_unitChoices[n - 1][bit] = {m_modbus.GetUnitText(1ul << bit), UnitTag(bit)};
            // Replaces the caption at bit 0 and leaves its tag, so the choice still writes the
            // sensor's unit mask. This concerns parameter 13, and 10 on XUJ; 12 is left out and
            // gets its fixed unit only in the second pass.
            if (const wchar_t* fixed = FixedUnit(identity, n); fixed && n != 12)
                m_unitChoices[n - 1][0].first = fixed;
        }
        // A second pass for the changing part of each slot. Its progress starts at 51, after the
        // numbers of the first pass.
        for (int n = 1; n <= kCount; ++n) {
            Progress(_bstr_t(std::to_wstring(n + 50).c_str()));
            if (!Present(read.presentMask, n))
                continue;
            ModbusData data = m_modbus.ReadRegisters(UnitBlock(n), 8);
            const ULONG unit = static_cast<ULONG>(data.GetLong());
            // Elements of a braced list are evaluated from left to right, so the three calls
            // surely read value, minimum and maximum in that order. As arguments of a plain
            // function call they would have no fixed order.
            const ULONG words[3] = {static_cast<ULONG>(data.GetLong()), static_cast<ULONG>(data.GetLong()),
                                    static_cast<ULONG>(data.GetLong())};
            // Unit and value as read: a write changes only what was edited.
            ModbusData unitAndValue;
            unitAndValue.PutLong(static_cast<LONG>(unit));
            // This is the raw word, before 100 is taken off below. A change of the unit alone
            // therefore writes an automatic 105 back as 105 and not as 5.
            unitAndValue.PutLong(static_cast<LONG>(words[0]));
            shadow.Keep(UnitBlock(n), unitAndValue);

            const int i = n - 1;
            rows[Field::kUnit][i] = CConversions::from_uint(unit);
            const _bstr_t unitText = m_modbus.GetUnitText(unit);
            rows[Field::kUnitText][i] = unitText == L"none" ? _bstr_t(L"") : unitText;
            rows[Field::kValueUnit][i] = rows[Field::kUnitText][i];
            ULONG value = words[0];
            // On YVK and VQY a raw 105 becomes 5 with the automatic text, 100 becomes 0, and 99
            // stays as it is. On other types parameter 9 keeps its raw number and gets the second
            // text.
            if (HasOffset(identity, n)) {
                const bool automatic = IsType(identity, {L"YVK", L"VQY"}) && value > 99;
                if (automatic)
                    value -= 100;
                rows[Field::kValueUnit][i] = TranslateText(automatic ? L"MeasurementParameterViewReadRecord01" : L"MeasurementParameterViewReadRecord02");
            }
            rows[Field::kValue][i] = ValueText(n, value);
            rows[Field::kMin][i] = ValueText(n, words[1]);
            rows[Field::kMax][i] = ValueText(n, words[2]);
            // Comes after the offset step and overrides its text: parameter 12 on VQY with a raw
            // 130 shows 30 with "s".
            if (const wchar_t* fixed = FixedUnit(identity, n))
                rows[Field::kUnitText][i] = rows[Field::kValueUnit][i] = fixed;
        }
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    // Outside the try block, so progress also ends after a failed read.
    Progress(L"false");
    {
        CAutoLock lock(m_recordLock);
        // Another set of parameters needs other controls.
        if (read.presentMask != m_editRec.presentMask)
            m_viewManager.SetLayoutFlag(true);
        // Both records are replaced even after a failure, which drops pending edits and leaves the
        // rows that were not read empty.
        m_sensorRec = read;
        m_editRec = read;
        m_editableMask = editable;
        m_allowedUnits = allowed;
        m_shadow = shadow;
    }
    return EndRead(failure);
}

bool MeasurementParameterView::WriteRecord()
{
    const Snapshot s = TakeSnapshot();
    const EditRule rule = Rule(s);
    const auto& edit = s.edit.lists;
    const auto& sensor = s.sensor.lists;
    // Compares texts, not numbers: "5.0" against "5" counts as a change and is written.
    // OnValueChange relies on this when it blanks the sensor's text to force a write.
    auto changed = [&](int n, Field field) { return edit[field][n - 1] != sensor[field][n - 1]; };

    std::vector<std::pair<_bstr_t, _bstr_t>> edits;
    for (int n = 1; n <= kCount; ++n) {
        if (!Present(s.edit.presentMask, n))
            continue;
        for (Field field : {Field::kUnit, Field::kValue})
            if (changed(n, field))
                edits.emplace_back(Tag(n, field), edit[field][n - 1]);
    }
    // Checked again although OnValueChange has checked each edit, since the rule may have changed
    // between typing and applying.
    if (const auto refusal = rule.FirstRefusal(edits)) {
        ReportRefusal(*refusal);
        return false;
    }

    // Every changed parameter is converted before the first write: a text
    // that is no number of its kind stops the whole apply, not half of it.
    struct Block {
        int reg;
        ModbusData data;
    };
    std::vector<Block> blocks;
    for (int n = 1; n <= kCount; ++n) {
        if (!Present(s.edit.presentMask, n) || !(changed(n, Field::kUnit) || changed(n, Field::kValue)))
            continue;
        // Follows the conversion in progress, so the catch below names the unit or the value that
        // failed.
        Field field = Field::kUnit;
        try {
            const bool unitChanged = changed(n, Field::kUnit);
            const ULONG unit = unitChanged ? StrictConversions::ToUnsigned(edit[Field::kUnit][n - 1]) : 0;
            // A unit is written as a mask with exactly one bit; 0 or two units at once are refused
            // like an unreadable number.
            if (unitChanged && !SingleBit(unit))
                throw std::runtime_error("Not one unit");
            field = Field::kValue;
            const bool valueChanged = changed(n, Field::kValue);
            const ULONG value = valueChanged ? ValueWord(n, edit[Field::kValue][n - 1]) : 0;
            // Starts from the words kept by the read and overwrites only what changed; the half
            // that was not edited goes back as it was read.
            blocks.push_back({UnitBlock(n), m_shadow.Patched(UnitBlock(n), 0, [&](ModbusData& data) {
                                  if (unitChanged) {
                                      data.Owner(Tag(n, Field::kUnit));
                                      data.PutLong(static_cast<LONG>(unit));
                                  }
                                  // The unit takes the first 4 bytes. The cursor is set in any
                                  // case, because without a unit change it would still stand at
                                  // the unit and the value would land there.
                                  data.SetCursor(4);
                                  if (valueChanged) {
                                      data.Owner(Tag(n, Field::kValue));
                                      data.PutLong(static_cast<LONG>(value));
                                  }
                              })});
        } catch (...) {
            ReportRefusal(rule.RefusalText(Tag(n, field), edit[field][n - 1]));
            return false;
        }
    }

    CBaseException failure;
    try {
        // Blocks go out in parameter order. A failure ends the loop, and the blocks before it are
        // already in the sensor.
        for (const Block& block : blocks)
            m_modbus.WriteRegisters(block.reg, block.data);
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    return ProcessModbusError(failure);
}

bool MeasurementParameterView::UpdateViewData()
{
    const SensorIdentity identity = m_viewManager.GetSensorIdentityCopy();
    const Snapshot s = TakeSnapshot();
    const auto& edit = s.edit.lists;
    const auto& sensor = s.sensor.lists;
    CViewData viewData;
    bool pageModified = false;
    for (int n = 1; n <= kCount; ++n) {
        if (!Present(s.sensor.presentMask, n))
            continue;
        const int i = n - 1;
        const bool editable = Present(s.editableMask, n);
        // Adds one field and gathers its difference into the page's modified flag, so a single
        // changed field is enough to set it.
        auto add = [&](Field field, const _bstr_t& unit, bool enabled, const _bstr_t& tooltip) {
            const bool modified = edit[field][i] != sensor[field][i];
            pageModified = pageModified || modified;
            viewData.AddControlData(Tag(n, field), edit[field][i], unit, enabled, modified);
            viewData.SetTooltip(tooltip);
        };
        add(Field::kUnit, L"", editable && ShowsUnitChoice(s.allowedUnits[i]), T(L"02Tooltip"));
        // The value has a unit text of its own, as it may show the mode instead of a unit; the
        // limits keep the real unit.
        add(Field::kValue, edit[Field::kValueUnit][i], editable, T(ValueTooltip(identity, n)));
        add(Field::kMin, edit[Field::kUnitText][i], false, T(L"04Tooltip"));
        add(Field::kMax, edit[Field::kUnitText][i], false, T(L"05Tooltip"));
    }
    Notify(14, viewData.GetXml());
    Notify(30, pageModified ? L"true" : L"false");
    return true;
}

bool MeasurementParameterView::OnValueChange(const _bstr_t& tag, const _bstr_t& value)
{
    // Looked at first, so Return moves the focus to Apply even when the edit is refused.
    const bool enter = ReturnPressedSinceLastLook();
    if (!TakesEdit([&] { return Rule(TakeSnapshot()); }, tag, value)) {
        if (enter)
            FocusApply();
        return false;
    }
    bool unit = false;
    {
        CAutoLock lock(m_recordLock);
        // The tag is compared with those of each present parameter; limits are not looked for, as
        // the rule does not enable them.
        for (int n = 1; n <= kCount; ++n) {
            if (!Present(m_sensorRec.presentMask, n))
                continue;
            const int i = n - 1;
            if (tag == Tag(n, Field::kUnit)) {
                m_editRec.lists[Field::kUnit][i] = value;
                unit = true;
            } else if (tag == Tag(n, Field::kValue)) {
                m_editRec.lists[Field::kValue][i] = value;
                // An automatic value is written again even when its text
                // stays the same: entering it switches the sensor back.
                if (m_editRec.lists[Field::kValueUnit][i] == L"auto")
                    m_sensorRec.lists[Field::kValue][i] = L"";
            }
        }
    }
    // Called after the lock's scope, since it takes its own snapshot.
    UpdateViewData();
    // Picking a unit completes the edit, while a typed value waits for Return.
    if (unit || enter)
        FocusApply();
    return true;
}

_bstr_t MeasurementParameterView::GetAppLayout()
{
    const Snapshot s = TakeSnapshot();
    const auto& names = s.sensor.lists[Field::kName];
    CUILayoutDescription layout;
    layout.AddGenericView(kViewId, 0, false, 0);
    for (int n = 1; n <= kCount; ++n) {
        if (!Present(s.sensor.presentMask, n))
            continue;
        // Each parameter has a range of ten ids: parameter 1 uses 1210 for the caption and 1216 to
        // 1219 for unit, value, minimum and maximum, and parameter 2 starts at 1220.
        const ULONG id = 1200 + 10 * static_cast<ULONG>(n);
        const _bstr_t name = names[n - 1];
        auto label = [&](Field field) { return name + _bstr_t(L" ") + T(LabelNumber(field)); };
        layout.AddCaptionControl(id, T(L"01") + _bstr_t(L": ") + name);
        const ULONG allowed = s.allowedUnits[n - 1];
        // A single unit leaves nothing to choose.
        if (ShowsUnitChoice(allowed)) {
            layout.AddComboBoxControl(id + 6, Tag(n, Field::kUnit), label(Field::kUnit), false);
            for (int bit = 0; bit < 32; ++bit)
                if ((allowed >> bit) & 1u)
                    layout.AddChoice(m_unitChoices[n - 1][bit].first, m_unitChoices[n - 1][bit].second);
        }
        layout.AddTextControl(id + 7, Tag(n, Field::kValue), label(Field::kValue), -1, false);
        layout.AddTextControl(id + 8, Tag(n, Field::kMin), label(Field::kMin), -1, false);
        layout.AddTextControl(id + 9, Tag(n, Field::kMax), label(Field::kMax), -1, false);
    }
    return layout.GetXml();
}

void MeasurementParameterView::ExportDocumentation(FileHandler& report)
{
    // Reads afresh so that the report shows the sensor's values; edits not yet applied are lost by
    // this. The result is not checked, and rows a failed read did not reach are written empty.
    ReadRecord();
    const Snapshot s = TakeSnapshot();
    const auto& rows = s.sensor.lists;
    const _bstr_t tab(L"\t");
    for (int n = 1; n <= kCount; ++n) {
        if (!Present(s.sensor.presentMask, n))
            continue;
        const int i = n - 1;
        const _bstr_t head = T(L"01") + _bstr_t(L": ") + rows[Field::kName][i] + _bstr_t(L" ");
        // Each line holds label, value and unit, separated by tabs. The value uses its own unit
        // text, as on the page.
        report.WriteLine(head + T(L"03") + tab + rows[Field::kValue][i] + tab + rows[Field::kValueUnit][i], false);
        report.WriteLine(head + T(L"04") + tab + rows[Field::kMin][i] + tab + rows[Field::kUnitText][i], false);
        report.WriteLine(head + T(L"05") + tab + rows[Field::kMax][i] + tab + rows[Field::kUnitText][i], false);
    }
    report.WriteLine(L"", false);
}
