/*
 * Keeps two records of the page, one as the sensor last reported it and one with the user's edits,
 * and treats each difference between them as a pending change. ReadRecord fills both with the same
 * values, OnValueChange alters the edit record alone, and WriteRecord compares them again to
 * decide which registers to write. Transfers, layout and report work on a copy from Take, so the
 * lock is not held while the sensor is being talked to. Rule derives the open fields from such a
 * copy and is asked twice: when an edit arrives and again before anything is written.
 */
#include "CalibrationNewSetsView.h"

#include "AutoLock.h"
#include "CalibrationPointRules.h"
#include "CalibrationSetChoices.h"
#include "Conversions.h"
#include "FileHandler.h"
#include "LanguageSupport.h"
#include "ModbusHelper.h"
#include "ReturnKey.h"
#include "StandardUse.h"
#include "StrictConversions.h"
#include "UILayoutDescription.h"
#include "ValueTextConversions.h"
#include "ViewData.h"
#include "ViewManager.h"

#include "platform/ui/winuser.h"

namespace {

using Rec = CalibrationNewSetsRecord;

// Both registers here hold a 32-bit mask over two registers, with bit i standing for set i + 1.
constexpr int kPresentRegister = 10268;
constexpr int kSelectedRegister = 10270;
// A set block takes 12 registers, 8 for the name and 4 for the two use masks: the third set starts
// at 38656 + 24 = 38680 and its masks at 38688. A standard's block takes 32, with its code at the
// start and its unit and value from register 16 on.
constexpr int kFirstSetRegister = 38656;
constexpr int kFirstStandardRegister = 38784;

_bstr_t T(const wchar_t* number) { return TranslateText(_bstr_t(L"CalibrationNewSetsViewGetAppLayout") + _bstr_t(number)); }
_bstr_t Number(int n) { return CConversions::from_int(n); }

// The block offset of the set a selection names: its highest bit of 0 to 9.
int SetOf(ULONG selection)
{
    // Later bits overwrite earlier ones, so 5 (bits 0 and 2) gives 2. A selection of 0, or one
    // with bits above 9 only, gives -1, which callers must handle before using it as an index or
    // offset.
    int set = -1;
    for (int i = 0; i < CalibrationNewSetsView::kSets; ++i)
        if (selection & (1u << i))
            set = i;
    return set;
}

// Compares only what the user can edit. The raw masks are left out because OnValueChange never
// touches them; they change on a read.
bool ContentChanged(const Rec& e, const Rec& r) { return e.setDescription != r.setDescription || e.stdUse != r.stdUse; }

// Any code outside "0" to "3", the empty one included, gives an empty text, so a standard without
// a known use shows nothing.
_bstr_t UseText(const _bstr_t& code)
{
    const wchar_t* keys[4] = {L"13", L"14", L"15", L"16"};
    for (int i = 0; i < 4; ++i)
        if (code == Number(i))
            return T(keys[i]);
    return L"";
}

} // namespace

CalibrationNewSetsView::CalibrationNewSetsView(ViewManager& viewManager) : AbstractView(viewManager), m_modbus(viewManager.GetCore()) {}

CalibrationNewSetsView::~CalibrationNewSetsView() = default;

// The tag counts from 0 while the captions count from 1: standard 1 on the page is "stdUse0".
// Rule, view data, layout and writing must all build the tag here to match.
_bstr_t CalibrationNewSetsView::UseTag(int standard) { return _bstr_t(L"stdUse") + Number(standard); }

// The values are listed in the order in which Snapshot declares its members; reordering the struct
// means reordering this list.
CalibrationNewSetsView::Snapshot CalibrationNewSetsView::Take()
{
    CAutoLock lock(m_lock);
    return {m_sensorRec, m_editRec, m_presentSets, m_setNames, m_standardTexts};
}

EditRule CalibrationNewSetsView::Rule(const Snapshot& s) const
{
    const bool editable = CalibrationSetChoices::CanEdit(m_viewManager.GetSensorIdentityCopy().operatorLevel);
    // With no set selected (a selection of 0) the set's content is no
    // set's: its fields stay closed.
    const bool noSet = SetOf(StrictConversions::ToUnsigned(s.sensor.setSelected.length() ? s.sensor.setSelected : _bstr_t(L"0"))) < 0;
    // The content on show belongs to the set the sensor uses. Once another set is chosen but not
    // applied, its fields close, or the old set's name and uses would be written into the new
    // set's block.
    const bool content = editable && !noSet && s.edit.setSelected == s.sensor.setSelected;
    // Only one set the sensor holds can be selected.
    std::vector<_bstr_t> sets;
    // Choices are the decimal text of the set's bit: a present mask of 5 offers "1" and "4", not
    // "1" and "3". The layout builds its choice values in the same way.
    for (int i = 0; i < kSets; ++i)
        if (s.presentSets & (1u << i))
            sets.push_back(CConversions::from_uint(1u << i));
    EditRule rule;
    // The counterpart of the condition above: pending content changes close the selection, so the
    // two kinds of edit can't be pending together.
    rule.AddChoice(L"setSelected", editable && !ContentChanged(s.edit, s.sensor), sets, T(L"02"));
    rule.AddText(L"setDescription", content, 16, T(L"04"));
    // The layout shows the use of a standard only where the sensor names
    // one; a field is enabled only where the layout shows it.
    for (int j = 0; j < kStandards; ++j)
        rule.AddChoice(UseTag(j), content && s.standardTexts[j].length() != 0, {L"0", L"1", L"2", L"3"},
                       T(L"11") + _bstr_t(L" ") + Number(j + 1) + _bstr_t(L" ") + T(L"12"));
    // Only a user who could otherwise edit is given the text about the missing selection; for the
    // others the level is what closes the fields.
    if (noSet && editable) {
        rule.Close(L"setDescription", T(L"05"));
        for (int j = 0; j < kStandards; ++j)
            rule.Close(UseTag(j), T(L"05"));
    }
    return rule;
}

bool CalibrationNewSetsView::UpdateViewData()
{
    const Snapshot s = Take();
    const EditRule rule = Rule(s);
    CViewData viewData;
    bool modified = false;
    auto add = [&](const _bstr_t& tag, const _bstr_t& edit, const _bstr_t& sensor, const wchar_t* tooltip) {
        const bool changed = edit != sensor;
        modified = modified || changed;
        viewData.AddControlData(tag, edit, L"", rule.IsEnabled(tag), changed);
        viewData.SetTooltip(T(tooltip));
    };
    add(L"setSelected", s.edit.setSelected, s.sensor.setSelected, L"02Tooltip");
    add(L"setDescription", s.edit.setDescription, s.sensor.setDescription, L"04Tooltip");
    for (int j = 0; j < kStandards; ++j)
        add(UseTag(j), s.edit.stdUse[j], s.sensor.stdUse[j], L"12Tooltip");
    Notify(14, viewData.GetXml());
    Notify(30, modified ? L"true" : L"false");
    return true;
}

bool CalibrationNewSetsView::OnValueChange(const _bstr_t& tag, const _bstr_t& value)
{
    // Fetched before the edit is judged, because Return moves the focus to Apply whether the edit
    // is taken or refused.
    const bool enter = ReturnPressedSinceLastLook();
    if (!TakesEdit([&] { return Rule(Take()); }, tag, value)) {
        if (enter)
            FocusApply();
        return false;
    }
    {
        // The lock covers just the assignment; UpdateViewData below takes it again through Take.
        CAutoLock lock(m_lock);
        if (tag == L"setSelected")
            m_editRec.setSelected = value;
        else if (tag == L"setDescription")
            m_editRec.setDescription = value;
        for (int j = 0; j < kStandards; ++j)
            if (tag == UseTag(j))
                m_editRec.stdUse[j] = value;
    }
    UpdateViewData();
    // Picking from a list completes an edit at once, while the description is typed text and is
    // complete only on Return.
    if (enter || tag != L"setDescription")
        FocusApply();
    return true;
}

bool CalibrationNewSetsView::ReadRecord()
{
    // Starting from the present state means that values not reached before a failure keep what
    // they had, instead of turning empty.
    Snapshot s = Take();
    bool standardsRead = false;
    {
        CAutoLock lock(m_lock);
        standardsRead = m_standardsRead;
    }
    Rec& r = s.sensor;
    CBaseException failure;
    try {
        ModbusHelper helper;
        Progress(L"true");
        Progress(L"0");
        s.presentSets = static_cast<ULONG>(m_modbus.ReadRegisters(kPresentRegister, 2).GetLong());
        // Progress runs in steps of 2 from 2 to 20 over the ten sets and from 22 to 84 over the 32
        // standards. Once the standards have been read, later reads skip the second stretch.
        for (int i = 0; i < kSets; ++i) {
            Progress(Number(2 * i + 2));
            if (s.presentSets & (1u << i))
                s.setNames[i] = helper.GetSensorText(m_modbus.ReadRegisters(kFirstSetRegister + 12 * i, 8).GetString(16));
        }
        // The table of standards is read once per page object, since it costs up to two transfers
        // for each standard. The flag is set only after the whole loop, so a read that broke off
        // halfway is repeated in full.
        if (!standardsRead) {
            for (int j = 0; j < kStandards; ++j) {
                Progress(Number(2 * j + 22));
                const _bstr_t code = m_modbus.ReadRegisters(kFirstStandardRegister + 32 * j, 8).GetString(16);
                // An empty code marks an unused entry; its cleared text is what later hides the
                // standard in the layout and closes its field in Rule.
                if (code.length() == 0) {
                    s.standardTexts[j] = L"";
                    continue;
                }
                // The getters consume the data in sequence, so the unit must be taken before the
                // value.
                ModbusData data = m_modbus.ReadRegisters(kFirstStandardRegister + 32 * j + 16, 8);
                const ULONG unit = static_cast<ULONG>(data.GetLong());
                const _bstr_t value = FormatDouble(data.GetFloat(), 3);
                s.standardTexts[j] = helper.GetSensorText(code) + _bstr_t(L" ") + value + (unit ? m_modbus.GetUnitText(unit) : _bstr_t(L""));
            }
            standardsRead = true;
        }
        const ULONG selected = static_cast<ULONG>(m_modbus.ReadRegisters(kSelectedRegister, 2).GetLong());
        r.setSelected = CConversions::from_uint(selected);
        const int set = SetOf(selected);
        // No set selected: no set's name or use shows, not even the one
        // read before.
        r.setDescription = L"";
        r.stdUse.fill(L"");
        r.firstMask = r.secondMask = 0;
        if (set >= 0) {
            r.setDescription = s.setNames[set];
            ModbusData masks = m_modbus.ReadRegisters(kFirstSetRegister + 12 * set + 8, 4);
            r.firstMask = static_cast<ULONG>(masks.GetLong());
            r.secondMask = static_cast<ULONG>(masks.GetLong());
            // Bit j of either mask belongs to standard j + 1, and the pair of bits makes up its
            // use code: standard 6 is bit 5 (0x20) in both.
            for (int j = 0; j < kStandards; ++j)
                r.stdUse[j] = StandardUse::Code((r.firstMask >> j) & 1u, (r.secondMask >> j) & 1u);
        }
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    // Outside the try block, so the progress display also ends after a failed read.
    Progress(L"false");
    {
        // Runs after a failure too, and replaces the edit record, so pending edits are dropped by
        // every read. The comparison has to come before the assignments, which overwrite the old
        // values it needs.
        CAutoLock lock(m_lock);
        // A set named anew is another caption of its choice.
        if (s.presentSets != m_presentSets || s.setNames != m_setNames)
            m_viewManager.SetLayoutFlag(true);
        m_presentSets = s.presentSets;
        m_setNames = s.setNames;
        m_standardTexts = s.standardTexts;
        m_standardsRead = standardsRead;
        m_sensorRec = r;
        m_editRec = r;
    }
    return EndRead(failure);
}

bool CalibrationNewSetsView::WriteRecord()
{
    const Snapshot s = Take();
    const Rec& e = s.edit;
    const Rec& r = s.sensor;
    std::vector<std::pair<_bstr_t, _bstr_t>> edits;
    if (e.setSelected != r.setSelected)
        edits.emplace_back(L"setSelected", e.setSelected);
    if (e.setDescription != r.setDescription)
        edits.emplace_back(L"setDescription", e.setDescription);
    for (int j = 0; j < kStandards; ++j)
        if (e.stdUse[j] != r.stdUse[j])
            edits.emplace_back(UseTag(j), e.stdUse[j]);
    // All edits are judged before the first register is written, so a refusal can't leave some of
    // them applied.
    if (const auto refusal = Rule(s).FirstRefusal(edits)) {
        ReportRefusal(*refusal);
        return false;
    }
    CBaseException failure;
    try {
        const ULONG selection = StrictConversions::ToUnsigned(e.setSelected.length() ? e.setSelected : _bstr_t(L"0"));
        // With no set selected the rule took no change of the content.
        const int offset = 12 * std::max(SetOf(selection), 0);
        // The selection is a mask, not an index: choosing the third set writes 4.
        if (e.setSelected != r.setSelected) {
            ModbusData data;
            data.Owner(L"setSelected");
            data.PutLong(static_cast<LONG>(selection));
            m_modbus.WriteRegisters(kSelectedRegister, data);
        }
        if (e.setDescription != r.setDescription) {
            ModbusData data;
            data.Owner(L"setDescription");
            data.PutString(16, e.setDescription);
            m_modbus.WriteRegisters(kFirstSetRegister + offset, data);
        }
        if (e.stdUse != r.stdUse) {
            // Starting from the masks as read keeps the bits of unedited standards; editing
            // standard 3 alters nothing but bit 2.
            ULONG first = r.firstMask, second = r.secondMask;
            for (int j = 0; j < kStandards; ++j)
                if (e.stdUse[j] != r.stdUse[j]) {
                    first = StandardUse::WithBit(first, j, StandardUse::First(e.stdUse[j]));
                    second = StandardUse::WithBit(second, j, StandardUse::Second(e.stdUse[j]));
                }
            // Each use edited is a bit of both masks.
            ModbusData data;
            // The first mask goes out before the second, the order in which ReadRecord takes them
            // from the same four registers.
            for (bool mask : {true, false}) {
                for (int j = 0; j < kStandards; ++j)
                    if (e.stdUse[j] != r.stdUse[j])
                        data.Owner(UseTag(j));
                data.PutLong(static_cast<LONG>(mask ? first : second));
            }
            m_modbus.WriteRegisters(kFirstSetRegister + offset + 8, data);
        }
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    // Neither record is updated here, so the written values still count as changes until a read
    // brings them back from the sensor.
    return ProcessModbusError(failure);
}

AbstractView::ItemChoice CalibrationNewSetsView::Choice()
{
    // Both values are copied under one lock, so they can't come from different reads.
    CAutoLock lock(m_lock);
    return {L"setSelected", m_editRec.setSelected, m_sensorRec.setSelected};
}

_bstr_t CalibrationNewSetsView::GetAppLayout()
{
    const Snapshot s = Take();
    CUILayoutDescription layout;
    layout.AddGenericView(kViewId, 0, false, 0);
    layout.AddCaptionControl(4501, T(L"01"));
    layout.AddComboBoxControl(4502, L"setSelected", T(L"02"), false);
    for (int i = 0; i < kSets; ++i)
        if (s.presentSets & (1u << i))
            layout.AddChoice(T(L"03") + _bstr_t(L" ") + Number(i + 1) + _bstr_t(L": ") + s.setNames[i], CConversions::from_uint(1u << i));
    layout.AddTextControl(4503, L"setDescription", T(L"04"), -1, false);
    for (int j = 0; j < kStandards; ++j) {
        if (s.standardTexts[j].length() == 0)
            continue;
        // Captions take the ids 4510 to 4541 and lists 4550 to 4581, so more than 40 standards
        // would make the ranges collide.
        const LONG offset = j;
        layout.AddCaptionControl(4510 + offset, T(L"11") + _bstr_t(L" ") + Number(j + 1) + _bstr_t(L": ") + s.standardTexts[j]);
        layout.AddComboBoxControl(4550 + offset, UseTag(j), T(L"12"), false);
        for (int code = 0; code < 4; ++code)
            layout.AddChoice(UseText(Number(code)), Number(code));
    }
    return layout.GetXml();
}

void CalibrationNewSetsView::ExportDocumentation(FileHandler& report)
{
    if (m_viewManager.GetSensorIdentityCopy().operatorLevel != L"H")
        return;
    // Reports what the sensor holds now, not what is being edited; the read also discards pending
    // edits.
    ReadRecord();
    const Snapshot s = Take();
    const _bstr_t page = T(L"01") + _bstr_t(L": ");
    const bool selected = SetOf(StrictConversions::ToUnsigned(s.sensor.setSelected.length() ? s.sensor.setSelected : _bstr_t(L"0"))) >= 0;
    CalibrationPointRules::ReportLine(report, page + T(L"02"), s.sensor.setDescription);
    // Unlike the layout, the report goes through all 32 standards, including those without a text.
    for (int j = 0; j < kStandards; ++j)
        CalibrationPointRules::ReportLine(report, page + T(L"11") + _bstr_t(L" ") + Number(j + 1) + _bstr_t(L" ") + T(L"12"),
                                          selected ? UseText(s.sensor.stdUse[j]) : _bstr_t(L""));
    report.WriteLine(L"", false);
}
