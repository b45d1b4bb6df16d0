/*
 * Keeps the sensor's table of sensing entries, which lie at a fixed register stride. The
 * generation settles the number of entries at construction; loops that touch registers stop there,
 * while those for rules and view data run over all kEntries. ReadRecord fills both records, the
 * function mask and a shadow of the part number words. Edits are checked against a rule built from
 * a snapshot of that state, and WriteRecord checks them again before it makes its blocks. An
 * entry's function and part numbers open only after a read has found a name for it.
 */
#include "MeasurementSensingPartNumbersView.h"

#include "MeasurementSensingMaterialView.h"

#include "AutoLock.h"
#include "Conversions.h"
#include "FileHandler.h"
#include "LanguageSupport.h"
#include "ReturnKey.h"
#include "SensorIdentity.h"
#include "StrictConversions.h"
#include "UILayoutDescription.h"
#include "ViewData.h"
#include "ViewManager.h"
#include "platform/ui/winuser.h"

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kFunctionMaskRegister = 8176;

using Field = MeasurementSensingPartNumbersRecord::Field;
// In register order: ReadRecord takes the four numbers from the block one after another in this
// sequence.
constexpr Field kPartNumbers[] = {Field::kPartNumber1, Field::kPartNumber2, Field::kPartNumber3, Field::kPartNumber4};

// First register of an entry counted from 0. Entry 1 starts at 7210, with its function at 7218 and
// its part numbers from 7220 to 7227.
int Slot(int entry) { return 7168 + 42 * entry; }
int FunctionRegister(int entry) { return Slot(entry) + 8; }
int PartNumbersRegister(int entry) { return Slot(entry) + 10; }

_bstr_t T(const wchar_t* number) { return TranslateText(_bstr_t(L"MeasurementSensingPartNumbersViewGetAppLayout") + _bstr_t(number)); }

_bstr_t Label(Field field)
{
    switch (field) {
    case Field::kMaterialName:
        return T(L"03");
    case Field::kCalcFunction:
        return T(L"04");
    default:
        // Needs consecutive enumerators for the part numbers: the distance from the first gives
        // the digit, so kPartNumber3 is labelled with 3.
        return T(L"05") + _bstr_t((L" " + std::to_wstring(field - Field::kPartNumber1 + 1)).c_str());
    }
}

_bstr_t Tooltip(Field field)
{
    return T(field == Field::kMaterialName ? L"03Tooltip" : field == Field::kCalcFunction ? L"04Tooltip" : L"05Tooltip");
}

// Function number k + 1 for every bit k of the mask, ascending.
std::vector<_bstr_t> Functions(ULONG mask)
{
    // A mask of 5 has bits 0 and 2 set and gives the texts 1 and 3; a mask of 0 gives an empty
    // list.
    std::vector<_bstr_t> functions;
    for (int k = 0; k < 32; ++k)
        if ((mask >> k) & 1u)
            functions.push_back(CConversions::from_uint(static_cast<unsigned>(k + 1)));
    return functions;
}

} // namespace

// m_entryCount is const, so a view keeps the table size of the generation known when it was made.
MeasurementSensingPartNumbersView::MeasurementSensingPartNumbersView(ViewManager& viewManager)
    : AbstractView(viewManager), m_entryCount(EntryCount(viewManager.GetSensorIdentityCopy().generation)), m_modbus(viewManager.GetCore())
{
}

MeasurementSensingPartNumbersView::~MeasurementSensingPartNumbersView() = default;

// The 0 for an unknown generation leaves the register loops nothing to do and makes Rule disable
// every entry.
int MeasurementSensingPartNumbersView::EntryCount(const _bstr_t& generation)
{
    if (generation == L"H")
        return 16;
    return generation == L"M" ? 8 : 0;
}

// names is indexed by the field's value, so its order must follow the enum. The tag counts entries
// from 0 but the captions count from 1: materialName0 belongs to the entry shown as 1.
_bstr_t MeasurementSensingPartNumbersView::Tag(int entry, Field field)
{
    static const wchar_t* const names[] = {L"materialName", L"calcFunction", L"partNumber1", L"partNumber2", L"partNumber3", L"partNumber4"};
    return _bstr_t((names[field] + std::to_wstring(entry)).c_str());
}

// The mask is copied together with the records, so a rule made from the snapshot offers the
// functions that were read with these entries.
MeasurementSensingPartNumbersView::Snapshot MeasurementSensingPartNumbersView::TakeSnapshot()
{
    CAutoLock lock(m_recordLock);
    return Snapshot{m_sensorRec, m_editRec, m_functionMask};
}

EditRule MeasurementSensingPartNumbersView::Rule(const Snapshot& s) const
{
    EditRule rule;
    const std::vector<_bstr_t> functions = Functions(s.functionMask);
    for (int i = 0; i < kEntries; ++i) {
        // Entries beyond the sensor's table have no registers.
        const bool exists = i < m_entryCount;
        // Decided by the sensor's name, not the edited one: a name typed into an empty entry opens
        // the other fields only once it has been written and read back.
        const bool named = exists && s.sensor.lists[Field::kMaterialName][i].length() != 0;
        auto name = [&](Field field) { return T(L"01") + _bstr_t((L" " + std::to_wstring(i + 1) + L": ").c_str()) + Label(field); };
        // The 16 matches the length WriteRecord gives the name, which fills the eight registers
        // before the function.
        rule.AddText(Tag(i, Field::kMaterialName), exists, 16, name(Field::kMaterialName));
        // Choices and the function read from the sensor are both made by from_uint, so equal
        // numbers have equal texts.
        rule.AddChoice(Tag(i, Field::kCalcFunction), named, functions, name(Field::kCalcFunction));
        for (Field field : kPartNumbers)
            rule.AddField(Tag(i, field), named, name(field));
    }
    return rule;
}

bool MeasurementSensingPartNumbersView::ReadRecord()
{
    // Starting from the snapshot keeps the previous texts and mask for whatever a failed read does
    // not reach.
    Snapshot s = TakeSnapshot();
    MeasurementSensingPartNumbersRecord& read = s.sensor;
    auto& rows = read.lists;
    RegisterShadow shadow;
    CBaseException failure;
    Progress(L"true");
    Progress(L"0");
    try {
        for (int i = 0; i < m_entryCount; ++i) {
            // Sends 6 for the first entry and 96 for the sixteenth; with eight entries the last
            // step is 48.
            Progress(_bstr_t(std::to_wstring(6 * i + 6).c_str()));
            rows[Field::kMaterialName][i] = m_modbus.ReadRegisters(Slot(i), 8).GetString(16);
            // The cast shows a word with its top bit set as a large positive number: -1 becomes
            // 4294967295.
            rows[Field::kCalcFunction][i] = CConversions::from_uint(static_cast<ULONG>(m_modbus.ReadRegisters(FunctionRegister(i), 2).GetLong()));
            // Only the part numbers go through the shadow, because only they are written back
            // together with unedited neighbours.
            ModbusData numbers = shadow.Read(m_modbus, PartNumbersRegister(i), 8);
            for (Field field : kPartNumbers)
                rows[field][i] = CConversions::from_uint(static_cast<ULONG>(numbers.GetLong()));
        }
        s.functionMask = static_cast<ULONG>(m_modbus.ReadRegisters(kFunctionMaskRegister, 2).GetLong());
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    Progress(L"false");
    {
        CAutoLock lock(m_recordLock);
        m_sensorRec = read;
        // The edit record starts again from the sensor's texts, so edits not yet written are
        // dropped.
        m_editRec = read;
        m_functionMask = s.functionMask;
        m_shadow = shadow;
    }
    return EndRead(failure);
}

bool MeasurementSensingPartNumbersView::WriteRecord()
{
    const Snapshot s = TakeSnapshot();
    const EditRule rule = Rule(s);
    const auto& edit = s.edit.lists;
    const auto& sensor = s.sensor.lists;
    auto changed = [&](int i, Field field) { return edit[field][i] != sensor[field][i]; };

    std::vector<std::pair<_bstr_t, _bstr_t>> edits;
    // Runs over all kEntries, so that an edit outside the sensor's table is refused by the rule
    // and not silently passed over by the block loop, which ends at m_entryCount.
    for (int i = 0; i < kEntries; ++i)
        for (int f = Field::kMaterialName; f <= Field::kPartNumber4; ++f)
            if (changed(i, static_cast<Field>(f)))
                edits.emplace_back(Tag(i, static_cast<Field>(f)), edit[f][i]);
    if (const auto refusal = rule.FirstRefusal(edits)) {
        ReportRefusal(*refusal);
        return false;
    }

    // Every block is made before the first write: a number that does not
    // convert stops the whole apply.
    std::vector<std::pair<int, ModbusData>> writes;
    for (int i = 0; i < m_entryCount; ++i) {
        // Follows the conversions, so that the handler can name the tag and text of the one that
        // failed.
        Field field = Field::kMaterialName;
        try {
            if (changed(i, Field::kMaterialName)) {
                ModbusData data;
                data.Owner(Tag(i, Field::kMaterialName));
                data.PutString(16, edit[Field::kMaterialName][i]);
                writes.emplace_back(Slot(i), data);
            }
            field = Field::kCalcFunction;
            if (changed(i, Field::kCalcFunction)) {
                ModbusData data;
                data.Owner(Tag(i, Field::kCalcFunction));
                data.PutLong(static_cast<LONG>(StrictConversions::ToUnsigned(edit[Field::kCalcFunction][i])));
                writes.emplace_back(FunctionRegister(i), data);
            }
            // The four numbers share one block, so the changed ones are collected first: two edits
            // in an entry make one write, not two.
            std::vector<std::pair<Field, ULONG>> numbers;
            for (Field number : kPartNumbers) {
                field = number;
                if (changed(i, number))
                    numbers.emplace_back(number, StrictConversions::ToUnsigned(edit[number][i]));
            }
            if (!numbers.empty())
                writes.emplace_back(PartNumbersRegister(i), m_shadow.Patched(PartNumbersRegister(i), 0, [&](ModbusData& data) {
                                        for (const auto& [number, value] : numbers) {
                                            // A part number takes four bytes: kPartNumber3 is two
                                            // places after the first and starts at byte 8.
                                            data.SetCursor(4 * (number - Field::kPartNumber1));
                                            data.Owner(Tag(i, number));
                                            data.PutLong(static_cast<LONG>(value));
                                        }
                                    }));
        } catch (...) {
            ReportRefusal(rule.RefusalText(Tag(i, field), edit[field][i]));
            return false;
        }
    }

    CBaseException failure;
    try {
        // Goes through the entries in ascending order, in each the name, then the function, then
        // the part numbers. A failure ends the loop and leaves the earlier blocks written.
        for (const auto& [reg, data] : writes)
            m_modbus.WriteRegisters(reg, data);
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    return ProcessModbusError(failure);
}

bool MeasurementSensingPartNumbersView::UpdateViewData()
{
    const Snapshot s = TakeSnapshot();
    const EditRule rule = Rule(s);
    CViewData viewData;
    bool modified = false;
    // Data goes out for all kEntries, although the layout has controls for m_entryCount only; the
    // surplus entries are sent as disabled.
    for (int i = 0; i < kEntries; ++i) {
        for (int f = Field::kMaterialName; f <= Field::kPartNumber4; ++f) {
            const Field field = static_cast<Field>(f);
            const bool changed = s.edit.lists[field][i] != s.sensor.lists[field][i];
            modified = modified || changed;
            viewData.AddControlData(Tag(i, field), s.edit.lists[field][i], _bstr_t(L""), rule.IsEnabled(Tag(i, field)), changed);
            viewData.SetTooltip(Tooltip(field));
        }
    }
    Notify(14, viewData.GetXml());
    Notify(30, modified ? L"true" : L"false");
    return true;
}

bool MeasurementSensingPartNumbersView::OnValueChange(const _bstr_t& tag, const _bstr_t& value)
{
    const bool enter = ReturnPressedSinceLastLook();
    if (!TakesEdit([&] { return Rule(TakeSnapshot()); }, tag, value)) {
        if (enter)
            FocusApply();
        return false;
    }
    bool function = false;
    {
        CAutoLock lock(m_recordLock);
        for (int i = 0; i < kEntries; ++i)
            for (int f = Field::kMaterialName; f <= Field::kPartNumber4; ++f)
                if (tag == Tag(i, static_cast<Field>(f))) {
                    m_editRec.lists[f][i] = value;
                    // The tags differ from one another, so at most one pair matches and no later
                    // match can reset this flag.
                    function = f == Field::kCalcFunction;
                }
    }
    UpdateViewData();
    // A newly chosen function calls FocusApply just as Return does; a name or a part number needs
    // Return for it.
    if (function || enter)
        FocusApply();
    return true;
}

_bstr_t MeasurementSensingPartNumbersView::GetAppLayout()
{
    const Snapshot s = TakeSnapshot();
    // These are the functions of the last read. Before the first one the mask is 0 and the combo
    // boxes have no choices.
    const std::vector<_bstr_t> functions = Functions(s.functionMask);
    CUILayoutDescription layout;
    layout.AddGenericView(kViewId, 0, false, 0);
    for (int i = 0; i < m_entryCount; ++i) {
        // Ten ids are set aside for an entry and seven used: the first has 18501 for its caption
        // up to 18507 for its fourth part number, the second starts at 18511.
        const ULONG id = 18501 + 10 * static_cast<ULONG>(i);
        layout.AddCaptionControl(id, T(L"01") + _bstr_t((L" " + std::to_wstring(i + 1) + L" ").c_str()) + T(L"02"));
        layout.AddTextControl(id + 1, Tag(i, Field::kMaterialName), Label(Field::kMaterialName), -1, false);
        layout.AddComboBoxControl(id + 2, Tag(i, Field::kCalcFunction), Label(Field::kCalcFunction), false);
        for (const _bstr_t& function : functions)
            layout.AddChoice(function, function);
        for (Field field : kPartNumbers)
            layout.AddTextControl(id + 3 + (field - Field::kPartNumber1), Tag(i, field), Label(field), -1, false);
    }
    return layout.GetXml();
}

void MeasurementSensingPartNumbersView::ExportDocumentation(FileHandler& report)
{
    // The same test as in the material page's export, so the two pages agree on which sensors get
    // these sections.
    if (!MeasurementSensingMaterialView::OffersPage(m_viewManager.GetSensorIdentityCopy()))
        return;
    ReadRecord();
    const Snapshot s = TakeSnapshot();
    for (int i = 0; i < m_entryCount; ++i) {
        const _bstr_t head = T(L"01") + _bstr_t((L" " + std::to_wstring(i + 1) + L": ").c_str());
        // Entries without a name are listed as well, so the report has six lines for each entry
        // the sensor has.
        for (int f = Field::kMaterialName; f <= Field::kPartNumber4; ++f)
            report.WriteLine(head + Label(static_cast<Field>(f)) + _bstr_t(L"\t") + s.sensor.lists[f][i], false);
    }
    report.WriteLine(L"", false);
}
