/*
 * Shows the sensor's selected calibration set for editing and writes the changed parts back.
 * ReadRecord fills a sensor record and an equal edit record; OnValueChange alters the edit record
 * alone, so a field counts as edited while the two differ, and UpdateViewData, Rule and
 * WriteRecord go by that difference. Rule decides from one snapshot what is open, and is built
 * anew for display, for an incoming edit and before writing. The uses travel as two bits per
 * standard in a mask and appear on the page as the codes "0" to "3".
 */
#include "CalibrationSetsView.h"

#include "AutoLock.h"
#include "Conversions.h"
#include "FileHandler.h"
#include "LanguageSupport.h"
#include "ModbusHelper.h"
#include "ReturnKey.h"
#include "StrictConversions.h"
#include "UILayoutDescription.h"
#include "ValueTextConversions.h"
#include "ViewData.h"
#include "ViewManager.h"

#include "platform/ui/winuser.h"

namespace {

constexpr int kStandards = CalibrationSetsRecord::kStandards;
constexpr int kInfo1Register = 9512;
constexpr int kInfo2Register = 9520;
constexpr int kSystemMaskRegister = 9528;
constexpr int kOperatorMaskRegister = 9530;
constexpr int kFirstStandardRegister = 9536;

_bstr_t T(const wchar_t* number) { return TranslateText(_bstr_t(L"CalibrationSetsViewGetAppLayout") + _bstr_t(number)); }

_bstr_t Number(int n) { return CConversions::from_int(n); }

// Standard i, counted from 0, owns bits i and i + 16 of a mask; bits 12 to 15 and 28 to 31 belong
// to none.
bool First(ULONG mask, int i) { return (mask >> i) & 1u; }
bool Second(ULONG mask, int i) { return (mask >> (i + 16)) & 1u; }

// The use code of standard i in a mask: "1" first bit, "2" both, "3" the
// second alone; the system use has no "3".
_bstr_t UseCode(ULONG mask, int i, bool system)
{
    // For standard 0, 0x00010001 gives "2" and 0x00000001 gives "1", while 0x00010000 gives "3" as
    // an operator use but "0" as a system use.
    if (First(mask, i))
        return Second(mask, i) ? L"2" : L"1";
    return (Second(mask, i) && !system) ? L"3" : L"0";
}

// The two use bits of a code; none for a text that is no code.
ULONG UseBits(const _bstr_t& code, int i)
{
    // For standard 2 the bits are 0x00000004 and 0x00040000, so code "2" gives 0x00040004.
    const ULONG first = 1u << i, second = 1u << (i + 16);
    if (code == L"1")
        return first;
    if (code == L"2")
        return first | second;
    if (code == L"3")
        return second;
    return 0;
}

// The mask as read, with the use bits of every standard whose code was
// edited replaced; the bits of unedited standards and the bits no standard
// uses stay as the sensor holds them.
ULONG EditedMask(ULONG read, const std::array<_bstr_t, kStandards>& sensor, const std::array<_bstr_t, kStandards>& edit)
{
    ULONG mask = read;
    for (int i = 0; i < kStandards; ++i) {
        // Skipping equal codes matters for a system use with the second bit alone: it reads as
        // "0", and rewriting it from that code would clear the bit.
        if (edit[i] == sensor[i])
            continue;
        // Both bits are cleared before the new ones are set: with 0x00030003 read and standard 1
        // edited to "1", clearing leaves 0x00010001 and the result is 0x00010003.
        mask &= ~((1u << i) | (1u << (i + 16)));
        mask |= UseBits(edit[i], i);
    }
    return mask;
}

_bstr_t UseText(const _bstr_t& code)
{
    if (code == L"0")
        return T(L"23");
    if (code == L"1")
        return T(L"24");
    if (code == L"2")
        return T(L"25");
    if (code == L"3")
        return T(L"27");
    return L"";
}

_bstr_t UnitSuffix(const _bstr_t& type)
{
    if (type == L"QJT")
        return L" %-vol";
    if (type == L"ZUB")
        return L" pH";
    if (type == L"WFQ")
        return L" mV";
    if (type == L"JKV" || type == L"XUJ")
        return L" uS/cm";
    return L"";
}

bool ContentChanged(const CalibrationSetsRecord& a, const CalibrationSetsRecord& b)
{
    // Standard values are left out because no edit changes them, and the masks because edits live
    // in the codes until WriteRecord turns them into bits.
    return a.setManuf != b.setManuf || a.setInfo1 != b.setInfo1 || a.setInfo2 != b.setInfo2 || a.stdSystem != b.stdSystem ||
           a.stdOperator != b.stdOperator;
}

// The operator choices of standard i the system mask allows.
std::vector<_bstr_t> OperatorCodes(ULONG systemMask, int i)
{
    // Works on the mask bits, not on the shown system code: both bits offer all four codes, the
    // first alone "0" and "1", the second alone "0" and "3", although that last system use is
    // shown as "0".
    std::vector<_bstr_t> codes{L"0"};
    if (First(systemMask, i))
        codes.emplace_back(L"1");
    if (First(systemMask, i) && Second(systemMask, i))
        codes.emplace_back(L"2");
    if (Second(systemMask, i))
        codes.emplace_back(L"3");
    return codes;
}

_bstr_t CodeCaption(const _bstr_t& code) { return UseText(code); }

} // namespace

CalibrationSetsView::CalibrationSetsView(ViewManager& viewManager) : AbstractView(viewManager), m_modbus(viewManager.GetCore()) {}

CalibrationSetsView::~CalibrationSetsView() = default;

_bstr_t CalibrationSetsView::SystemTag(int standard) { return _bstr_t(L"stdSystem") + Number(standard); }
_bstr_t CalibrationSetsView::OperatorTag(int standard) { return _bstr_t(L"stdOperator") + Number(standard); }

_bstr_t CalibrationSetsView::Level() const { return m_viewManager.GetSensorIdentityCopy().operatorLevel; }

CalibrationSetsView::Snapshot CalibrationSetsView::Take()
{
    CAutoLock lock(m_lock);
    // Records, sets and mask are copied under one lock, so a rule or a write does not mix states
    // from before and after a read. Until a layout was built there is no remembered mask, and the
    // mask as read is used.
    return {m_sensorRec, m_editRec, m_sets, m_layoutBuilt ? m_layoutSystemMask : m_sensorRec.systemMask};
}

EditRule CalibrationSetsView::Rule(const Snapshot& s, const _bstr_t& level) const
{
    const bool editable = CalibrationSetChoices::CanEdit(level);
    // Each kind of edit closes the other: once a new set is chosen, the name, texts and uses are
    // closed, and once one of those is changed, the selection is closed, until the edit is undone
    // or the record is read again. If both had changed, both flags would be false.
    const bool selection = editable && !ContentChanged(s.edit, s.sensor);
    const bool content = editable && s.edit.caliSetSel == s.sensor.caliSetSel;
    EditRule rule;
    rule.AddChoice(L"caliSetSel", selection, s.sets.Tags(level), T(L"02"));
    rule.AddText(L"setManuf", content, 16, T(L"12"));
    rule.AddText(L"setInfo1", content, 16, T(L"13"));
    rule.AddText(L"setInfo2", content, 16, T(L"14"));
    for (int i = 0; i < kStandards; ++i) {
        const _bstr_t standard = T(L"21") + _bstr_t(L" ") + Number(i + 1) + _bstr_t(L" ");
        rule.AddChoice(SystemTag(i), content, {L"0", L"1", L"2"}, standard + T(L"22"));
        // An edited system use is the one written: the operator use follows
        // it (the page itself turns the operator use to fit it), not the
        // system use the layout was built from.
        const ULONG systemUse = s.edit.stdSystem[i] != s.sensor.stdSystem[i] ? UseBits(s.edit.stdSystem[i], i) : s.offeredMask;
        rule.AddChoice(OperatorTag(i), content, OperatorCodes(systemUse, i), standard + T(L"26"));
    }
    return rule;
}

bool CalibrationSetsView::UpdateViewData()
{
    const Snapshot s = Take();
    const EditRule rule = Rule(s, Level());
    CViewData viewData;
    bool modified = false;
    auto add = [&](const _bstr_t& tag, const _bstr_t& edit, const _bstr_t& sensor, const wchar_t* tooltip) {
        const bool changed = edit != sensor;
        modified = modified || changed;
        viewData.AddControlData(tag, edit, L"", rule.IsEnabled(tag), changed);
        viewData.SetTooltip(TranslateText(_bstr_t(L"CalibrationSetsViewGetAppLayout") + _bstr_t(tooltip)));
    };
    add(L"caliSetSel", s.edit.caliSetSel, s.sensor.caliSetSel, L"01Tooltip");
    add(L"setManuf", s.edit.setManuf, s.sensor.setManuf, L"12Tooltip");
    add(L"setInfo1", s.edit.setInfo1, s.sensor.setInfo1, L"13Tooltip");
    add(L"setInfo2", s.edit.setInfo2, s.sensor.setInfo2, L"13Tooltip");
    for (int i = 0; i < kStandards; ++i)
        add(SystemTag(i), s.edit.stdSystem[i], s.sensor.stdSystem[i], L"22Tooltip");
    for (int i = 0; i < kStandards; ++i)
        add(OperatorTag(i), s.edit.stdOperator[i], s.sensor.stdOperator[i], L"26Tooltip");
    Notify(14, viewData.GetXml());
    Notify(30, modified ? L"true" : L"false");
    return true;
}

bool CalibrationSetsView::OnValueChange(const _bstr_t& tag, const _bstr_t& value)
{
    // Return pressed since the last look: the value was confirmed, and the
    // control moves on to its apply button.
    const bool enter = ReturnPressedSinceLastLook();
    // The rule is built from a fresh snapshot, so an edit is judged with the edits already taken
    // in mind. A refused value leaves the edit record as it was, but a pressed Return still moves
    // the focus.
    if (!TakesEdit([&] { return Rule(Take(), Level()); }, tag, value)) {
        if (enter)
            FocusApply();
        return false;
    }
    {
        CAutoLock lock(m_lock);
        CalibrationSetsRecord& e = m_editRec;
        if (tag == L"caliSetSel")
            e.caliSetSel = value;
        else if (tag == L"setManuf")
            e.setManuf = value;
        else if (tag == L"setInfo1")
            e.setInfo1 = value;
        else if (tag == L"setInfo2")
            e.setInfo2 = value;
        for (int i = 0; i < kStandards; ++i) {
            if (tag == OperatorTag(i))
                e.stdOperator[i] = value;
            if (tag != SystemTag(i))
                continue;
            // The operator use cannot go beyond the system use.
            e.stdSystem[i] = value;
            // A system use of "2" needs no adjustment, as it allows every operator code. With "1",
            // an operator use of "2" or "3" becomes "1"; without this the code could lie outside
            // the choices Rule allows for the new system use.
            if (value == L"0")
                e.stdOperator[i] = L"0";
            else if (value == L"1" && (e.stdOperator[i] == L"2" || e.stdOperator[i] == L"3"))
                e.stdOperator[i] = L"1";
        }
    }
    // Called after the lock's block has ended, since UpdateViewData takes the lock itself through
    // Take.
    UpdateViewData();
    // A choice is complete when it arrives and moves the focus at once; the three text fields wait
    // for Return.
    if (enter || (tag != L"setManuf" && tag != L"setInfo1" && tag != L"setInfo2"))
        FocusApply();
    return true;
}

bool CalibrationSetsView::ReadRecord()
{
    const _bstr_t level = Level();
    const _bstr_t suffix = UnitSuffix(m_viewManager.GetSensorIdentityCopy().typeCode);
    CalibrationSetsRecord rec;
    CalibrationSetChoices sets;
    {
        CAutoLock lock(m_lock);
        // Starting from the last records means that a read that fails halfway keeps the former
        // values of the fields it did not reach.
        rec = m_sensorRec;
        sets = m_sets;
    }
    CBaseException failure;
    try {
        ModbusHelper helper;
        // Runs first because at the editing levels it selects each set in turn; the registers read
        // below belong to the selected set, so they have to wait until the scan is over.
        sets.Read(m_modbus, level);
        // The standards lie 16 registers apart, with 8 read for each: standard 1 at 9536, standard
        // 2 at 9552, standard 12 at 9712.
        for (int i = 0; i < kStandards; ++i)
            rec.stdValue[i] = FormatDouble(m_modbus.ReadRegisters(kFirstStandardRegister + 16 * i, 8).GetFloat(), -1) + suffix;
        rec.caliSetSel = CConversions::from_uint(static_cast<ULONG>(m_modbus.ReadRegisters(CalibrationSetChoices::kSelectionRegister, 2).GetLong()));
        rec.setManuf = helper.GetSensorText(m_modbus.ReadRegisters(CalibrationSetChoices::kNameRegister, 8).GetString(16));
        rec.setInfo1 = m_modbus.ReadRegisters(kInfo1Register, 8).GetString(16);
        rec.setInfo2 = m_modbus.ReadRegisters(kInfo2Register, 8).GetString(16);
        rec.systemMask = static_cast<ULONG>(m_modbus.ReadRegisters(kSystemMaskRegister, 2).GetLong());
        rec.operatorMask = static_cast<ULONG>(m_modbus.ReadRegisters(kOperatorMaskRegister, 2).GetLong());
        for (int i = 0; i < kStandards; ++i) {
            rec.stdSystem[i] = UseCode(rec.systemMask, i, true);
            rec.stdOperator[i] = UseCode(rec.operatorMask, i, false);
        }
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    {
        CAutoLock lock(m_lock);
        // A set named anew is another caption of its choice.
        if (sets.Choices(level) != m_sets.Choices(level))
            m_viewManager.SetLayoutFlag(true);
        // Replaced only after the comparison above, which needs the former choices. Sets and
        // records are stored after a failed read too, and the edit record becomes equal to the
        // sensor record, so each read drops pending edits.
        m_sets = sets;
        m_sensorRec = rec;
        m_editRec = rec;
    }
    return EndRead(failure);
}

bool CalibrationSetsView::WriteRecord()
{
    const Snapshot s = Take();
    const EditRule rule = Rule(s, Level());
    const CalibrationSetsRecord& r = s.sensor;
    const CalibrationSetsRecord& e = s.edit;
    std::vector<std::pair<_bstr_t, _bstr_t>> edits;
    auto note = [&](const _bstr_t& tag, const _bstr_t& edit, const _bstr_t& sensor) {
        // Only differing fields are checked, so a value the sensor already holds is not refused
        // here, even one outside the choices.
        if (edit != sensor)
            edits.emplace_back(tag, edit);
    };
    note(L"caliSetSel", e.caliSetSel, r.caliSetSel);
    note(L"setManuf", e.setManuf, r.setManuf);
    note(L"setInfo1", e.setInfo1, r.setInfo1);
    note(L"setInfo2", e.setInfo2, r.setInfo2);
    for (int i = 0; i < kStandards; ++i) {
        note(SystemTag(i), e.stdSystem[i], r.stdSystem[i]);
        note(OperatorTag(i), e.stdOperator[i], r.stdOperator[i]);
    }
    if (const auto refusal = rule.FirstRefusal(edits)) {
        ReportRefusal(*refusal);
        return false;
    }

    CBaseException failure;
    try {
        // Each use edited is a bit of its mask.
        auto writeLong = [&](int reg, ULONG value, const std::vector<_bstr_t>& owners) {
            ModbusData data;
            for (const _bstr_t& tag : owners)
                data.Owner(tag);
            data.PutLong(static_cast<LONG>(value));
            m_modbus.WriteRegisters(reg, data);
        };
        auto writeText = [&](int reg, const wchar_t* tag, const _bstr_t& text) {
            ModbusData data;
            data.Owner(tag);
            data.PutString(16, text);
            m_modbus.WriteRegisters(reg, data);
        };
        auto usesEdited = [&](const std::array<_bstr_t, kStandards>& edit, const std::array<_bstr_t, kStandards>& sensor,
                              _bstr_t (*tag)(int)) {
            std::vector<_bstr_t> owners;
            for (int i = 0; i < kStandards; ++i)
                if (edit[i] != sensor[i])
                    owners.push_back(tag(i));
            return owners;
        };
        // Rule does not let a new selection and a content edit pass together, so the content
        // writes below go to the set that was read, not to a newly chosen one.
        if (e.caliSetSel != r.caliSetSel)
            writeLong(CalibrationSetChoices::kSelectionRegister, StrictConversions::ToUnsigned(e.caliSetSel), {L"caliSetSel"});
        if (e.setManuf != r.setManuf)
            writeText(CalibrationSetChoices::kNameRegister, L"setManuf", e.setManuf);
        if (e.setInfo1 != r.setInfo1)
            writeText(kInfo1Register, L"setInfo1", e.setInfo1);
        if (e.setInfo2 != r.setInfo2)
            writeText(kInfo2Register, L"setInfo2", e.setInfo2);
        if (e.stdSystem != r.stdSystem) {
            const ULONG mask = EditedMask(r.systemMask, r.stdSystem, e.stdSystem);
            writeLong(kSystemMaskRegister, mask, usesEdited(e.stdSystem, r.stdSystem, &CalibrationSetsView::SystemTag));
            // The written mask is remembered, so a layout built before the next read offers
            // operator choices that fit the new system use, even if the operator write below
            // fails. The lock is taken after the register write and covers just the assignment.
            CAutoLock lock(m_lock);
            m_sensorRec.systemMask = mask;
        }
        // Compared with the codes as read, so an operator use that OnValueChange lowered to fit
        // its system use is written like one the user picked.
        if (e.stdOperator != r.stdOperator)
            writeLong(kOperatorMaskRegister, EditedMask(r.operatorMask, r.stdOperator, e.stdOperator),
                      usesEdited(e.stdOperator, r.stdOperator, &CalibrationSetsView::OperatorTag));
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    return ProcessModbusError(failure);
}

AbstractView::ItemChoice CalibrationSetsView::Choice()
{
    CAutoLock lock(m_lock);
    return {L"caliSetSel", m_editRec.caliSetSel, m_sensorRec.caliSetSel};
}

_bstr_t CalibrationSetsView::GetAppLayout()
{
    const _bstr_t level = Level();
    Snapshot s;
    {
        CAutoLock lock(m_lock);
        // The mask is remembered before Take, so the snapshot's offeredMask is the one this
        // layout's operator choices are built from. Rule keeps to these choices until the next
        // layout, save for a standard whose system use is edited.
        m_layoutSystemMask = m_sensorRec.systemMask;
        m_layoutBuilt = true;
    }
    s = Take();
    CUILayoutDescription layout;
    layout.AddGenericView(kViewId, 0, false, 0);
    layout.AddCaptionControl(4501, T(L"01"));
    layout.AddComboBoxControl(4502, L"caliSetSel", T(L"02"), false);
    for (const auto& [caption, tag] : s.sets.Choices(level))
        layout.AddChoice(caption, tag);
    layout.AddCaptionControl(4510, T(L"01") + _bstr_t(L": ") + T(L"11"));
    layout.AddTextControl(4511, L"setManuf", T(L"12"), 0, false);
    layout.AddTextControl(4512, L"setInfo1", T(L"13"), 0, false);
    layout.AddTextControl(4513, L"setInfo2", T(L"14"), 0, false);
    for (int i = 0; i < kStandards; ++i) {
        // Three id ranges of twelve: captions 4520 to 4531, system uses 4540 to 4551, operator
        // uses 4560 to 4571. The bases are 20 apart, so more than 20 standards would make ids
        // collide.
        const ULONG offset = static_cast<ULONG>(i);
        layout.AddCaptionControl(4520 + offset, T(L"21") + _bstr_t(L" ") + Number(i + 1) + _bstr_t(L":   ") + s.sensor.stdValue[i]);
        layout.AddComboBoxControl(4540 + offset, SystemTag(i), T(L"22"), false);
        for (const wchar_t* code : {L"0", L"1", L"2"})
            layout.AddChoice(CodeCaption(code), code);
        layout.AddComboBoxControl(4560 + offset, OperatorTag(i), T(L"26"), false);
        for (const _bstr_t& code : OperatorCodes(s.offeredMask, i))
            layout.AddChoice(CodeCaption(code), code);
    }
    return layout.GetXml();
}

void CalibrationSetsView::ExportDocumentation(FileHandler& report)
{
    const SensorIdentity identity = m_viewManager.GetSensorIdentityCopy();
    // Other generations and type "YVK" add nothing to the report, not even the closing blank line,
    // and cause no register access.
    if (identity.generation != L"M" || identity.typeCode == L"YVK")
        return;
    // The report shows the sensor's values, not the edits; this read also resets the edit record,
    // so unapplied edits are gone afterwards.
    ReadRecord();
    const CalibrationSetsRecord r = Take().sensor;
    const _bstr_t page = T(L"01") + _bstr_t(L": ");
    const _bstr_t tab = L"\t";
    report.WriteLine(page + T(L"12") + tab + r.setManuf, false);
    report.WriteLine(page + T(L"13") + tab + r.setInfo1, false);
    report.WriteLine(page + T(L"14") + tab + r.setInfo2, false);
    for (int i = 0; i < kStandards; ++i) {
        const _bstr_t standard = page + T(L"21") + _bstr_t(L" ") + Number(i + 1) + _bstr_t(L": ") + r.stdValue[i] + _bstr_t(L" ");
        report.WriteLine(standard + T(L"22") + tab + UseText(r.stdSystem[i]), false);
        report.WriteLine(standard + T(L"26") + tab + UseText(r.stdOperator[i]), false);
    }
    report.WriteLine(L"", false);
}
