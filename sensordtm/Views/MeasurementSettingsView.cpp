/*
 * Shows and writes the channel masks, amplifier values and measuring area parameters, with one
 * table giving each field's register and encoding. The sensor's identity decides which register
 * blocks apply; ReadRecord reads them whole into two equal records and a shadow, and a field
 * counts as modified when its texts differ between the records. Rule derives from the identity and
 * these differences which fields are open, and view data, incoming edits and WriteRecord all go by
 * it. WriteRecord patches changed words into the shadow, except for a change of area, which goes
 * out alone. ExportAreas steps through the areas with the same write and read calls.
 */
#include "MeasurementSettingsView.h"

#include "AutoLock.h"
#include "Conversions.h"
#include "FileHandler.h"
#include "LanguageSupport.h"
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
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {


using Field = MeasurementSettingsRecord::Field;

// How the 32 bits of a register pair are turned into text by Text and back by Word; a new kind
// needs a case in both, or it is treated as Float.
enum class Kind { Hex, Float, Unsigned };

// Every field: tag, register, encoding, label number (with the level
// letter of a channel mask), tooltip number.
struct FieldInfo {
    const wchar_t* tag;
    int reg;
    Kind kind;
    const wchar_t* label;
    // Five masks share label 12, and only this letter tells them apart on the page and in the
    // report.
    const wchar_t* letter;
    const wchar_t* tooltip;
};
// Indexed by Field, so the rows must stand in the order of the enum. Loops over ranges such as
// kRmin to kMeasureParam rely on the same order.
const FieldInfo kFields[16] = {
    {L"channelAllowedU", 2050, Kind::Hex, L"12", L" U", L"12"},  {L"channelAllowedA", 2052, Kind::Hex, L"12", L" A", L"12"},
    {L"channelAllowedS", 2054, Kind::Hex, L"12", L" S", L"12"},  {L"channelAllowedD", 2056, Kind::Hex, L"12", L" D", L"12"},
    {L"channelAllowedH", 2058, Kind::Hex, L"12", L" H", L"12"},  {L"channelForW", 2060, Kind::Hex, L"13", L"", L"13"},
    {L"channelForE", 2062, Kind::Hex, L"14", L"", L"14"},        {L"tiny1x", 5464, Kind::Float, L"22", L"", L"2X"},
    {L"tiny8x", 5466, Kind::Float, L"23", L"", L"2X"},           {L"tiny32x", 5468, Kind::Float, L"24", L"", L"2X"},
    {L"gain32x", 5470, Kind::Float, L"25", L"", L"2X"},          {L"areaNumber", 5472, Kind::Unsigned, L"32", L"", L"3X"},
    {L"Rmin", 5474, Kind::Float, L"33", L"", L"3X"},             {L"Rmax", 5476, Kind::Float, L"34", L"", L"3X"},
    {L"tuning", 5478, Kind::Float, L"35", L"", L"3X"},           {L"measureParam", 5480, Kind::Hex, L"36", L"", L"3X"},
};

// A register block read and written whole: its first register, its count
// and its fields.
struct Block {
    int reg;
    int count;
    // The fields first to last must fill consecutive register pairs from reg on, because
    // ReadRecord decodes them in sequence without setting the cursor. count is therefore twice
    // their number.
    int first;
    int last;
};
// The same 14 registers as kMasksNew, which splits them at 2058 into 8 and 6.
constexpr Block kMasksClassic = {2050, 14, Field::kChannelAllowedU, Field::kChannelForE};
constexpr Block kMasksNew[] = {{2050, 8, Field::kChannelAllowedU, Field::kChannelAllowedD}, {2058, 6, Field::kChannelAllowedH, Field::kChannelForE}};
constexpr Block kAmplifier = {5464, 8, Field::kTiny1x, Field::kGain32x};
constexpr Block kArea = {5472, 10, Field::kAreaNumber, Field::kMeasureParam};

_bstr_t T(const wchar_t* number) { return TranslateText(_bstr_t(L"MeasurementSettingsViewGetAppLayout") + _bstr_t(number)); }

_bstr_t Label(int field) { return T(kFields[field].label) + _bstr_t(kFields[field].letter); }

// Tests the operator level, which is independent of the generation that is also called H.
bool LevelH(const SensorIdentity& identity) { return identity.operatorLevel == L"H"; }

// The conductivity sensors own the amplifier and measuring-area registers.
bool HasAreas(const SensorIdentity& identity) { return identity.typeCode == L"JKV" || identity.typeCode == L"XUJ"; }

// An unknown generation gets no blocks, so its masks are not read and Rule keeps them closed.
std::vector<Block> MaskBlocks(const SensorIdentity& identity)
{
    if (identity.generation == L"M")
        return {kMasksClassic};
    if (identity.generation == L"H")
        return {kMasksNew[0], kMasksNew[1]};
    return {};
}

_bstr_t Text(int field, ModbusData& data)
{
    // Takes the next four bytes, so the calls must follow the order of the fields in the block.
    const ULONG word = static_cast<ULONG>(data.GetLong());
    switch (kFields[field].kind) {
    case Kind::Hex:
        return FormatHex(word);
    case Kind::Unsigned:
        return CConversions::from_uint(word);
    default: {
        float value = 0.0f;
        // Copies the bits, with no numeric conversion: the word 0x3F800000 becomes 1.0.
        std::memcpy(&value, &word, sizeof value);
        return FormatSingle(value);
    }
    }
}

// The reverse of Text. The conversions throw on a text that does not fit the kind, and WriteRecord
// turns that into a refusal.
ULONG Word(int field, const _bstr_t& text)
{
    switch (kFields[field].kind) {
    case Kind::Hex:
        return StrictConversions::ToHexWord(text);
    case Kind::Unsigned:
        return StrictConversions::ToUnsigned(text);
    default: {
        const float value = StrictConversions::ToFiniteFloat(text);
        ULONG word = 0;
        std::memcpy(&word, &value, sizeof word);
        return word;
    }
    }
}

// Gives the texts 0 to kAreas - 1, the same numbers ExportAreas steps through.
std::vector<_bstr_t> AreaChoices()
{
    std::vector<_bstr_t> choices;
    for (int area = 0; area < MeasurementSettingsView::kAreas; ++area)
        choices.push_back(CConversions::from_int(area));
    return choices;
}

} // namespace

MeasurementSettingsView::MeasurementSettingsView(ViewManager& viewManager) : AbstractView(viewManager), m_modbus(viewManager.GetCore()) {}

MeasurementSettingsView::~MeasurementSettingsView() = default;

_bstr_t MeasurementSettingsView::Tag(Field field) { return kFields[field].tag; }

void MeasurementSettingsView::Snapshot(MeasurementSettingsRecord& sensor, MeasurementSettingsRecord& edit)
{
    CAutoLock lock(m_recordLock);
    sensor = m_sensorRec;
    edit = m_editRec;
}

// Stores the text without asking Rule, so the caller answers for it: OnValueChange has checked the
// edit before, and ExportAreas relies on the check in WriteRecord.
void MeasurementSettingsView::SetEdit(Field field, const _bstr_t& value)
{
    CAutoLock lock(m_recordLock);
    m_editRec.texts[field] = value;
}

EditRule MeasurementSettingsView::Rule(const SensorIdentity& identity, const MeasurementSettingsRecord& sensor,
                                       const MeasurementSettingsRecord& edit) const
{
    auto modified = [&](int f) { return edit.texts[f] != sensor.texts[f]; };
    bool parameterModified = false;
    // One changed parameter is enough to close the area number, because the parameters belong to
    // the area now shown.
    for (int f = Field::kRmin; f <= Field::kMeasureParam; ++f)
        parameterModified = parameterModified || modified(f);
    const bool level = LevelH(identity);
    const bool masks = level && !MaskBlocks(identity).empty();
    const bool areas = level && HasAreas(identity);
    EditRule rule;
    for (int f = 0; f < 16; ++f) {
        // Area number and area parameters shut each other out. After an edit of Rmin the area
        // number is closed while Rmax stays open; after an edit of the area number all four
        // parameters are closed until the change is written and read back or undone.
        const bool enabled = f <= Field::kChannelForE ? masks
                             : f <= Field::kGain32x   ? areas
                             : f == Field::kAreaNumber ? areas && !parameterModified
                                                       : areas && !modified(Field::kAreaNumber);
        if (f == Field::kAreaNumber)
            rule.AddChoice(kFields[f].tag, enabled, AreaChoices(), Label(f));
        else
            rule.AddField(kFields[f].tag, enabled, Label(f));
    }
    return rule;
}

bool MeasurementSettingsView::ReadRecord()
{
    const SensorIdentity identity = m_viewManager.GetSensorIdentityCopy();
    MeasurementSettingsRecord read, unused;
    // Fields outside the blocks read below keep their present texts, as do those a failure leaves
    // unread.
    Snapshot(read, unused);
    RegisterShadow shadow;
    CBaseException failure;
    try {
        std::vector<Block> blocks = MaskBlocks(identity);
        // The masks are read at any operator level, the amplifier and area blocks only at level H,
        // where Rule can open them.
        if (HasAreas(identity) && LevelH(identity)) {
            blocks.push_back(kAmplifier);
            blocks.push_back(kArea);
        }
        for (const Block& block : blocks) {
            // Reading through the shadow keeps the raw words that a later write sends back for
            // unedited fields.
            ModbusData data = shadow.Read(m_modbus, block.reg, block.count);
            for (int f = block.first; f <= block.last; ++f)
                read.texts[f] = Text(f, data);
        }
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    {
        CAutoLock lock(m_recordLock);
        m_sensorRec = read;
        m_editRec = read;
        // The shadow is replaced together with the records, so its words match the texts on the
        // page.
        m_shadow = shadow;
    }
    return EndRead(failure);
}

bool MeasurementSettingsView::WriteRecord()
{
    const SensorIdentity identity = m_viewManager.GetSensorIdentityCopy();
    MeasurementSettingsRecord sensor, edit;
    Snapshot(sensor, edit);
    const EditRule rule = Rule(identity, sensor, edit);
    auto changed = [&](int f) { return edit.texts[f] != sensor.texts[f]; };
    auto anyChanged = [&](int first, int last) {
        for (int f = first; f <= last; ++f)
            if (changed(f))
                return true;
        return false;
    };

    std::vector<std::pair<_bstr_t, _bstr_t>> edits;
    for (int f = 0; f < 16; ++f)
        if (changed(f))
            edits.emplace_back(kFields[f].tag, edit.texts[f]);
    // Checks the edits as a set before anything is converted. Were both the area number and a
    // parameter changed, each would close the other and the write would be refused.
    if (const auto refusal = rule.FirstRefusal(edits)) {
        ReportRefusal(*refusal);
        return false;
    }

    // Every block is made before the first write: a text that is no number
    // of its field's kind stops the whole apply.
    std::vector<std::pair<int, ModbusData>> writes;
    // Shared with patched and the handler below: it holds the field being worked on, so that a
    // refusal names the right tag and text.
    int field = 0;
    // Adds one write for the whole block, with the changed fields from first on replaced and the
    // other words as read. first can lie behind the block's own first field, as for the area
    // parameters.
    auto patched = [&](const Block& block, int first) {
        std::vector<std::pair<int, ULONG>> words;
        for (field = first; field <= block.last; ++field)
            if (changed(field))
                words.emplace_back(field, Word(field, edit.texts[field]));
        if (!m_shadow.Has(block.reg)) {
            // The loop has left field one past block.last, which for kArea is 16 and outside
            // kFields. It must be set back before the throw, since the handler uses it as an
            // index.
            field = first;
            throw std::runtime_error("The block was not read");
        }
        writes.emplace_back(block.reg, m_shadow.Patched(block.reg, 0, [&](ModbusData& data) {
                                for (const auto& [f, word] : words) {
                                    // Two bytes for each register: Rmax at 5476 in the block from
                                    // 5472 starts at byte 8.
                                    data.SetCursor(2 * (kFields[f].reg - block.reg));
                                    data.Owner(kFields[f].tag);
                                    data.PutLong(static_cast<LONG>(word));
                                }
                            }));
    };
    try {
        // A change of any mask sends all mask blocks of the generation. With generation H an edit
        // of channelForW alone also writes the block from 2050, with its words as read.
        if (anyChanged(Field::kChannelAllowedU, Field::kChannelForE))
            for (const Block& block : MaskBlocks(identity))
                patched(block, block.first);
        if (anyChanged(Field::kTiny1x, Field::kGain32x))
            patched(kAmplifier, kAmplifier.first);
        if (changed(Field::kAreaNumber)) {
            // Selecting another area is the area number alone: the sensor
            // then shows that area's parameters.
            field = Field::kAreaNumber;
            // Needs no shadow: these four bytes cover just the register pair at 5472, and the
            // parameters behind it are not sent.
            ModbusData data;
            data.Owner(kFields[field].tag);
            data.PutLong(static_cast<LONG>(Word(field, edit.texts[field])));
            writes.emplace_back(kArea.reg, data);
        }
        // Starts at kRmin, so the area number goes out as it was read and the parameters stay with
        // the area they were read from.
        if (anyChanged(Field::kRmin, Field::kMeasureParam))
            patched(kArea, Field::kRmin);
    } catch (...) {
        ReportRefusal(rule.RefusalText(kFields[field].tag, edit.texts[field]));
        return false;
    }

    CBaseException failure;
    try {
        // Stops at the first failure; blocks sent before it stay written.
        for (const auto& [reg, data] : writes)
            m_modbus.WriteRegisters(reg, data);
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    return ProcessModbusError(failure);
}

bool MeasurementSettingsView::UpdateViewData()
{
    const SensorIdentity identity = m_viewManager.GetSensorIdentityCopy();
    MeasurementSettingsRecord sensor, edit;
    Snapshot(sensor, edit);
    // Built anew for each update, since one edit can open or close other fields.
    const EditRule rule = Rule(identity, sensor, edit);
    CViewData viewData;
    bool modified = false;
    for (int f = 0; f < 16; ++f) {
        const bool changed = edit.texts[f] != sensor.texts[f];
        modified = modified || changed;
        viewData.AddControlData(kFields[f].tag, edit.texts[f], _bstr_t(L""), rule.IsEnabled(kFields[f].tag), changed);
        viewData.SetTooltip(T((std::wstring(kFields[f].tooltip) + L"Tooltip").c_str()));
    }
    Notify(14, viewData.GetXml());
    Notify(30, modified ? L"true" : L"false");
    return true;
}

bool MeasurementSettingsView::OnValueChange(const _bstr_t& tag, const _bstr_t& value)
{
    const bool enter = ReturnPressedSinceLastLook();
    MeasurementSettingsRecord sensor, edit;
    Snapshot(sensor, edit);
    // The rule is made from the snapshot taken before the edit, so the new value has no say in
    // whether its own field is open.
    const bool taken = TakesEdit([&] { return Rule(m_viewManager.GetSensorIdentityCopy(), sensor, edit); }, tag, value);
    if (taken) {
        for (int f = 0; f < 16; ++f)
            if (tag == kFields[f].tag)
                SetEdit(static_cast<Field>(f), value);
        // Sends all fields again, not just the edited one: changing the area number, for example,
        // must show the area parameters as closed.
        UpdateViewData();
    }
    if (enter)
        FocusApply();
    return taken;
}

_bstr_t MeasurementSettingsView::GetAppLayout()
{
    const SensorIdentity identity = m_viewManager.GetSensorIdentityCopy();
    CUILayoutDescription layout;
    layout.AddGenericView(kViewId, 0, false, 0);
    layout.AddCaptionControl(1901, T(L"01") + _bstr_t(L" ") + T(L"11"));
    // The ids follow from the field's position: channelAllowedU gets 1902 and channelForE, the
    // seventh, 1908.
    for (int f = Field::kChannelAllowedU; f <= Field::kChannelForE; ++f)
        layout.AddTextControl(static_cast<ULONG>(1902 + f), kFields[f].tag, Label(f), -1, false);
    // The same condition as in ReadRecord, so amplifier and area controls appear only where their
    // registers are read.
    if (HasAreas(identity) && LevelH(identity)) {
        layout.AddCaptionControl(1910, T(L"01") + _bstr_t(L" ") + T(L"21"));
        for (int f = Field::kTiny1x; f <= Field::kGain32x; ++f)
            layout.AddTextControl(static_cast<ULONG>(1911 + f - Field::kTiny1x), kFields[f].tag, Label(f), -1, false);
        layout.AddCaptionControl(1920, T(L"01") + _bstr_t(L" ") + T(L"31"));
        layout.AddComboBoxControl(1921, kFields[Field::kAreaNumber].tag, Label(Field::kAreaNumber), false);
        for (const _bstr_t& area : AreaChoices())
            layout.AddChoice(area, area);
        // Counts on from the combo box at 1921: Rmin gets 1922 and measureParam 1925.
        for (int f = Field::kRmin; f <= Field::kMeasureParam; ++f)
            layout.AddTextControl(static_cast<ULONG>(1922 + f - Field::kRmin), kFields[f].tag, Label(f), -1, false);
    }
    return layout.GetXml();
}

void MeasurementSettingsView::ExportDocumentation(FileHandler& report)
{
    const SensorIdentity identity = m_viewManager.GetSensorIdentityCopy();
    // Nothing is reported below level H. At level H a YVK sensor is left out unless its generation
    // is H; other types are reported with any generation.
    if (!LevelH(identity) || (identity.typeCode == L"YVK" && identity.generation != L"H"))
        return;
    const _bstr_t tab(L"\t");
    const _bstr_t head = T(L"01") + _bstr_t(L": ");
    // Must come before the export of the areas: it drops pending edits, and a parameter still
    // changed would make Rule refuse the change of area.
    ReadRecord();
    MeasurementSettingsRecord sensor, edit;
    Snapshot(sensor, edit);
    for (int f = Field::kChannelAllowedU; f <= Field::kChannelForE; ++f)
        report.WriteLine(head + Label(f) + tab + sensor.texts[f], false);
    if (HasAreas(identity))
        ExportAreas(report);
}

void MeasurementSettingsView::ExportAreas(FileHandler& report)
{
    const _bstr_t tab(L"\t");
    const _bstr_t head = T(L"01") + _bstr_t(L": ");
    MeasurementSettingsRecord sensor, edit;
    Snapshot(sensor, edit);
    // The amplifier values are written once, from the record already read, as they are not part of
    // the area block.
    for (int f = Field::kTiny1x; f <= Field::kGain32x; ++f)
        report.WriteLine(head + T(L"21") + _bstr_t(L" ") + Label(f) + tab + sensor.texts[f], false);
    // Works on the sensor itself: an area's parameters can be read only while that area is
    // selected, so each round selects, reads and reports one.
    for (int area = 0; area < kAreas; ++area) {
        SetEdit(Field::kAreaNumber, CConversions::from_int(area));
        // If the sensor already shows this area the texts are equal and nothing is sent; the read
        // that follows still fetches its parameters.
        WriteRecord();
        ReadRecord();
        // A new copy is needed each round, because ReadRecord replaces the member records and not
        // the local ones.
        Snapshot(sensor, edit);
        // Begins with the area number as the sensor returned it, so the lines show which area the
        // parameters came from.
        for (int f = Field::kAreaNumber; f <= Field::kMeasureParam; ++f)
            report.WriteLine(head + T(L"31") + _bstr_t(L" ") + Label(f) + tab + sensor.texts[f], false);
    }
    // The sensor is left on the first area, whatever it showed before.
    SetEdit(Field::kAreaNumber, L"0");
    WriteRecord();
}
