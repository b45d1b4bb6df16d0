// The service pages of the system group over the simulator's fixtures: the
// factory functions (offered by level, confirmed, checked again at apply),
// the free Modbus command (commands checked before anything is sent), the
// sensor clock (date and time in range, only the values read for the
// sensor written) and the system group page.
#include "PageFixture.h"

#include "ModbusHandler.h"
#include "ViewManager.h"
#include "Views/StatusCounterView.h"
#include "Views/StatusSipCipView.h"
#include "Views/SystemFactoryView.h"
#include "Views/SystemModbusCommandView.h"
#include "Views/SystemTimeView.h"
#include "Views/SystemView.h"

#include "tests/support/virtualclock.h"
#include "platform/ui/winuser.h"

#include "tests/support/temproot.h"

#include <gtest/gtest.h>

using namespace pages;

TEST(FactoryFunctions, TheLevelAndTheSensorDecideWhatIsOffered)
{
    const struct {
        const wchar_t* level;
        const char* fixture;
        std::vector<std::wstring> offered;
    } cases[] = {
        {L"U", "YVK-M", {L"select", L"recall"}},
        {L"S", "YVK-H", {L"select", L"recall"}},
        {L"D", "YVK-M", {L"select", L"recall", L"store"}},
        {L"H", "YVK-M", {L"select", L"recall", L"store"}}, // classic generation: no deletions
        {L"H", "YVK-H", {L"select", L"recall", L"store", L"delFactory", L"delUser", L"delOpHours"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " " + _bstr_t(c.level).utf8());
        PageFixture<SystemFactoryView> f(c.level, c.fixture);
        EXPECT_EQ(f.Choices(L"syFacDef"), c.offered);
    }
}

// A function runs only when the list offers it at apply time, and only
// after the user confirmed it.
TEST(FactoryFunctions, RefusedOrUnconfirmedFunctionsWriteNothing)
{
    PageFixture<SystemFactoryView> f(L"U");
    f.Show();
    EXPECT_FALSE(f.page->OnValueChange(L"syFacDef", L"store"));
    EXPECT_FALSE(f.page->OnValueChange(L"syFacDef", L"delUser"));

    f.SetLevel(L"D");
    EXPECT_TRUE(f.page->OnValueChange(L"syFacDef", L"store"));
    f.SetLevel(L"U"); // logged out before the apply
    f.core.Take();
    EXPECT_FALSE(f.page->WriteRecord());
    EXPECT_TRUE(f.core.questions.empty());
    EXPECT_TRUE(f.core.Writes().empty());

    f.Show();
    f.core.answer = PagesCore::kAnswerNo;
    EXPECT_TRUE(f.page->OnValueChange(L"syFacDef", L"recall"));
    f.core.Take();
    EXPECT_TRUE(f.page->WriteRecord());
    ASSERT_EQ(f.core.questions.size(), 1u);
    EXPECT_EQ(f.core.questions[0], L"2|##SystemFactoryViewWriteRecord03|##SystemFactoryViewWriteRecord04|4|6"); // proposes No
    EXPECT_TRUE(f.core.Writes().empty());
    EXPECT_EQ(PagesCore::Last(f.core.Take(), 20), L"1000");
}

TEST(FactoryFunctions, AConfirmedFunctionWritesItsCodeAndWaitsForTheSensor)
{
    testsupport::ScopedVirtualClock clock;
    PageFixture<SystemFactoryView> f(L"D");
    f.Show();
    EXPECT_TRUE(f.page->OnValueChange(L"syFacDef", L"recall"));
    EXPECT_TRUE(f.page->WriteRecord());
    // The classic oxygen sensor's recall code (settings file beside the
    // module).
    EXPECT_EQ(f.core.Writes(), (std::vector<std::wstring>{L"Write 8192 01015A46"}));
    f.core.access.calls.clear();
    f.Show();
    EXPECT_TRUE(f.page->OnValueChange(L"syFacDef", L"store"));
    EXPECT_TRUE(f.page->WriteRecord());
    EXPECT_EQ(f.core.Writes(), (std::vector<std::wstring>{L"Write 8192 00025A46"}));
    EXPECT_EQ(f.core.questions.back(), L"2|##SystemFactoryViewWriteRecord03|##SystemFactoryViewWriteRecord05|4|5"); // proposes Yes
}

// A factory function can change the operator level: every apply that got
// as far as the confirmation (also "select" and a No) has the navigation
// fetched again (notification 10) before the page asks for page 1000.
TEST(FactoryFunctions, EveryApplyHasTheNavigationFetchedAgain)
{
    testsupport::ScopedVirtualClock clock;
    const struct {
        const wchar_t* function;
        LONG answer;
    } cases[] = {{L"select", PagesCore::kAnswerYes}, {L"recall", PagesCore::kAnswerNo}, {L"recall", PagesCore::kAnswerYes}};
    for (const auto& c : cases) {
        SCOPED_TRACE(_bstr_t(c.function).utf8() + (c.answer == PagesCore::kAnswerYes ? " yes" : " no"));
        PageFixture<SystemFactoryView> f(L"D");
        f.Show();
        f.core.answer = c.answer;
        EXPECT_TRUE(f.page->OnValueChange(L"syFacDef", c.function));
        f.core.Take();
        f.page->OnAction(AbstractView::kActionApply, true);
        std::wstring kinds;
        for (const auto& n : f.core.Take())
            if (n.first == 10 || n.first == 20)
                kinds += std::to_wstring(n.first) + L":" + n.second + L" ";
        EXPECT_EQ(kinds, L"20:1000 10: ");
        EXPECT_FALSE(f.viewManager.GetNavigationFlag());
    }
}

TEST(ModbusCommand, CommandsOutsideTheRegistersOrThePageAreRefusedBeforeAnythingIsSent)
{
    PageFixture<SystemModbusCommandView> f(L"U");
    f.Show();
    const struct {
        std::vector<std::pair<const wchar_t*, const wchar_t*>> edits;
        const wchar_t* refusedTag;
    } cases[] = {
        {{{L"registerAddress", L"0"}}, L"registerAddress"},
        {{{L"registerAddress", L"65537"}}, L"registerAddress"},
        {{{L"registerAddress", L"65535"}, {L"registerLength", L"4"}}, L"registerLength"},
        {{{L"registerLength", L"18"}}, L"registerLength"},    // nine rows
        {{{L"registerLength", L"0"}}, L"registerLength"},
        {{{L"registerFormat0", L"t"}, {L"registerLength", L"126"}}, L"registerLength"}, // beyond one frame
        {{{L"commandCode", L"16"}, {L"registerLength", L"1"}}, L"registerLength"},       // no row to write
        {{{L"commandCode", L"16"}, {L"registerFormat0", L"t"}, {L"registerLength", L"124"}}, L"registerLength"},
        {{{L"commandCode", L"16"}, {L"registerValue0", L"0x1G"}}, L"registerValue0"},
        {{{L"commandCode", L"16"}, {L"registerFormat0", L"d"}, {L"registerValue0", L"-1"}}, L"registerValue0"},
        {{{L"commandCode", L"16"}, {L"registerFormat0", L"f"}, {L"registerValue0", L"nan"}}, L"registerValue0"},
    };
    for (const auto& c : cases) {
        f.Show();
        f.core.access.calls.clear();
        std::string trace;
        for (const auto& [tag, value] : c.edits) {
            trace += _bstr_t(tag).utf8() + "=" + _bstr_t(value).utf8() + " ";
            EXPECT_TRUE(f.page->OnValueChange(tag, value)) << trace;
        }
        SCOPED_TRACE(trace);
        f.core.Take();
        EXPECT_FALSE(f.page->WriteRecord());
        EXPECT_NE(PagesCore::Last(f.core.Take(), 60).find(L"##"), std::wstring::npos); // the refusal's text
        EXPECT_TRUE(f.core.Writes().empty());
        for (const auto& call : f.core.access.calls)
            EXPECT_EQ(call.rfind(L"Read ", 0), std::wstring::npos) << _bstr_t(call.c_str()).utf8();
        f.core.access.calls.clear();
    }
    EXPECT_FALSE(f.page->OnValueChange(L"commandCode", L"4"));
    EXPECT_FALSE(f.page->OnValueChange(L"registerFormat0", L"x"));
}

TEST(ModbusCommand, ReadsAndWritesRowsAndText)
{
    PageFixture<SystemModbusCommandView> f(L"U");
    f.Show();
    // The identification text as one text of 16 characters.
    for (const auto& [tag, value] : {std::pair{L"registerAddress", L"1032"}, std::pair{L"registerLength", L"8"}, std::pair{L"registerFormat0", L"t"}})
        ASSERT_TRUE(f.page->OnValueChange(tag, value));
    EXPECT_TRUE(f.page->WriteRecord());
    EXPECT_EQ(f.Show().at(L"registerValue0").value, L"YVKUM-03-FW01.42");

    // Rows in three formats written, then read back.
    f.Show();
    for (const auto& [tag, value] : {std::pair{L"commandCode", L"16"}, std::pair{L"registerAddress", L"8240"}, std::pair{L"registerLength", L"6"},
                                     std::pair{L"registerFormat0", L"h"}, std::pair{L"registerValue0", L"0X1a"}, std::pair{L"registerFormat1", L"d"},
                                     std::pair{L"registerValue1", L"70000"}, std::pair{L"registerFormat2", L"f"}, std::pair{L"registerValue2", L"1,5"}})
        ASSERT_TRUE(f.page->OnValueChange(tag, value)) << _bstr_t(tag).utf8();
    EXPECT_TRUE(f.page->WriteRecord());
    EXPECT_EQ(f.core.Writes(), (std::vector<std::wstring>{L"Write 8240 001A0000" L"11700001" L"00003FC0"}));
    f.Show();
    ASSERT_TRUE(f.page->OnValueChange(L"commandCode", L"3"));
    EXPECT_TRUE(f.page->WriteRecord());
    const auto shown = f.Show();
    EXPECT_EQ(shown.at(L"registerValue0").value, L"0x0000001A");
    EXPECT_EQ(shown.at(L"registerValue1").value, L"70000");
    EXPECT_EQ(shown.at(L"registerValue2").value, L"1.5");
}

TEST(SensorClock, ADateAndTimeOutOfRangeIsRefused)
{
    EXPECT_EQ(SystemTimeView::ParseDateTime(L" 2026-12-14 01:02:03 "), 1797210123ul);
    for (const wchar_t* text : {L"2026-13-01 00:00:00", L"2026-02-30 00:00:00", L"2026-12-14 24:00:00", L"2026-12-14 00:60:00",
                                L"1969-12-31 23:59:59", L"2026-12-14"}) {
        SCOPED_TRACE(_bstr_t(text).utf8());
        EXPECT_ANY_THROW(SystemTimeView::ParseDateTime(text));
    }
}

TEST(SensorClock, OnlyTheValuesReadForTheSensorAreWritten)
{
    // Classic generation at level H: the service values are neither shown
    // nor written.
    PageFixture<SystemTimeView> classic(L"H");
    auto shown = classic.Show();
    EXPECT_EQ(shown.at(L"hartID").enabled, L"0");
    EXPECT_EQ(classic.Tags(), (std::vector<std::wstring>{L"timebase", L"timeCounter"}));
    EXPECT_FALSE(classic.page->OnValueChange(L"hartID", L"0x1"));
    EXPECT_FALSE(classic.page->OnValueChange(L"squwak", L"1"));
    EXPECT_FALSE(classic.page->OnValueChange(L"timeCounter", L"5")); // time base "date"

    // The new generation's VQY sensor: identifiers editable, its flash pages
    // are not read, so not written; the identifier not edited goes back as
    // read.
    PageFixture<SystemTimeView> f(L"H", "VQY-H");
    f.core.access.store.SetLong(8240, 0xCAFE0001);
    shown = f.Show();
    EXPECT_EQ(shown.at(L"distriCode").value, L"0xCAFE0001");
    EXPECT_EQ(shown.at(L"flashPage1").value, L"");
    EXPECT_EQ(shown.at(L"flashPage1").enabled, L"0");
    EXPECT_FALSE(f.page->OnValueChange(L"flashPage1", L"0x5"));
    EXPECT_TRUE(f.page->OnValueChange(L"hartID", L"0x12345678"));
    EXPECT_TRUE(f.page->OnValueChange(L"squwak", L"3"));
    EXPECT_TRUE(f.page->WriteRecord());
    EXPECT_EQ(f.core.Writes(), (std::vector<std::wstring>{L"Write 8238 56781234" L"0001CAFE", L"Write 8254 00030000"}));

    // A value that is no hexadecimal number writes nothing.
    f.ExpectWriteRefused(L"distriCode", L"12 34");
}

TEST(SystemGroup, ShowsItsCaptionAndTakesNoValue)
{
    PageFixture<SystemView> f(L"U");
    EXPECT_TRUE(f.page->UpdateViewData());
    const auto notes = f.core.Take();
    EXPECT_EQ(PagesCore::Last(notes, 60), L"##ModbusHelperProcessModbusError01");
    ASSERT_EQ(notes.back().first, 14);
    EXPECT_EQ(notes.back().second, L"");
    EXPECT_EQ(f.Tags(), (std::vector<std::wstring>{L"STLT"}));
    EXPECT_THROW(f.page->OnValueChange(L"STLT", L"x"), std::logic_error);
}

// Pages whose values are typed: Return after an edit moves the focus to
// the apply button, once per press.
template <class Page>
void ReturnMovesTheFocusOnce(const wchar_t* level, const char* fixture, const wchar_t* tag, const wchar_t* value)
{
    PageFixture<Page> f(level, fixture);
    f.Show();
    GetAsyncKeyState(VK_RETURN); // forget earlier presses
    ASSERT_TRUE(f.page->OnValueChange(tag, value));
    EXPECT_EQ(PagesCore::Last(f.core.Take(), 70), L"");
    platform::ui::KeyPress(VK_RETURN);
    ASSERT_TRUE(f.page->OnValueChange(tag, value));
    EXPECT_EQ(PagesCore::Last(f.core.Take(), 70), L"false");
    ASSERT_TRUE(f.page->OnValueChange(tag, value));
    EXPECT_EQ(PagesCore::Last(f.core.Take(), 70), L"");
}

TEST(ReturnKey, AfterAValueEditMovesTheFocusToApplyOnce)
{
    ReturnMovesTheFocusOnce<StatusCounterView>(L"H", "YVK-M", L"sysOpTmax", L"90");
    ReturnMovesTheFocusOnce<StatusSipCipView>(L"S", "YVK-M", L"defSIPtime", L"25");
    ReturnMovesTheFocusOnce<SystemTimeView>(L"H", "VQY-H", L"hartID", L"0x1");
    ReturnMovesTheFocusOnce<SystemModbusCommandView>(L"U", "YVK-M", L"registerAddress", L"1032");
}
