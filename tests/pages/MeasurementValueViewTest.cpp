// The measured values page over the simulator's sensor fixtures: view data
// and layout as the registers say, edits converted, written and read back,
// bad and disabled edits refused before anything is written, progress and
// the trace question.
#include "PagesCore.h"
#include "ReportSection.h"

#include "DataLogger.h"
#include "FileHandler.h"
#include "ModbusHandler.h"
#include "ViewManager.h"
#include "Views/MeasurementValueView.h"

#include "tests/support/temproot.h"

#include "tests/support/virtualclock.h"
#include "platform/ui/winuser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <thread>

using namespace pages;

namespace {

// Expected texts are compared by their ids, which begin with ##. This one is the status of an
// untroubled channel in the fixtures.
const std::wstring kStateOk = L"##ModbusHelperStatusWarningErrorTextS01";
// Used only as a prefix: the status line goes on after it with the quoted edit and, for a unit,
// with the units on offer.
const std::wstring kRefused = L"##MeasurementValueViewWriteRecord03";

// A page on a core whose sensor was identified, at an operator level.
struct Page {
    // The mask has to be in the store before VerifySensor runs, because the identification takes
    // the operator level from it. The page is built last, on a core that already knows its sensor.
    Page(const char* fixture, const wchar_t* level) : core(fixture), viewManager(&core)
    {
        // The sensor's own access mask gives the level.
        const std::wstring levels = L"UASDH";
        // The position of the letter in UASDH picks a pair of bits: S is found at 2 and gives
        // 0x30, H at 4 gives 0x300. The level must be one of these letters, since find returns
        // npos for another one and the index would leave the array.
        const ULONG masks[] = {0x3, 0xC, 0x30, 0xC0, 0x300};
        core.access.store.SetLong(4288, masks[levels.find(level)]);
        ModbusHandler(&core).VerifySensor(false);
        // If the mask did not lead to the wanted level, every expectation about enabled fields
        // would fail for the wrong reason; this check shows that first.
        EXPECT_EQ(core.identity.operatorLevel, _bstr_t(level));
        page = std::make_unique<MeasurementValueView>(viewManager);
        // Drops what the identification and the construction notified, so that a test sees only
        // what its own steps cause.
        core.Take();
    }
    // Reads the sensor and returns the view data that follows.
    std::map<std::wstring, Entry> Show(std::vector<std::wstring>* order = nullptr)
    {
        // The notifications of the read are dropped before the update, so the view data found
        // under 14 can only come from UpdateViewData.
        EXPECT_TRUE(page->ReadRecord());
        core.Take();
        EXPECT_TRUE(page->UpdateViewData());
        // The map sorts by tag and loses the sequence on the page; a caller who needs that
        // sequence passes a vector for it.
        return Entries(PagesCore::Last(core.Take(), 14), order);
    }

    // The order of these members matters: the view manager holds the address of the core and the
    // page is built on the view manager. They are constructed from top to bottom and destroyed in
    // reverse, so neither outlives what it uses.
    PagesCore core;
    ViewManager viewManager;
    std::unique_ptr<MeasurementValueView> page;
};

// One expected field of the view data. The modified mark has no column because a page that was
// just read must show 0 for each field.
struct Expected {
    const wchar_t* tag;
    const wchar_t* value;
    const wchar_t* unit;
    const wchar_t* enabled;
};

} // namespace

TEST(MeasuredValues, ViewDataIsWhatTheRegistersSay)
{
    // A case lists the fields worth checking, not all of them. Where order is given, it holds
    // every tag of the page in sequence, so a missing, extra or misplaced field shows up; a null
    // order skips that comparison.
    const struct {
        const char* fixture;
        const wchar_t* level;
        std::vector<Expected> entries;
        const wchar_t* order;
    } cases[] = {
        {"YVK-M", L"S",
         {{L"channel1Unit", L"32768", L"", L"1"},
          {L"channel1Value", L"87.3", L"%-sat", L"0"},
          {L"channel1Status", kStateOk.c_str(), L"", L"0"},
          {L"channel1Min", L"0", L"%-sat", L"0"},
          {L"channel1Max", L"200", L"%-sat", L"0"},
          {L"channel2Value", L"25.3", L"\u00B0C", L"0"},
          {L"channel2Min", L"-5", L"\u00B0C", L"0"},
          // Unit "none" of a secondary channel shows no unit; the classic
          // oxygen sensor has no limits there.
          {L"channel7Value", L"28.5", L"", L"0"},
          {L"channel7StdDev", L"0.02", L"", L"0"},
          {L"channel7Min", L"", L"", L"0"},
          {L"channel8Value", L"1250", L"mV", L"0"},
          {L"channel8StdDev", L"3.5", L"mV", L"0"}},
         L"channel1Unit channel1Value channel1Status channel1Min channel1Max channel2Unit channel2Value channel2Status channel2Min "
         L"channel2Max channel7Value channel7StdDev channel7Min channel7Max channel8Value channel8StdDev channel8Min channel8Max "},
        {"QJT-M", L"H",
         {{L"channel1Unit", L"33554432", L"", L"1"},
          {L"channel1Value", L"20.9", L"%-vol", L"0"},
          {L"channel1Min", L"0", L"%-vol", L"1"},
          {L"channel1Max", L"100", L"%-vol", L"1"},
          {L"channel3Value", L"212.5", L"nA", L"0"},
          {L"channel3Min", L"0", L"nA", L"1"},
          // Channel 9 of this type holds 32-bit words.
          {L"channel10Value", L"0x0001C200", L"", L"0"},
          {L"channel10StdDev", L"0x00000010", L"", L"0"},
          {L"channel10Min", L"0x00000000", L"", L"1"},
          {L"channel10Max", L"0x00FFFFFF", L"", L"1"}},
         nullptr},
        {"VQY-H", L"D",
         {{L"channel3Unit", L"128", L"", L"1"},
          {L"channel3Value", L"1013.25", L"mbar", L"0"},
          {L"channel3Max", L"2000", L"mbar", L"0"},
          {L"channel7Value", L"31.75", L"", L"0"},
          {L"channel7StdDev", L"0.01", L"", L"0"},
          {L"channel7Min", L"0", L"", L"0"},
          {L"channel7Max", L"90", L"", L"0"}},
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        Page p(c.fixture, c.level);
        std::vector<std::wstring> order;
        const auto entries = p.Show(&order);
        for (const auto& e : c.entries) {
            SCOPED_TRACE(_bstr_t(e.tag).utf8());
            // Asserted before at() is called, which would throw for a missing tag and end the test
            // without naming the field.
            ASSERT_EQ(entries.count(e.tag), 1u);
            const Entry& got = entries.at(e.tag);
            EXPECT_EQ(got.value, e.value);
            EXPECT_EQ(got.unit, e.unit);
            EXPECT_EQ(got.enabled, e.enabled);
            EXPECT_EQ(got.modified, L"0");
        }
        if (c.order) {
            std::wstring tags;
            for (const auto& tag : order)
                tags += tag + L" ";
            EXPECT_EQ(tags, c.order);
        }
        EXPECT_EQ(entries.at(L"channel1Value").tooltip, L"##MeasurementValueViewGetAppLayout03Tooltip");
        EXPECT_EQ(entries.at(L"channel1Min").tooltip, L"##MeasurementValueViewGetAppLayout05Tooltip");
    }
}

TEST(MeasuredValues, DecimalsFollowTypeChannelAndLevel)
{
    // The same two values are shown under different rules: 7.0234 becomes 7.02, or 7.023 for type
    // XUJ, while level H keeps all four decimals. 18.4375 is exact in a float, so at level H its
    // text must show it unrounded, and at level U it rounds to 18.44.
    const struct {
        const wchar_t* type;
        const wchar_t* level;
        const wchar_t* channel1;
        const wchar_t* channel2;
    } cases[] = {
        {L"QJT", L"U", L"7.02", L"18.44"},
        {L"XUJ", L"U", L"7.023", L"18.44"}, // three decimals for channel index 0 only
        {L"XUJ", L"H", L"7.0234", L"18.4375"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(_bstr_t(c.type).utf8() + " " + _bstr_t(c.level).utf8());
        Page p("QJT-M", c.level);
        // Only the type code is replaced, after the identification; the registers stay those of
        // the QJT-M fixture. A difference between the rows therefore comes from the type or the
        // level alone.
        p.core.identity.typeCode = c.type;
        // The channel blocks lie 64 registers apart, so the value of channel 1 at 2092 puts that
        // of channel 2 at 2156.
        p.core.access.store.SetFloat(2092, 7.0234f);
        p.core.access.store.SetFloat(2156, 18.4375f);
        const auto entries = p.Show();
        EXPECT_EQ(entries.at(L"channel1Value").value, c.channel1);
        EXPECT_EQ(entries.at(L"channel2Value").value, c.channel2);
    }
}

TEST(MeasuredValues, LayoutHasTheControlsOfThePresentChannels)
{
    const struct {
        const char* fixture;
        const wchar_t* level;
        // Each control is written as a letter for its kind, its id and, except for captions, its
        // tag. The id is 1100 plus ten times the channel plus the position: T1124 is the fourth
        // field of channel 2, its minimum. At level U a secondary channel has only its value, at
        // level D the VQY-H fixture adds the deviation and the limits.
        const wchar_t* controls;
    } cases[] = {
        {"YVK-M", L"U",
         L"C1110 B1111:channel1Unit T1112:channel1Value T1113:channel1Status T1114:channel1Min T1115:channel1Max "
         L"C1120 B1121:channel2Unit T1122:channel2Value T1123:channel2Status T1124:channel2Min T1125:channel2Max "
         L"C1170 T1172:channel7Value C1180 T1182:channel8Value "},
        {"VQY-H", L"D",
         L"C1110 B1111:channel1Unit T1112:channel1Value T1113:channel1Status T1114:channel1Min T1115:channel1Max "
         L"C1120 B1121:channel2Unit T1122:channel2Value T1123:channel2Status T1124:channel2Min T1125:channel2Max "
         L"C1130 B1131:channel3Unit T1132:channel3Value T1133:channel3Status T1134:channel3Min T1135:channel3Max "
         L"C1170 T1172:channel7Value T1173:channel7StdDev T1174:channel7Min T1175:channel7Max "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        Page p(c.fixture, c.level);
        // The layout depends on the channels found by a read, so the page has to be read before
        // GetAppLayout is called.
        p.Show();
        auto document = Load(p.page->GetAppLayout().str());
        IXMLDOMElementPtr view = document->selectSingleNode(L"/UILayoutDescription/ApplicationArea/GenericView");
        ASSERT_TRUE(view);
        EXPECT_EQ(Attribute(view, L"viewId"), L"1010");
        std::wstring controls;
        // Selects the direct children only; the choices nested in a combo box would otherwise be
        // listed as controls.
        IXMLDOMNodeListPtr nodes = view->selectNodes(L"*");
        for (LONG i = 0; i < nodes->Getlength(); ++i) {
            IXMLDOMElementPtr e = nodes->Getitem(i);
            const std::wstring name = e->GetnodeName().str();
            // Whatever is neither a caption nor a combo box counts as T, so a control of an
            // unexpected kind would be listed as a text field.
            const wchar_t kind = name == L"FdtCaptionControl" ? L'C' : name == L"FdtComboBoxControl" ? L'B' : L'T';
            controls += kind + Attribute(e, L"controlId");
            if (kind != L'C')
                controls += L":" + Attribute(e, L"tag");
            controls += L" ";
        }
        EXPECT_EQ(controls, c.controls);
    }

    // Labels and the unit choices of a channel.
    Page p("YVK-M", L"U");
    p.Show();
    auto document = Load(p.page->GetAppLayout().str());
    IXMLDOMElementPtr caption = document->selectSingleNode(L"//*[@controlId='1110']");
    EXPECT_EQ(Attribute(caption, L"label"), L"##MeasurementValueViewGetAppLayout01: O2");
    IXMLDOMElementPtr combo = document->selectSingleNode(L"//*[@controlId='1111']");
    EXPECT_EQ(Attribute(combo, L"label"), L"O2 ##MeasurementValueViewGetAppLayout02");
    std::wstring choices;
    IXMLDOMNodeListPtr nodes = combo->selectNodes(L"ChoiceCollection/Choice");
    for (LONG i = 0; i < nodes->Getlength(); ++i) {
        IXMLDOMElementPtr choice = nodes->Getitem(i);
        choices += Attribute(choice, L"caption") + L"=" + Attribute(choice, L"tag") + L" ";
    }
    // A unit is a single bit: 8 is bit 3, 32768 bit 15 and 33554432 bit 25, and the choices come
    // in rising order. The first caption contains a space itself, so the list is read by its
    // equals signs.
    EXPECT_EQ(choices, L"mg/l ppm=8 %-sat=32768 %-vol=33554432 ");
}

TEST(MeasuredValues, AnEditIsConvertedWrittenAndReadBack)
{
    // A limit goes out with its whole block of 10 registers: unit, value, status, minimum and
    // maximum at two registers each. A unit goes out alone with 2 registers from the same start,
    // here 2154 for channel 2.
    const struct {
        const char* fixture;
        const wchar_t* level;
        const wchar_t* tag;
        const wchar_t* edit;
        int block;     // register of the written block
        size_t words;  // registers written
        const wchar_t* shown; // after the read-back
    } cases[] = {
        // A decimal comma; the whole limits block goes out.
        {"QJT-M", L"H", L"channel2Max", L"75,5", 2154, 10, L"75.5"},
        {"QJT-M", L"H", L"channel10Max", L"0xABCDEF", 2568, 10, L"0x00ABCDEF"},
        {"QJT-M", L"S", L"channel2Unit", L"32", 2154, 2, L"32"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(_bstr_t(c.tag).utf8());
        Page p(c.fixture, c.level);
        p.Show();

        ASSERT_TRUE(p.page->OnValueChange(c.tag, c.edit));
        auto notifications = p.core.Take();
        auto shown = Entries(PagesCore::Last(notifications, 14));
        // Until it is written, the edit is shown as it was typed, comma included. Conversion
        // happens in WriteRecord, and the sensor's own form, 75.5 for 75,5, appears only after the
        // next read.
        EXPECT_EQ(shown.at(c.tag).value, c.edit);
        EXPECT_EQ(shown.at(c.tag).modified, L"1");
        EXPECT_EQ(PagesCore::Last(notifications, 30), L"true");

        // Forgets the reads and writes so far, so that the one write counted below is the one made
        // by WriteRecord.
        p.core.access.calls.clear();
        EXPECT_TRUE(p.page->WriteRecord());
        const auto writes = p.core.Writes();
        ASSERT_EQ(writes.size(), 1u);
        // The recorded call starts with "Write 2154 ", which is 11 characters for a four-digit
        // register. The data follow with four characters per register, so 10 registers make 40.
        EXPECT_EQ(writes[0].substr(0, 11), L"Write " + std::to_wstring(c.block) + L" ");
        EXPECT_EQ(writes[0].size() - 11, 4 * c.words);

        const auto back = p.Show();
        EXPECT_EQ(back.at(c.tag).value, c.shown);
        EXPECT_EQ(back.at(c.tag).modified, L"0");
    }

    // What the limits block holds: the unit, value 0.0, status 0 and both
    // limits.
    Page p("QJT-M", L"H");
    p.Show();
    ASSERT_TRUE(p.page->OnValueChange(L"channel2Max", L"75,5"));
    ASSERT_TRUE(p.page->WriteRecord());
    const auto& store = p.core.access.store;
    // The edit was the maximum alone. The unit 16 and the minimum -5 are carried over from the
    // last read, whereas value and status go out as zero and not as measured.
    EXPECT_EQ(store.GetLong(2154), 16u);
    EXPECT_EQ(store.GetFloat(2156), 0.0f);
    EXPECT_EQ(store.GetLong(2158), 0u);
    EXPECT_EQ(store.GetFloat(2160), -5.0f);
    EXPECT_EQ(store.GetFloat(2162), 75.5f);

    // A limit nobody edited goes back as the sensor holds it, not rounded
    // through its display text.
    for (const auto& [tag, minimum] : {std::pair{L"channel2Max", 2160}, std::pair{L"channel7Max", 2478}}) {
        SCOPED_TRACE(_bstr_t(tag).utf8());
        Page q("ZUB-M", L"H");
        // The float next above 0.1 has the bits 0x3DCCCCCE, while parsing the text 0.1 gives
        // 0x3DCCCCCD. A write that went through the display text would lose that last bit.
        const float fine = std::nextafter(0.1f, 1.0f);
        q.core.access.store.SetFloat(static_cast<std::uint32_t>(minimum), fine);
        q.Show();
        ASSERT_TRUE(q.page->OnValueChange(tag, L"75,5"));
        ASSERT_TRUE(q.page->WriteRecord());
        // The words are compared instead of the float, so a difference in the last bit cannot
        // hide. The low word 0xCCCE comes first in the register order, then 0x3DCC; the edited
        // maximum follows two registers after the minimum.
        EXPECT_EQ(q.core.access.store.Words(static_cast<std::uint32_t>(minimum), 2), (std::vector<std::uint16_t>{0xCCCE, 0x3DCC}));
        EXPECT_EQ(q.core.access.store.GetFloat(static_cast<std::uint32_t>(minimum) + 2), 75.5f);
    }
}

TEST(MeasuredValues, AValueEditWaitsForTheSensorToSettle)
{
    // The settling time is measured on the virtual clock, so the test does not have to sit through
    // the three seconds.
    testsupport::ScopedVirtualClock clock;
    Page p("VQY-H", L"S");
    auto& store = p.core.access.store;
    // A fifth primary channel, whose value the oxygen sensor takes.
    store.SetLong(2048, store.GetLong(2048) | 0x20);
    // Bit 0x20 stands for channel index 5, and its block follows from the spacing of 64: 2090 + 5
    // * 64 = 2410 for the unit, with the value two registers on at 2412. The name takes the 8
    // registers from 2400, directly before 2408.
    store.SetText(2400, 8, "SAL");
    store.SetLong(2408, 0x6);
    store.SetLong(2410, 0x2);
    store.SetFloat(2412, 3.0f);
    p.Show();

    ASSERT_TRUE(p.page->OnValueChange(L"channel6Value", L"4.5"));
    p.core.access.calls.clear();
    const ULONGLONG before = GetTickCount64();
    EXPECT_TRUE(p.page->WriteRecord());
    // WriteRecord itself does the waiting: at least 3000 ms have passed by the time it returns, so
    // a caller is held up for that long.
    EXPECT_GE(GetTickCount64() - before, 3000u);
    const auto writes = p.core.Writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].substr(0, 11), L"Write 2410 ");
    // 16 characters are 4 registers: the unit and the value, without the status and the limits
    // that a limit edit sends along.
    EXPECT_EQ(writes[0].size() - 11, 16u);
    EXPECT_EQ(store.GetFloat(2412), 4.5f);
}

TEST(MeasuredValues, ABadEditIsReportedAndNothingIsWritten)
{
    // The units fail for different reasons: 3 has bits 0 and 1 set and so names two units, 2048 is
    // a single bit but not among those on offer. 1e39 exceeds the largest float, about 3.4e38, and
    // 0x1FFFFFFFF needs 33 bits.
    const struct {
        const wchar_t* tag;
        const wchar_t* edit;
    } cases[] = {
        {L"channel2Min", L"abc"},
        {L"channel2Min", L""},
        {L"channel2Max", L"1e39"},            // beyond a 4-byte float
        {L"channel10Min", L"xyz"},            // would have been written as 0
        {L"channel10Max", L"0x1FFFFFFFF"},    // beyond 32 bits
        {L"channel1Unit", L"3"},              // two units at once
        {L"channel1Unit", L"2048"},           // a unit the channel does not offer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(_bstr_t(c.tag).utf8() + " " + _bstr_t(c.edit).utf8());
        // A new page for each case, because a refused write must not leave its edits pending for
        // the next one.
        Page p("QJT-M", L"H");
        p.Show();
        // A good edit before it is held back too.
        ASSERT_TRUE(p.page->OnValueChange(L"channel1Max", L"13"));
        // The page accepts the bad text here. An edit of an open field is checked for its content
        // only when the record is written, which is why the refusal is expected from WriteRecord.
        ASSERT_TRUE(p.page->OnValueChange(c.tag, c.edit));
        p.core.Take();
        p.core.access.calls.clear();

        EXPECT_FALSE(p.page->WriteRecord());

        // The edit of channel1Max was valid on its own, yet it is not sent either: the edits are
        // checked before the first write, so the sensor is not left with half of them.
        EXPECT_TRUE(p.core.Writes().empty());
        const std::wstring status = PagesCore::Last(p.core.Take(), 60);
        EXPECT_EQ(status.rfind(kRefused, 0), 0u) << _bstr_t(status.c_str()).utf8();
        EXPECT_NE(status.find(L"\"" + std::wstring(c.edit) + L"\""), std::wstring::npos);
        // A unit's refusal names the units the channel offers.
        if (std::wstring(c.tag) == L"channel1Unit") {
            EXPECT_NE(status.find(L" 32768 (%-sat), 33554432 (%-vol))"), std::wstring::npos) << _bstr_t(status.c_str()).utf8();
        }
    }

    // Through the apply action the refusal stays on the status line after
    // the read that follows the write.
    Page p("QJT-M", L"H");
    p.Show();
    ASSERT_TRUE(p.page->OnValueChange(L"channel2Min", L"abc"));
    p.core.Take();
    p.core.access.calls.clear();
    // The apply action writes and then reads again. The read brings notifications of its own, and
    // the last one under 60 must still be the refusal and not a status text from that read.
    p.page->OnAction(AbstractView::kActionApply, true);
    EXPECT_TRUE(p.core.Writes().empty());
    const auto notifications = p.core.Take();
    EXPECT_EQ(PagesCore::Last(notifications, 60).rfind(kRefused, 0), 0u);
    EXPECT_EQ(notifications.back().first, 22);
}

TEST(MeasuredValues, AnEditOfAFieldShownDisabledIsRefused)
{
    // A refused edit shows nothing on the page; the caller of SetValue
    // hears (as the thread's error information) which higher level opens
    // the field, when one does.
    const struct {
        // The refusals fall into two groups: a field that a higher level opens names that level,
        // and one that no level opens leaves the caller with nothing to hear. The last row shows
        // that tags are compared with their case, since channel2max is not channel2Max.
        const char* fixture;
        const wchar_t* level;
        const wchar_t* tag;
        bool accepted;
        const wchar_t* opensAt; // "" no level
    } cases[] = {
        {"YVK-M", L"U", L"channel1Unit", false, L"S"},   // level U edits nothing
        {"YVK-M", L"S", L"channel1Unit", true, L""},
        {"YVK-M", L"H", L"channel1Min", false, L""},     // no limits on the oxygen sensor
        {"YVK-M", L"S", L"channel1Value", false, L""},   // only channel index 5 takes a value
        {"QJT-M", L"S", L"channel2Min", false, L"H"},    // limits need level H
        {"QJT-M", L"H", L"channel2Min", true, L""},
        {"QJT-M", L"H", L"channel1Status", false, L""},
        {"QJT-M", L"H", L"channel10Value", false, L""},
        {"QJT-M", L"H", L"channel10StdDev", false, L""},
        {"QJT-M", L"H", L"channel10Unit", false, L""},   // no unit control on a secondary channel
        {"QJT-M", L"H", L"channel20Max", false, L""},    // absent channel
        {"QJT-M", L"H", L"channel2max", false, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(_bstr_t(c.tag).utf8() + " at " + _bstr_t(c.level).utf8());
        Page p(c.fixture, c.level);
        p.Show();
        // The error information belongs to the thread and outlasts a page, so what an earlier case
        // left there would be heard again.
        SetErrorInfo(0, nullptr);
        // Every tag gets the same 16, as only the field being open is tested. YVK-M does not even
        // offer 16 as a unit, and the edit is still accepted because the content is checked at the
        // write.
        EXPECT_EQ(p.page->OnValueChange(c.tag, L"16"), c.accepted);
        const auto notifications = p.core.Take();
        const std::wstring heard = PagesCore::CallerHeard();
        // Cut at the first colon, which leaves the text id and the level, such as
        // "##EditRuleRefusalText02 S", without the quoted edit.
        EXPECT_EQ(heard.empty() ? L"" : heard.substr(0, heard.find(L':')),
                  *c.opensAt ? L"##EditRuleRefusalText02 " + std::wstring(c.opensAt) : L"")
            << platform::ToUtf8(heard);
        if (c.accepted) {
            EXPECT_EQ(PagesCore::Last(notifications, 30), L"true");
            continue;
        }
        EXPECT_TRUE(notifications.empty());
        // With the edit refused nothing is pending, so the write succeeds without sending
        // anything. Had the page kept the edit, a write would show up here.
        EXPECT_TRUE(p.page->WriteRecord());
        EXPECT_TRUE(p.core.Writes().empty());
    }
    EXPECT_EQ(Page("QJT-M", L"S").viewManager.GetSensorIdentityCopy().operatorLevel, _bstr_t(L"S"));
}

TEST(MeasuredValues, AUnitEditMovesTheFocusToApply)
{
    Page p("QJT-M", L"S");
    p.Show();
    ASSERT_TRUE(p.page->OnValueChange(L"channel2Unit", L"32"));
    const auto notifications = p.core.Take();
    // A unit is chosen and not typed, so the focus moves without Return. The order counts as well:
    // first the new view data, then the mark that something can be applied, then the focus.
    ASSERT_EQ(notifications.size(), 3u);
    EXPECT_EQ(notifications[0].first, 14);
    EXPECT_EQ(notifications[1], (std::pair<LONG, std::wstring>(30, L"true")));
    EXPECT_EQ(notifications[2], (std::pair<LONG, std::wstring>(70, L"false")));
}

TEST(MeasuredValues, ReturnAfterAValueEditMovesTheFocusToApplyOnce)
{
    Page p("QJT-M", L"H");
    p.Show();
    GetAsyncKeyState(VK_RETURN); // forget earlier presses
    ASSERT_TRUE(p.page->OnValueChange(L"channel2Min", L"1"));
    EXPECT_EQ(PagesCore::Last(p.core.Take(), 70), L"");
    // The press is used up by the first edit that asks for it. The edit to 2 therefore moves the
    // focus, and the edit to 3 after it does not.
    platform::ui::KeyPress(VK_RETURN);
    ASSERT_TRUE(p.page->OnValueChange(L"channel2Min", L"2"));
    auto notifications = p.core.Take();
    ASSERT_FALSE(notifications.empty());
    EXPECT_EQ(notifications.back(), (std::pair<LONG, std::wstring>(70, L"false")));
    ASSERT_TRUE(p.page->OnValueChange(L"channel2Min", L"3"));
    EXPECT_EQ(PagesCore::Last(p.core.Take(), 70), L"");
}

TEST(MeasuredValues, ReadReportsProgressAndAChangedSetOfChannels)
{
    Page p("YVK-M", L"U");
    // The progress runs in two passes over 32 channel places, the second one counted from 50: 1 to
    // 32, then 51 to 82. It is framed by true and 0 at the start and false at the end, whatever
    // number of channels the sensor has.
    std::vector<std::wstring> expected = {L"true", L"0"};
    for (int n = 1; n <= 32; ++n)
        expected.push_back(std::to_wstring(n));
    for (int n = 51; n <= 82; ++n)
        expected.push_back(std::to_wstring(n));
    expected.push_back(L"false");

    EXPECT_FALSE(p.viewManager.GetLayoutFlag());
    EXPECT_TRUE(p.page->ReadRecord());
    std::vector<std::wstring> progress;
    // The plain Take is not enough here: the progress under 50 is asked for with true.
    for (const auto& n : p.core.Take(true))
        if (n.first == 50)
            progress.push_back(n.second);
    EXPECT_EQ(progress, expected);
    EXPECT_TRUE(p.viewManager.GetLayoutFlag()) << "the first channels found";

    // The same channels: no new layout; no progress during the report.
    p.viewManager.SetLayoutFlag(false);
    // While the documentation flag is set, a read reports no progress; the flag for a new layout
    // works as before.
    p.viewManager.SetDocumentationFlag(true);
    EXPECT_TRUE(p.page->ReadRecord());
    EXPECT_FALSE(p.viewManager.GetLayoutFlag());
    for (const auto& n : p.core.Take(true))
        EXPECT_NE(n.first, 50);

    // Another channel appears.
    p.core.access.store.SetLong(2048, p.core.access.store.GetLong(2048) | 0x100);
    // Bit 0x100 is channel 9, which this fixture does not have by itself: it shows channels 1, 2,
    // 7 and 8. The flag had been cleared, so it can only be set by this read.
    EXPECT_TRUE(p.page->ReadRecord());
    EXPECT_TRUE(p.viewManager.GetLayoutFlag());
}

TEST(MeasuredValues, AFailedReadKeepsWhatWasReadAndReportsTheChannelsError)
{
    Page p("YVK-M", L"U");
    // Register 2154 starts the unit, value and limits of channel 2. Channel 1 has been read by
    // then, channels 7 and 8 would come later, so the failure falls in the middle of the record.
    p.core.access.onRead = [](int first, int) {
        if (first == 2154)
            throw devicefakes::CommunicationFailure(L"Timeout", L"5");
    };
    EXPECT_FALSE(p.page->ReadRecord());
    EXPECT_EQ(PagesCore::Last(p.core.Take(), 60), L"Timeout (E5)");
    p.page->UpdateViewData();
    const auto entries = Entries(PagesCore::Last(p.core.Take(), 14));
    EXPECT_EQ(entries.at(L"channel1Value").value, L"87.3");
    // The channel is known to be present, so its entry exists with an empty value. The read stops
    // at the failure, which leaves channel 7 empty too.
    EXPECT_EQ(entries.at(L"channel2Value").value, L"");
    EXPECT_EQ(entries.at(L"channel7Value").value, L"");
}

class TraceQuestion : public zeltest::TempRootTest {};

TEST_F(TraceQuestion, AUnitChangeDuringARecordingIsAskedFirst)
{
    testsupport::ScopedVirtualClock clock;
    // Time stands still during the test, so the recording's interval of 10 seconds does not run
    // out between the steps.
    clock->SetAutoAdvance(false);
    for (LONG answer : {IDeviceCorePageServices::kAnswerNo, IDeviceCorePageServices::kAnswerYes}) {
        SCOPED_TRACE(answer);
        Page p("QJT-M", L"S");
        TraceSettings settings;
        settings.state = DataLogger::kRecordTrace;
        settings.interval = L"10";
        settings.folder = L"C:\\Talvoren\\TraceSensor";
        // The recording must be running before the unit is written, since WriteRecord asks its
        // question because of it.
        p.core.logger.SetTraceSettings(settings);
        p.Show();
        p.core.answer = answer;
        p.core.access.calls.clear();

        ASSERT_TRUE(p.page->OnValueChange(L"channel2Unit", L"32"));
        // No counts as a write that did not happen: the result is false and the sensor gets
        // nothing. With yes the unit is written and one header is requested for the recording.
        EXPECT_EQ(p.page->WriteRecord(), answer == IDeviceCorePageServices::kAnswerYes);

        ASSERT_EQ(p.core.questions.size(), 1u);
        EXPECT_EQ(p.core.questions[0], L"1|##MeasurementValueViewWriteRecord01|##MeasurementValueViewWriteRecord02|4|6");
        EXPECT_EQ(p.core.Writes().size(), answer == IDeviceCorePageServices::kAnswerYes ? 1u : 0u);
        EXPECT_EQ(p.core.headerRequests, answer == IDeviceCorePageServices::kAnswerYes ? 1 : 0);
        // Ends the recording before the page and its core are destroyed at the end of the pass.
        p.core.logger.StopTrace();
    }
}

TEST(MeasuredValues, EditsOnTheFramesThreadMeetReadsOnTheWorker)
{
    Page p("QJT-M", L"H");
    p.Show();
    // The worker reads and builds view data while this thread edits the same page, so both use the
    // records and the pending edits at once. The results of the calls are ignored because they
    // depend on the timing.
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i) {
            p.page->ReadRecord();
            p.page->UpdateViewData();
        }
    });
    for (int i = 0; i < 200; ++i)
        p.page->OnValueChange(L"channel2Max", _bstr_t(std::to_wstring(i).c_str()));
    worker.join();
    p.core.Take();
    const auto entries = p.Show();
    // No edit was written, so after the last read the sensor's own maximum of 80 is shown and not
    // the 199 edited last.
    EXPECT_EQ(entries.at(L"channel2Max").value, L"80");
}

class Report : public zeltest::TempRootTest {
protected:
    // The page's report section, line by line.
    std::vector<std::string> Section(Page& p, const char* name) { return ReportSection(root, p, name); }
};

TEST_F(Report, SectionOfThePresentChannels)
{
    Page p("YVK-M", L"D");
    const std::string t = "##MeasurementValueViewGetAppLayout";
    // Here the status line comes after the limits, unlike in the view data, and it carries no
    // channel name. A channel without a unit keeps the tab before the empty unit. The degree sign
    // and the C are separate literals because C is a hex digit and would be taken into the escape.
    EXPECT_EQ(Section(p, "Doc_1.txt"), (std::vector<std::string>{
                              t + "01: O2 " + t + "03\t87.3\t%-sat",
                              t + "01: O2 " + t + "05\t0\t%-sat",
                              t + "01: O2 " + t + "06\t200\t%-sat",
                              t + "01: " + t + "04\t##ModbusHelperStatusWarningErrorTextS01",
                              // The report's bytes are the sensor's single-byte texts.
                              t + "01: TEMP " + t + "03\t25.3\t\xB0" "C",
                              t + "01: TEMP " + t + "05\t-5\t\xB0" "C",
                              t + "01: TEMP " + t + "06\t60\t\xB0" "C",
                              t + "01: " + t + "04\t##ModbusHelperStatusWarningErrorTextS01",
                              // Level D shows the deviation; no limits on this type.
                              t + "01: PHASE " + t + "03\t28.5\t",
                              t + "01: PHASE " + t + "07\t0.02\t",
                              t + "01: AMPL " + t + "03\t1250\tmV",
                              t + "01: AMPL " + t + "07\t3.5\tmV",
                              "",
                          }));
    EXPECT_TRUE(p.core.Take(true).size() == 1u) << "only the status text of the read, no progress";

    // No channel: the section is one empty line.
    Page none("YVK-M", L"U");
    // Cleared after the identification, so it is the section's own read that finds no channel.
    none.core.access.store.SetLong(2048, 0);
    EXPECT_EQ(Section(none, "Doc_2.txt"), std::vector<std::string>{""});
}

TEST(MeasuredValues, TheSimulatorHoldsEveryRegisterThePageReads)
{
    // The simulator answers a read of undefined registers with a Modbus
    // exception; every fixture must hold what the page asks for.
    for (const auto& profile : sim::SensorProfiles()) {
        SCOPED_TRACE(profile.name);
        for (const wchar_t* level : {L"U", L"H"}) {
            Page p(profile.name, level);
            p.core.access.calls.clear();
            EXPECT_TRUE(p.page->ReadRecord());
            int reads = 0;
            for (const auto& call : p.core.access.calls) {
                int first = 0, count = 0;
                // Calls of another form, such as writes, do not match the pattern and are passed
                // over.
                if (std::swscanf(call.c_str(), L"Read %d %d", &first, &count) != 2)
                    continue;
                ++reads;
                EXPECT_TRUE(p.core.access.store.Defined(static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(count)))
                    << first << " " << count;
            }
            // If no call matched the pattern, the loop would check nothing and the test would
            // pass; more than one read proves that registers were looked at.
            EXPECT_GT(reads, 1);
        }
    }
}
