// The interface pages over a fake core and the simulator's fixtures: the
// trims' rule, the analog outputs' controls by mode and generation, the
// bits of the behaviour and line format words nobody edited, the choice
// lists made from the limits a sensor reports, and the writes that are
// refused before anything reaches the sensor.
#include "PagesCore.h"

#include "FileUtilities.h"
#include "LanguageSupport.h"

#include "ModbusHandler.h"
#include "SensorIdentity.h"
#include "ViewManager.h"
#include "Views/InterfaceAnalog1OutView.h"
#include "Views/InterfaceAnalog2OutView.h"
#include "Views/InterfaceDigital1OutView.h"
#include "Views/InterfaceDigital2OutView.h"
#include "Views/InterfaceDigitalCommunicationView.h"
#include "Views/InterfacePageKit.h"
#include "Views/InterfaceSettingsView.h"

#include "tests/support/virtualclock.h"
#include "platform/ui/winuser.h"
#include "tests/support/temproot.h"

#include <gtest/gtest.h>

#include <regex>

using namespace pages;

namespace {

// A core whose sensor was identified at an operator level, and a page.
template <class View>
struct Page {
    Page(const char* fixture, const wchar_t* level, const std::function<void(sim::RegisterStore&)>& prepare = nullptr)
        : core(fixture), viewManager(&core)
    {
        const std::wstring levels = L"UASDH";
        const ULONG masks[] = {0x3, 0xC, 0x30, 0xC0, 0x300};
        core.access.store.SetLong(4288, masks[levels.find(level)]);
        if (prepare)
            prepare(core.access.store);
        ModbusHandler(&core).VerifySensor(false);
        page = std::make_unique<View>(viewManager);
        core.Take();
    }
    std::map<std::wstring, Entry> Show()
    {
        page->ReadRecord();
        page->UpdateViewData();
        return Entries(PagesCore::Last(core.Take(), 14));
    }
    // The control ids of the layout, in order (the page's own view id is no
    // control's).
    std::vector<int> Ids()
    {
        std::vector<int> ids;
        const std::wstring xml = page->GetAppLayout().str();
        const std::wregex id(L"controlId=\"(\\d+)\"");
        for (std::wsregex_iterator it(xml.begin(), xml.end(), id), end; it != end; ++it)
            ids.push_back(std::stoi((*it)[1].str()));
        return ids;
    }
    // The choice tags of a combo box of the layout.
    std::vector<std::wstring> Choices(const wchar_t* tag)
    {
        std::vector<std::wstring> tags;
        IXMLDOMNodeListPtr nodes =
            Load(page->GetAppLayout().str())->selectNodes((std::wstring(L"//FdtComboBoxControl[@tag='") + tag + L"']/ChoiceCollection/Choice").c_str());
        for (LONG i = 0; i < nodes->Getlength(); ++i)
            tags.push_back(Attribute(IXMLDOMElementPtr(nodes->Getitem(i)), L"tag"));
        return tags;
    }
    // An edit and an apply's write, as the control and OnAction make them.
    bool Apply(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> edits)
    {
        bool taken = true;
        for (const auto& [tag, value] : edits)
            taken = page->OnValueChange(tag, value) && taken;
        core.access.calls.clear();
        return page->WriteRecord() && taken;
    }

    PagesCore core;
    ViewManager viewManager;
    std::unique_ptr<View> page;
};

std::vector<int> Range(int first, int last)
{
    std::vector<int> ids;
    for (int id = first; id <= last; ++id)
        ids.push_back(id);
    return ids;
}

std::vector<int> Join(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::wstring Hex(std::uint32_t value)
{
    wchar_t text[16];
    std::swprintf(text, 16, L"%04X%04X", value & 0xFFFF, value >> 16);
    return text;
}

} // namespace

TEST(InterfacePageKit, TheTrimsExistOnTheNewOxygenSensorsFromVersion4AndOnVqy)
{
    struct Case {
        const wchar_t* type;
        const wchar_t* generation;
        ULONG version;
        bool trims;
    } cases[] = {{L"YVK", L"H", 4, true},  {L"YVK", L"H", 3, false}, {L"YVK", L"M", 42, false},
                 {L"VQY", L"H", 1, true},  {L"VQY", L"M", 0, true},  {L"ZUB", L"H", 9, false}};
    for (const auto& c : cases) {
        SensorIdentity identity;
        identity.typeCode = c.type;
        identity.generation = c.generation;
        identity.identificationNumber = c.version;
        EXPECT_EQ(InterfacePageKit::HasTrims(identity), c.trims) << _bstr_t(c.type).utf8() << " " << _bstr_t(c.generation).utf8() << c.version;
    }
}

// The trims are read, filled and editable at level "H" only; below it the
// rows are sent empty and take no edit (nothing to tune against).
TEST(AnalogOutputs, TrimsAreEditedAtLevelHOnlyWhileTheOutputStandsAtThatCurrent)
{
    auto fixedAt4 = [](sim::RegisterStore& s) {
        s.SetLong(4360, 1);
        s.SetFloat(4384, 4.0f);
    };
    Page<InterfaceAnalog1OutView> s("VQY-H", L"S", fixedAt4);
    auto entries = s.Show();
    EXPECT_EQ(entries.at(L"aoTun04").value, L"");
    EXPECT_EQ(entries.at(L"aoTun04").enabled, L"0");
    EXPECT_FALSE(s.page->OnValueChange(L"aoTun04", L"0.5"));
    EXPECT_FALSE(s.core.access.Reads(4418));

    Page<InterfaceAnalog1OutView> h("VQY-H", L"H", fixedAt4);
    entries = h.Show();
    EXPECT_EQ(entries.at(L"aoTun04").value, L"0.012");
    EXPECT_EQ(entries.at(L"aoTun04").enabled, L"1");
    EXPECT_EQ(entries.at(L"aoTun20").enabled, L"0"); // the output stands at 4 mA
    ASSERT_TRUE(h.Apply({{L"aoTun04", L"0,02"}}));
    EXPECT_EQ(h.core.Writes(), std::vector<std::wstring>{L"Write 4418 " + Hex(0x3CA3D70A)});

    // A classic oxygen sensor of version 42 has no trims at all.
    Page<InterfaceAnalog1OutView> classic("YVK-M", L"H");
    EXPECT_EQ(classic.Show().count(L"aoTun04"), 0u);
    EXPECT_FALSE(classic.page->OnValueChange(L"aoTun04", L"1"));
}

TEST(AnalogOutputs, TheControlsFollowTheModeAsRead)
{
    struct Case {
        const char* fixture;
        const wchar_t* level;
        ULONG mode;
        std::vector<int> ids;
    } cases[] = {
        // Mode 0 ends after the mode; the characteristic over three points;
        // a nanoampere mode with its behaviour rows on their own ids.
        {"ZUB-M", L"S", 0, Range(2201, 2206)},
        {"ZUB-M", L"S", 4, Join({Range(2201, 2207), Range(2211, 2213), Range(2220, 2221), Range(2230, 2235)})},
        {"QJT-M", L"H", 256, Join({Range(2201, 2207), {2218}, Range(2220, 2222), Range(2240, 2245)})},
        {"QJT-M", L"S", 512, Join({Range(2201, 2207), Range(2215, 2217), Range(2220, 2221), Range(2240, 2245)})},
        // The new generation: the trims with a fixed output, at an editing level.
        {"VQY-H", L"S", 1, Join({Range(2201, 2206), {2214, 2223, 2224}, Range(2220, 2221), Range(2230, 2235)})},
        {"VQY-H", L"U", 1, Join({Range(2201, 2206), {2214}, Range(2220, 2221), Range(2230, 2235)})},
        {"VQY-H", L"S", 2, Join({Range(2201, 2207), {2211, 2213}, Range(2220, 2221), Range(2230, 2235)})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " mode " + std::to_string(c.mode));
        Page<InterfaceAnalog1OutView> p(c.fixture, c.level, [&](sim::RegisterStore& s) { s.SetLong(4360, c.mode); });
        p.Show();
        EXPECT_EQ(p.Ids(), c.ids);
    }

    // A nanoampere mode follows the first measured variable only.
    Page<InterfaceAnalog1OutView> nano("QJT-M", L"S", [](sim::RegisterStore& s) { s.SetLong(4360, 256); });
    nano.Show();
    EXPECT_EQ(nano.Choices(L"aoIFMeasVar"), std::vector<std::wstring>{L"1"});
    EXPECT_EQ(nano.Choices(L"aoIFMode"), (std::vector<std::wstring>{L"0", L"1", L"2", L"4", L"256", L"512", L"1024"}));

    // Output 2 keeps its ids apart; no generic view for an unknown generation.
    Page<InterfaceAnalog2OutView> second("ZUB-M", L"S");
    second.Show();
    EXPECT_EQ(second.Ids(), Join({Range(2301, 2306), {2314}, Range(2320, 2321), Range(2330, 2335)}));
    Page<InterfaceAnalog1OutView> unknown("ZUB-M", L"S", [](sim::RegisterStore& s) { s.SetText(1032, 8, "ZUBAX-01-FW02.14"); });
    unknown.Show();
    EXPECT_TRUE(unknown.Ids().empty());
}

TEST(AnalogOutputs, TheWarningValueChoiceIsOfferedToOlderOxygenSensorsOnly)
{
    for (const auto& [identification, offered] : {std::pair{"YVKUM-03-FW01.41", true}, std::pair{"YVKUM-03-FW01.42", false}}) {
        SCOPED_TRACE(identification);
        // A lambda takes a structured binding only by copy of its own (clang 14).
        Page<InterfaceAnalog1OutView> p("YVK-M", L"S", [text = identification](sim::RegisterStore& s) { s.SetText(1032, 8, text); });
        p.Show();
        EXPECT_EQ(p.Choices(L"aoOutModeW").size(), offered ? 3u : 2u);
        EXPECT_EQ(p.page->OnValueChange(L"aoOutModeW", L"2"), offered);
    }
}

// A new mode is written alone (the nanoampere modes also set the measured
// variable) and asks for the layout; the values of the old mode are closed
// meanwhile.
TEST(AnalogOutputs, ANewModeIsWrittenAloneAndAsksForTheLayout)
{
    Page<InterfaceAnalog1OutView> p("QJT-M", L"S");
    p.Show();
    ASSERT_TRUE(p.page->OnValueChange(L"aoIFMode", L"256"));
    const auto entries = Entries(PagesCore::Last(p.core.Take(), 14));
    EXPECT_EQ(entries.at(L"aoIFMode").modified, L"1");
    EXPECT_EQ(entries.at(L"aoVal04").enabled, L"0");
    EXPECT_EQ(entries.at(L"aoOutWarn").enabled, L"0");
    EXPECT_FALSE(p.page->OnValueChange(L"aoOutWarn", L"3"));
    p.viewManager.SetLayoutFlag(false);
    ASSERT_TRUE(p.Apply({}));
    EXPECT_EQ(p.core.Writes(), (std::vector<std::wstring>{L"Write 4360 " + Hex(256), L"Write 4364 " + Hex(1)}));
    EXPECT_TRUE(p.viewManager.GetLayoutFlag());

    // A mode the mask does not offer is refused.
    Page<InterfaceAnalog2OutView> second("ZUB-M", L"S", [](sim::RegisterStore& s) { s.SetLong(4322, 0x1); });
    second.Show();
    EXPECT_FALSE(second.page->OnValueChange(L"aoIFMode", L"2"));
}

// A new mode in another unit during a recording: the trace writes its
// column names and units anew, so its output columns keep the unit the
// output puts out (QJT-M's output 1 stands in mode 512, in nA).
class AnalogOutputTrace : public zeltest::TempRootTest {};

TEST_F(AnalogOutputTrace, AModeInAnotherUnitRenewsTheHeaderOfARecording)
{
    testsupport::ScopedVirtualClock clock;
    clock->SetAutoAdvance(false);
    const struct {
        const wchar_t* mode;
        const wchar_t* state;
        int headers;
    } cases[] = {
        {L"1", DataLogger::kRecordTrace, 1},
        {L"256", DataLogger::kRecordTrace, 0},
        {L"1", DataLogger::kRunTrace, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::wstring(c.mode) + L" " + c.state);
        Page<InterfaceAnalog1OutView> p("QJT-M", L"S");
        TraceSettings settings;
        settings.state = c.state;
        settings.interval = L"10";
        settings.folder = L"C:\\Talvoren\\TraceSensor";
        p.core.logger.SetTraceSettings(settings);
        p.Show();
        ASSERT_TRUE(p.Apply({{L"aoIFMode", c.mode}}));
        EXPECT_EQ(p.core.headerRequests, c.headers);
        p.core.logger.StopTrace();
    }
}

// The behaviour word keeps the bits the page does not know; the values not
// edited go back as the sensor holds them.
TEST(AnalogOutputs, TheBehaviourWordKeepsTheBitsNobodyEdited)
{
    // Hold on a warning, the error value on an error, and bit 8.
    Page<InterfaceAnalog1OutView> p("ZUB-M", L"S", [](sim::RegisterStore& s) { s.SetLong(4386, 0x10102); });
    auto entries = p.Show();
    EXPECT_EQ(entries.at(L"aoOutModeW").value, L"1");
    EXPECT_EQ(entries.at(L"aoOutModeE").value, L"2");
    const auto before = p.core.access.store.Words(4386, 8);
    ASSERT_TRUE(p.Apply({{L"aoOutModeE", L"1"}, {L"aoOutErr", L"22"}}));
    auto words = before;
    words[0] = 0x0101; // bit 8 stays, bit 1 gives way to bit 0
    words[4] = 0x0000; // 22.0
    words[5] = 0x41B0;
    EXPECT_EQ(p.core.access.store.Words(4386, 8), words);

    // Output 2 knows bits 16 and 0 only.
    Page<InterfaceAnalog2OutView> second("ZUB-M", L"S", [](sim::RegisterStore& s) { s.SetLong(4514, 0x00020002); });
    entries = second.Show();
    EXPECT_EQ(entries.at(L"aoOutModeW").value, L"0");
    ASSERT_TRUE(second.Apply({{L"aoOutModeW", L"1"}}));
    EXPECT_EQ(second.core.access.store.GetLong(4514), 0x00030002u);

    // A value that is no number writes nothing.
    Page<InterfaceAnalog1OutView> bad("ZUB-M", L"S");
    bad.Show();
    EXPECT_FALSE(bad.Apply({{L"aoOutWarn", L"3,5"}, {L"aoOutErr", L""}}));
    EXPECT_TRUE(bad.core.Writes().empty());
}

TEST(DigitalCommunication, TheChoicesStayWithinTheLineWhateverLimitsTheSensorReports)
{
    using Limits = InterfaceDigitalCommunicationView::Limits;
    struct Case {
        Limits limits;
        std::size_t addresses, bauds;
        const wchar_t* firstAddress;
        const wchar_t* firstBaud;
    } cases[] = {{{1, 247, 0, 7}, 247, 8, L"1", L"1200"},
                 {{0, 0xFFFFFFFFu, 2, 0xFFFFFFFFu}, 247, 6, L"1", L"4800"},
                 {{10, 5, 9, 3}, 0, 0, nullptr, nullptr},
                 {{0, 0, 0, 0}, 0, 1, nullptr, L"1200"}};
    for (const auto& c : cases) {
        const auto addresses = InterfaceDigitalCommunicationView::AddressChoices(c.limits);
        const auto bauds = InterfaceDigitalCommunicationView::BaudChoices(c.limits);
        EXPECT_EQ(addresses.size(), c.addresses);
        EXPECT_EQ(bauds.size(), c.bauds);
        if (c.firstAddress) {
            EXPECT_EQ(addresses.front().second, _bstr_t(c.firstAddress));
        }
        if (c.firstBaud) {
            EXPECT_EQ(bauds.front().first, _bstr_t(c.firstBaud));
        }
    }
}

TEST(DigitalCommunication, ANewAddressMovesTheDtmWithTheSensorAndWaitsForIt)
{
    testsupport::ScopedVirtualClock clock;
    Page<InterfaceDigitalCommunicationView> p("ZUB-M", L"S");
    p.Show();
    const ULONGLONG start = clock->Now();
    ASSERT_TRUE(p.Apply({{L"diDivAddr", L"17"}}));
    EXPECT_EQ(p.core.Writes(), std::vector<std::wstring>{L"Write 4096 " + Hex(17)});
    EXPECT_EQ(p.core.slaveAddress, 17);
    EXPECT_EQ(p.core.published, std::vector<BYTE>{17});
    EXPECT_EQ(p.core.access.calls.back(), L"Connect");
    ASSERT_EQ(p.core.dialogs.size(), 1u);
    EXPECT_EQ(p.core.dialogs[0].rfind(L"1|", 0), 0u); // information
    EXPECT_GE(clock->Now() - start, 5000u);
    auto progress = p.core.Take(true);
    EXPECT_EQ(std::count_if(progress.begin(), progress.end(), [](const auto& n) { return n.first == 50; }), 103);

    // Nothing to write: no wait.
    const ULONGLONG idle = clock->Now();
    p.Show();
    EXPECT_TRUE(p.Apply({}));
    EXPECT_TRUE(p.core.Writes().empty());
    EXPECT_EQ(clock->Now(), idle);
}

TEST(DigitalCommunication, AddressesAndFormatsOutsideTheirTablesWriteNothing)
{
    Page<InterfaceDigitalCommunicationView> p("ZUB-M", L"S", [](sim::RegisterStore& s) { s.SetLong(4100, 300); });
    p.Show();
    for (const auto& [tag, value] : {std::pair{L"diDivAddr", L"0"}, std::pair{L"diDivAddr", L"248"}, std::pair{L"diDivAddr", L"273"},
                                     std::pair{L"diBaud", L"8"}, std::pair{L"diParity", L"3"}, std::pair{L"diStop", L"1"},
                                     std::pair{L"diData", L"7"}}) {
        SCOPED_TRACE(_bstr_t(value).utf8());
        EXPECT_FALSE(p.Apply({{tag, value}}));
        EXPECT_TRUE(p.core.Writes().empty());
    }
    EXPECT_EQ(p.core.slaveAddress, 1);
    EXPECT_TRUE(p.core.dialogs.empty());

    // At level U nothing is taken; one kind of change per apply.
    Page<InterfaceDigitalCommunicationView> u("ZUB-M", L"U");
    EXPECT_EQ(u.Show().at(L"diDivAddr").enabled, L"0");
    EXPECT_FALSE(u.page->OnValueChange(L"diDivAddr", L"5"));
    p.Show();
    ASSERT_TRUE(p.page->OnValueChange(L"diDivAddr", L"5"));
    EXPECT_FALSE(p.page->OnValueChange(L"diBaud", L"3"));
}

TEST(DigitalCommunication, AFormatChangeKeepsTheBitsOfTheWordItDoesNotKnow)
{
    testsupport::ScopedVirtualClock clock;
    Page<InterfaceDigitalCommunicationView> p("ZUB-M", L"S", [](sim::RegisterStore& s) { s.SetLong(4108, 0x80001); });
    p.Show();
    ASSERT_TRUE(p.Apply({{L"diParity", L"1"}, {L"diStop", L"2"}}));
    EXPECT_EQ(p.core.Writes(), std::vector<std::wstring>{L"Write 4108 " + Hex(0x90401)});
    ASSERT_EQ(p.core.dialogs.size(), 1u);
    EXPECT_NE(p.core.dialogs[0].find(L"WriteRecord04\n##InterfaceDigitalCommViewWriteRecord06\n##InterfaceDigitalCommViewWriteRecord07"),
              std::wstring::npos);
}

TEST(InterfaceSettings, MasksAreHexadecimalAndWrittenTogetherAtLevelH)
{
    Page<InterfaceSettingsView> h("ZUB-M", L"H", [](sim::RegisterStore& s) { s.SetWords(4322, {0x0005, 0x0001}); });
    auto entries = h.Show();
    EXPECT_EQ(entries.at(L"availMode1").value, L"0x00010005");
    EXPECT_EQ(entries.at(L"availMode1").enabled, L"1");
    const auto before = h.core.access.store.Words(4322, 8);
    ASSERT_TRUE(h.Apply({{L"availMode3", L"1F"}}));
    auto words = before;
    words[4] = 0x001F;
    words[5] = 0x0000;
    EXPECT_EQ(h.core.access.store.Words(4322, 8), words);
    EXPECT_EQ(h.core.Writes().size(), 1u);

    // A text that is no 32-bit hexadecimal number would store 0.
    h.Show();
    EXPECT_FALSE(h.Apply({{L"availMode2", L"xyz"}}));
    EXPECT_FALSE(h.Apply({{L"availMode2", L"123456789"}}));
    EXPECT_TRUE(h.core.Writes().empty());

    Page<InterfaceSettingsView> s("ZUB-M", L"S");
    EXPECT_EQ(s.Show().at(L"availMode1").enabled, L"0");
    EXPECT_FALSE(s.page->OnValueChange(L"availMode1", L"0x7"));
}

TEST(DigitalOutputs, ModesAndSwitchingValuesLockEachOther)
{
    Page<InterfaceDigital1OutView> p("JKV-M", L"S");
    auto entries = p.Show();
    EXPECT_EQ(entries.at(L"doIFMode").value, L"4");
    EXPECT_EQ(p.Ids(), (std::vector<int>{2401, 2402, 2410, 2403, 2404, 2411, 2412, 2413, 2414}));
    ASSERT_TRUE(p.page->OnValueChange(L"doValMax", L"15000,5"));
    EXPECT_FALSE(p.page->OnValueChange(L"doIFMode", L"0"));
    const auto before = p.core.access.store.Words(4458, 6);
    ASSERT_TRUE(p.Apply({}));
    auto words = before;
    words[4] = 0x6200; // 15000.5
    words[5] = 0x466A;
    EXPECT_EQ(p.core.Writes().size(), 1u);
    EXPECT_EQ(p.core.access.store.Words(4458, 6), words);

    // Output 2 in mode 0: no measured variable; a new mode writes mode and
    // invert together and asks for the layout.
    Page<InterfaceDigital2OutView> second("JKV-M", L"S");
    second.Show();
    EXPECT_EQ(second.Ids(), (std::vector<int>{2501, 2502, 2510, 2503, 2504, 2511}));
    second.viewManager.SetLayoutFlag(false);
    ASSERT_TRUE(second.Apply({{L"doIFMode", L"16"}}));
    EXPECT_EQ(second.core.Writes(), std::vector<std::wstring>{L"Write 4592 " + Hex(16) + Hex(0)});
    EXPECT_TRUE(second.viewManager.GetLayoutFlag());

    // Level U: the mode set is all the choice there is.
    Page<InterfaceDigital1OutView> u("JKV-M", L"U");
    u.Show();
    EXPECT_EQ(u.Choices(L"doIFMode"), (std::vector<std::wstring>{L"0", L"4"}));
    EXPECT_FALSE(u.core.access.Reads(4468));
}

// Every label, choice and tooltip of the interface pages has an English
// text, in every mode and at the level that shows the most.
TEST(InterfacePageTexts, EveryKeyHasAText)
{
    const char* bin = std::getenv("ZELDTM_BIN");
    ASSERT_NE(bin, nullptr);
    CLanguageSupport* language = CLanguageSupport::GetInstance();
    language->SetLanguageFromFile(CombinePath((std::string(bin) + "/").c_str(), L"Resources\\LanguageListDevice.xml"), L"1033", false);
    auto check = [](auto& p, const std::string& what) {
        p.Show();
        const std::wstring layout = p.page->GetAppLayout().str();
        EXPECT_EQ(layout.find(L"##"), std::wstring::npos) << what << ": " << _bstr_t(layout.c_str()).utf8();
        p.page->UpdateViewData();
        const std::wstring viewData = PagesCore::Last(p.core.Take(), 14);
        EXPECT_EQ(viewData.find(L"##"), std::wstring::npos) << what << ": " << _bstr_t(viewData.c_str()).utf8();
    };
    for (const char* fixture : {"QJT-M", "VQY-H"})
        for (ULONG mode : {0u, 1u, 2u, 4u, 256u, 512u, 1024u}) {
            Page<InterfaceAnalog1OutView> p(fixture, L"H", [&](sim::RegisterStore& s) { s.SetLong(4360, mode); });
            check(p, std::string(fixture) + " mode " + std::to_string(mode));
        }
    Page<InterfaceAnalog2OutView> second("ZUB-M", L"H");
    check(second, "output 2");
    Page<InterfaceDigital1OutView> digital("JKV-M", L"H");
    check(digital, "digital output");
    Page<InterfaceDigitalCommunicationView> communication("JKV-M", L"H");
    check(communication, "digital communication");
    Page<InterfaceSettingsView> settings("JKV-M", L"H");
    check(settings, "interface settings");
    language->Clear();
}

// Return after a value edit moves the focus to apply, once; a choice moves
// it on its own where the page says so; Return counts for any tag.
TEST(InterfacePages, ReturnOrAChoiceMovesTheFocusToApply)
{
    auto focusMoves = [](auto& p, const wchar_t* tag, const wchar_t* value, bool withReturn) {
        GetAsyncKeyState(VK_RETURN); // forget earlier presses
        if (withReturn)
            platform::ui::KeyPress(VK_RETURN);
        p.page->OnValueChange(tag, value);
        return PagesCore::Last(p.core.Take(), 70) == L"false";
    };
    Page<InterfaceAnalog1OutView> analog("ZUB-M", L"S");
    analog.Show();
    EXPECT_FALSE(focusMoves(analog, L"aoOutWarn", L"3", false));
    EXPECT_TRUE(focusMoves(analog, L"aoOutWarn", L"3.1", true));
    EXPECT_FALSE(focusMoves(analog, L"aoOutWarn", L"3.2", false)); // once
    EXPECT_TRUE(focusMoves(analog, L"aoOutModeW", L"0", false));
    EXPECT_TRUE(focusMoves(analog, L"noSuchTag", L"1", true));

    Page<InterfaceDigital1OutView> digital("JKV-M", L"S");
    digital.Show();
    EXPECT_FALSE(focusMoves(digital, L"doIFStabi", L"7", false));
    EXPECT_TRUE(focusMoves(digital, L"doIFStabi", L"8", true));
    EXPECT_TRUE(focusMoves(digital, L"doIFInvert", L"1", false));

    Page<InterfaceSettingsView> settings("ZUB-M", L"H");
    settings.Show();
    EXPECT_FALSE(focusMoves(settings, L"availMode2", L"0x1", false));
    EXPECT_TRUE(focusMoves(settings, L"availMode2", L"0x2", true));

    Page<InterfaceDigitalCommunicationView> communication("ZUB-M", L"S");
    communication.Show();
    EXPECT_TRUE(focusMoves(communication, L"diDivAddr", L"3", false)); // every field is a choice
    EXPECT_FALSE(focusMoves(communication, L"diBaud", L"3", false));   // refused while the address is pending
}
