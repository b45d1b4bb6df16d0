/*
 * Reads the sensor's clock and, for some sensors and levels, its service values as texts, lets the
 * user edit them and writes back what changed. Rules decides from the sensor identity which values
 * exist; Rule combines that with the current edits into what may be edited, and the view data,
 * OnValueChange and WriteRecord all consult it. The read and edit records are indexed by Field,
 * and a value counts as changed while its two texts differ. ReadRecord must come before
 * WriteRecord, because it fills m_shadow, whose blocks WriteRecord changes in part.
 */
#include "SystemTimeView.h"

#include "AutoLock.h"
#include "Conversions.h"
#include "FileHandler.h"
#include "LanguageSupport.h"
#include "ModbusHelper.h"
#include "ReturnKey.h"
#include "StringUtilities.h"
#include "StrictConversions.h"
#include "TextChoices.h"
#include "UILayoutDescription.h"
#include "ValueTextConversions.h"
#include "ViewData.h"
#include "ViewManager.h"

#include "platform/ui/winuser.h"

#include <iterator>
#include <map>
#include <stdexcept>

namespace {


// Index into a record's texts. CounterUnit is derived from the time base and has no tag in kTags,
// so it is neither edited nor written.
enum Field { Timebase, TimeCounter, CounterUnit, HartID, DistriCode, BleRFaddrHigh, BleRFaddrLow, FlashPage1, FlashPage2, FlashPage3, FlashPage4, Squwak };

// Start registers, with two registers per 32-bit value. From kIdentification on the blocks adjoin:
// 8238 plus 4 registers is 8242, plus 4 is 8246, plus 8 is 8254.
constexpr int kClock = 8232, kIdentification = 8238, kRadio = 8242, kFlash = 8246, kSquwak = 8254;

_bstr_t T(const std::wstring& number) { return TranslateText(_bstr_t((L"SystemTimeViewGetAppLayout" + number).c_str())); }

// What this sensor and login level offer. Service values need generation "H" and level "H"
// together. With those, type "YVK" at number 3 shows and reads the flash pages but has no squwak
// value, which it gets from 5 on; type "VQY" has squwak at every number, and from 3 on shows the
// flash pages without reading them. Documentation mode drops squwak alone.
struct Rules {
    Rules(const SensorIdentity& id, bool documentation)
    {
        const ULONG v = id.identificationNumber;
        levelH = id.operatorLevel == _bstr_t(L"H");
        mayEdit = IsOneOf(id.operatorLevel, {L"S", L"D", L"H"});
        service = id.generation == _bstr_t(L"H") && levelH;
        flashShown = service && v >= 3;
        flashRead = service && id.typeCode == _bstr_t(L"YVK") && v >= 3;
        squwakShown = service && ((id.typeCode == _bstr_t(L"YVK") && v > 4) || id.typeCode == _bstr_t(L"VQY")) && !documentation;
    }
    bool levelH, mayEdit, service, flashShown, flashRead, squwakShown;
};

struct Flash {
    const wchar_t* tag;
    Field field;
    ULONG id;
    const wchar_t* label;
};
// In the layout's order (page 4 first); the registers hold page 1 first.
const Flash kFlashPages[] = {{L"flashPage4", FlashPage4, 6341, L"32"},
                             {L"flashPage3", FlashPage3, 6342, L"33"},
                             {L"flashPage2", FlashPage2, 6343, L"34"},
                             {L"flashPage1", FlashPage1, 6344, L"35"}};

const std::pair<const wchar_t*, Field> kTags[] = {{L"timebase", Timebase},     {L"timeCounter", TimeCounter}, {L"hartID", HartID},
                                                  {L"distriCode", DistriCode}, {L"bleRFaddrHigh", BleRFaddrHigh}, {L"bleRFaddrLow", BleRFaddrLow},
                                                  {L"flashPage1", FlashPage1}, {L"flashPage2", FlashPage2}, {L"flashPage3", FlashPage3},
                                                  {L"flashPage4", FlashPage4}, {L"squwak", Squwak}};

const wchar_t* TagOf(Field field)
{
    for (const auto& [tag, f] : kTags)
        if (f == field)
            return tag;
    return L"";
}

} // namespace

SystemTimeView::SystemTimeView(ViewManager& viewManager) : AbstractView(viewManager), m_modbus(viewManager.GetCore()) {}

SystemTimeView::~SystemTimeView() = default;

ULONG SystemTimeView::ParseDateTime(const _bstr_t& text)
{
    ModbusHelper helper;
    const ULONG seconds = helper.ParseTime(text);
    // A field beyond its range would carry into the next unit: the text must
    // be the time's own.
    if (helper.FormatTime(seconds) != CStringUtilities::Trim(text))
        throw std::runtime_error("Value is out of range");
    return seconds;
}

// Copies both records under one lock, so that comparing them never mixes states from before and
// after a read.
SystemTimeView::Snapshot SystemTimeView::Take()
{
    CAutoLock lock(m_lock);
    return {m_read, m_edit};
}

EditRule SystemTimeView::Rule(const SensorIdentity& identity, const Snapshot& s) const
{
    const Rules rules(identity, m_viewManager.GetDocumentationFlag());
    const auto& r = s.read.texts;
    const auto& e = s.edit.texts;
    EditRule rule;
    // Time base and counter exclude each other: with "count" read, an edited counter closes the
    // time base, and choosing "date" closes the counter until "count" is chosen again. One write
    // therefore carries at most one of the two.
    rule.AddChoice(L"timebase", rules.mayEdit && e[TimeCounter] == r[TimeCounter], {L"count", L"date"}, T(L"02"));
    rule.AddField(L"timeCounter", r[Timebase] == _bstr_t(L"count") && e[Timebase] == r[Timebase], T(L"05"));
    // The service values only where the page read them for this sensor.
    rule.AddField(L"hartID", rules.service, T(L"12"));
    rule.AddField(L"distriCode", rules.service, T(L"13"));
    // The radio values are closed at every level, as WriteRecord has no write for their registers.
    rule.AddField(L"bleRFaddrHigh", false, T(L"22"));
    rule.AddField(L"bleRFaddrLow", false, T(L"23"));
    // Open only where ReadRecord fetched the flash block, which a write of one page needs for the
    // other pages.
    for (const Flash& f : kFlashPages)
        rule.AddField(f.tag, rules.flashRead, T(f.label));
    rule.AddField(L"squwak", rules.squwakShown, L"Squwak (LED)");
    return rule;
}

bool SystemTimeView::UpdateViewData()
{
    const Snapshot s = Take();
    const EditRule rule = Rule(m_viewManager.GetSensorIdentityCopy(), s);
    const auto& r = s.read.texts;
    const auto& e = s.edit.texts;
    CViewData viewData;
    bool modified = false;
    auto add = [&](const wchar_t* tag, Field field, const _bstr_t& unit, const _bstr_t& tooltip) {
        const bool changed = e[field] != r[field];
        modified = modified || changed;
        viewData.AddControlData(tag, e[field], UnitBeside(e[field], unit), rule.IsEnabled(tag), changed);
        viewData.SetTooltip(tooltip);
    };
    // Data goes out for every tag in kTags, whether or not the layout shows its control.
    add(L"timebase", Timebase, L"", T(L"02Tooltip"));
    add(L"timeCounter", TimeCounter, e[CounterUnit], T(L"05Tooltip"));
    add(L"hartID", HartID, L"", T(L"12Tooltip"));
    add(L"distriCode", DistriCode, L"", T(L"13Tooltip"));
    add(L"bleRFaddrHigh", BleRFaddrHigh, L"", T(L"2XTooltip"));
    add(L"bleRFaddrLow", BleRFaddrLow, L"", T(L"2XTooltip"));
    for (auto f = std::rbegin(kFlashPages); f != std::rend(kFlashPages); ++f)
        add(f->tag, f->field, L"", T(L"3XTooltip"));
    add(L"squwak", Squwak, L"", L"LED round light");
    Notify(14, viewData.GetXml());
    Notify(30, modified ? L"true" : L"false");
    return true;
}

bool SystemTimeView::OnValueChange(const _bstr_t& tag, const _bstr_t& value)
{
    const bool enter = ReturnPressedSinceLastLook();
    const bool taken = TakesEdit([&] { return Rule(m_viewManager.GetSensorIdentityCopy(), Take()); }, tag, value);
    if (taken) {
        {
            CAutoLock lock(m_lock);
            for (const auto& [t, field] : kTags)
                if (tag == _bstr_t(t))
                    m_edit.texts[field] = value;
        }
        // A new time base closes the counter for editing (and the other way
        // round): the layout first, then the values.
        if (tag == _bstr_t(L"timebase"))
            Notify(12, GetAppLayout());
        UpdateViewData();
    }
    if (enter || (taken && tag == _bstr_t(L"timebase")))
        FocusApply();
    return taken;
}

bool SystemTimeView::ReadRecord()
{
    const SensorIdentity identity = m_viewManager.GetSensorIdentityCopy();
    const Rules rules(identity, m_viewManager.GetDocumentationFlag());
    // Starts from the texts held so far: a value not offered for this sensor, or one after the
    // point where a read fails, keeps its former text. Squwak is never read, so it keeps its text
    // too.
    SystemTimeRecord record = Take().read;
    auto& f = record.texts;
    // Blocks from an earlier read must not serve as the base of a later partial write.
    m_shadow.Clear();
    Progress(L"true");
    Progress(L"25");
    CBaseException failure;
    try {
        f[Timebase] = FileHandler::ReadSetting(FileHandler::kTimebase, L"date");
        // Every setting other than "count" is treated as a date. A clock of 3600 shows as "3600"
        // with unit "s" for "count", and otherwise as the date text FormatTime makes of it.
        const bool count = f[Timebase] == _bstr_t(L"count");
        f[CounterUnit] = count ? L"s" : L"Y-M-D h:m:s";
        const ULONG clock = static_cast<ULONG>(m_modbus.ReadRegisters(kClock, 2).GetLong());
        f[TimeCounter] = count ? CConversions::from_uint(clock) : ModbusHelper().FormatTime(clock);
        if (rules.service) {
            Progress(L"50");
            // Read through m_shadow because WriteRecord changes this block in part; the radio
            // values are never written and are read directly. Each GetLong takes the next 32 bits,
            // so the calls must follow the register order.
            ModbusData identification = m_shadow.Read(m_modbus, kIdentification, 4);
            f[HartID] = FormatHex(static_cast<ULONG>(identification.GetLong()));
            f[DistriCode] = FormatHex(static_cast<ULONG>(identification.GetLong()));
            Progress(L"75");
            ModbusData radio = m_modbus.ReadRegisters(kRadio, 4);
            f[BleRFaddrLow] = FormatHex(static_cast<ULONG>(radio.GetLong()));
            f[BleRFaddrHigh] = FormatHex(static_cast<ULONG>(radio.GetLong()));
            Progress(L"100");
            if (rules.flashRead) {
                ModbusData flash = m_shadow.Read(m_modbus, kFlash, 8);
                for (Field page : {FlashPage1, FlashPage2, FlashPage3, FlashPage4})
                    f[page] = FormatHex(static_cast<ULONG>(flash.GetLong()));
            }
        }
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    // Outside the try block, so progress is ended after a failed read as well.
    Progress(L"false");
    {
        CAutoLock lock(m_lock);
        m_read = record;
        // Edits in progress are dropped, even when the read failed.
        m_edit = record;
    }
    return EndRead(failure);
}

bool SystemTimeView::WriteRecord()
{
    const Snapshot s = Take();
    const EditRule rule = Rule(m_viewManager.GetSensorIdentityCopy(), s);
    const auto& r = s.read.texts;
    const auto& e = s.edit.texts;
    std::vector<std::pair<_bstr_t, _bstr_t>> edits;
    for (const auto& [tag, field] : kTags)
        if (e[field] != r[field])
            edits.emplace_back(tag, e[field]);
    if (const auto refusal = rule.FirstRefusal(edits)) {
        ReportRefusal(*refusal);
        return false;
    }
    // Every edited text is converted before the first write.
    std::map<int, ULONG> values;
    for (const auto& [tag, field] : kTags) {
        // Only edited fields get into values, and the register writes below go by that. The time
        // base is a setting, not a register value, and is handled on its own.
        if (e[field] == r[field] || field == Timebase)
            continue;
        try {
            // Reverses the way each value is shown: the counter by its time base, squwak as an
            // unsigned number, the rest as hexadecimal.
            if (field == TimeCounter)
                values[field] = e[Timebase] == _bstr_t(L"count") ? StrictConversions::ToUnsigned(e[field]) : ParseDateTime(e[field]);
            else if (field == Squwak)
                values[field] = StrictConversions::ToUnsigned(e[field]);
            else
                values[field] = StrictConversions::ToHexWord(e[field]);
        } catch (const std::exception&) {
            ReportRefusal(rule.RefusalText(tag, e[field]));
            return false;
        }
    }
    CBaseException failure;
    try {
        // The setting goes first: if it cannot be saved, the exception skips every register write.
        if (e[Timebase] != r[Timebase] && !FileHandler::WriteSetting(FileHandler::kTimebase, e[Timebase]))
            throw std::runtime_error("The settings document could not be written");
        // The clock runs on from what was written; the LED's squawk is
        // work, which holds nothing to compare.
        auto writeWord = [&](Field field, int reg) {
            if (!values.count(field))
                return;
            ModbusData data;
            if (field == TimeCounter)
                data.Counting(TagOf(field));
            else
                data.Owner(TagOf(field), false);
            data.PutLong(static_cast<LONG>(values[field]));
            m_modbus.WriteRegisters(reg, data);
        };
        writeWord(TimeCounter, kClock);
        // Within a block, the value not edited goes back as the sensor holds
        // it.
        auto writeBlock = [&](int reg, std::initializer_list<Field> fields) {
            bool any = false;
            for (Field field : fields)
                any = any || values.count(field);
            if (!any)
                return;
            m_shadow.Write(m_modbus, reg, 0, [&](ModbusData& block) {
                int offset = 0;
                for (Field field : fields) {
                    // With only DistriCode edited, offset 0 is passed over and the value lands at
                    // byte 4; HartID's bytes keep what the block held.
                    if (values.count(field)) {
                        block.SetCursor(offset);
                        block.Owner(TagOf(field));
                        block.PutLong(static_cast<LONG>(values[field]));
                    }
                    offset += 4;
                }
            });
        };
        // The fields must be listed in register order, because the position gives the offset:
        // FlashPage3 is third, so byte 8, which is register 8250.
        writeBlock(kIdentification, {HartID, DistriCode});
        writeBlock(kFlash, {FlashPage1, FlashPage2, FlashPage3, FlashPage4});
        writeWord(Squwak, kSquwak);
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }
    // The records are left as they are: the edits go on counting as changes until the next
    // ReadRecord.
    return ProcessModbusError(failure);
}

_bstr_t SystemTimeView::GetAppLayout()
{
    const Rules rules(m_viewManager.GetSensorIdentityCopy(), m_viewManager.GetDocumentationFlag());
    CUILayoutDescription layout;
    auto text = [&](ULONG id, const wchar_t* tag, const _bstr_t& label) { layout.AddTextControl(id, tag, label, -1, false); };
    layout.AddGenericView(kViewId, 0, false, 0);
    layout.AddCaptionControl(6310, T(L"01"));
    layout.AddComboBoxControl(6311, L"timebase", T(L"02"), false);
    layout.AddChoice(T(L"03"), L"count");
    layout.AddChoice(T(L"04"), L"date");
    text(6312, L"timeCounter", T(L"05"));
    if (rules.service) {
        layout.AddCaptionControl(6320, T(L"11"));
        text(6321, L"hartID", T(L"12"));
        text(6322, L"distriCode", T(L"13"));
        layout.AddCaptionControl(6330, T(L"21"));
        text(6331, L"bleRFaddrHigh", T(L"22"));
        text(6332, L"bleRFaddrLow", T(L"23"));
        // Goes by flashShown, not flashRead: a type other than "YVK" gets these controls too, and
        // Rule keeps them closed.
        if (rules.flashShown) {
            layout.AddCaptionControl(6340, T(L"31"));
            for (const Flash& f : kFlashPages)
                text(f.id, f.tag, T(f.label));
        }
        if (rules.squwakShown) {
            layout.AddCaptionControl(6350, L"Specialties");
            text(6351, L"squwak", L"Squwak (LED)");
        }
    }
    return layout.GetXml();
}

void SystemTimeView::ExportDocumentation(FileHandler& report)
{
    // Refreshes the read record from the sensor, which also drops edits in progress on the page.
    ReadRecord();
    const SensorIdentity identity = m_viewManager.GetSensorIdentityCopy();
    // Passes true whatever the documentation flag says, so squwakShown is false here; the report
    // has no squwak line.
    const Rules rules(identity, true);
    const auto f = Take().read.texts;
    const _bstr_t group = TranslateText(L"SystemViewGetAppLayout01") + _bstr_t(L": ");
    const ULONG v = identity.identificationNumber;
    const bool classic = identity.generation == _bstr_t(L"M");
    // The clock line does not depend on the operator level. Generation "H" always has it; in
    // generation "M", type "YVK" has it from number 41 and the five listed types from 14, so "YVK"
    // at 40 gets none.
    if (identity.generation == _bstr_t(L"H") ||
        (classic && ((identity.typeCode == _bstr_t(L"YVK") && v >= 41) || (IsOneOf(identity.typeCode, {L"QJT", L"ZUB", L"WFQ", L"JKV", L"XUJ"}) && v >= 14))))
        report.WriteLine(group + T(L"05") + _bstr_t(L"\t") + f[TimeCounter] + _bstr_t(L"\t") + f[CounterUnit], false);
    if (rules.service) {
        auto line = [&](const wchar_t* label, Field field) { report.WriteLine(group + T(label) + _bstr_t(L"\t") + f[field], false); };
        line(L"12", HartID);
        line(L"13", DistriCode);
        line(L"22", BleRFaddrHigh);
        line(L"23", BleRFaddrLow);
        if (rules.flashShown)
            for (const Flash& page : kFlashPages)
                line(page.label, page.field);
    }
    report.WriteLine(L"", false);
}
