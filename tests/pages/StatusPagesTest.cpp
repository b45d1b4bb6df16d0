// The status pages over the simulator's fixtures: which lines the current
// warnings and the history show and when their layout goes out again, the
// history's entry numbers, the counters' and cleaning cycles' writes (the
// values not edited go back as the sensor holds them), and what a failed or
// refused read or write leaves.
#include "PageFixture.h"
#include "ReportSection.h"

#include "FileHandler.h"
#include "ModbusHandler.h"
#include "ViewManager.h"
#include "Views/StatusCounterView.h"
#include "Views/StatusSipCipView.h"
#include "Views/StatusWarningErrorHistoryView.h"
#include "Views/StatusWarningErrorView.h"

#include "tests/device/FakeDeviceCore.h"
#include "tests/support/temproot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace pages;

namespace {

const std::wstring kW = L"##ModbusHelperStatusWarningErrorText";
const std::wstring kLabel = L"##StatusWarningErrorViewGetAppLayout";

} // namespace

TEST(CurrentWarnings, LinesFollowTheSetBitsAndTheStateBits)
{
    PageFixture<StatusWarningErrorView> f(L"U");
    auto shown = f.Show();
    EXPECT_EQ(shown.size(), 256u);
    EXPECT_EQ(shown.at(L"txtWarningMs0").value, kW + L"W01");
    EXPECT_EQ(shown.at(L"txtErrorMs0").value, kW + L"E01");
    EXPECT_EQ(shown.at(L"txtErrorHw31").tooltip, kLabel + L"1XTooltip");
    EXPECT_EQ(f.Controls(), (std::vector<std::wstring>{L"3011  " + kLabel + L"01", L"3100 txtWarningMs0 " + kLabel + L"01",
                                                       L"3012  " + kLabel + L"11", L"3228 txtErrorMs0 " + kLabel + L"11"}));

    // Warning state, bit 5 of the calibration warnings, bit 31 of the
    // hardware errors.
    f.core.access.store.SetLong(2094, 0x1);
    f.core.access.store.SetLong(4738, 1u << 5);
    f.core.access.store.SetLong(4806, 1u << 31);
    shown = f.Show();
    EXPECT_EQ(shown.size(), 257u);
    EXPECT_EQ(shown.at(L"txtWarningMStatus").value, kW + L"S02");
    EXPECT_EQ(shown.at(L"txtWarningCl5").value, kW + L"W02 5");
    EXPECT_EQ(f.Controls(), (std::vector<std::wstring>{L"3011  " + kLabel + L"01", L"3398 txtWarningMStatus " + kLabel + L"02",
                                                       L"3137 txtWarningCl5 " + kLabel + L"03", L"3012  " + kLabel + L"11",
                                                       L"3355 txtErrorHw31 " + kLabel + L"15"}));

    // The report: one line per control, under the status group's caption.
    const auto folder = f.root.Path() / "drive_c" / "report";
    FileHandler report;
    ASSERT_TRUE(report.OpenFile(L"C:\\report", L"r.txt"));
    f.page->ExportDocumentation(report);
    EXPECT_TRUE(report.CloseFile());
    EXPECT_EQ(zeltest::ReadFile(folder / "r.txt"), "##StatusViewGetAppLayout01: ##StatusWarningErrorViewGetAppLayout02\t##ModbusHelperStatusWarningErrorTextS02\r\n"
                                                   "##StatusViewGetAppLayout01: ##StatusWarningErrorViewGetAppLayout03\t##ModbusHelperStatusWarningErrorTextW02 5\r\n"
                                                   "##StatusViewGetAppLayout01: ##StatusWarningErrorViewGetAppLayout15\t##ModbusHelperStatusWarningErrorTextE02 31\r\n");
}

// The state lines come and go with the state bits: a read that finds other
// state bits asks for the layout again, as one that finds other words.
TEST(CurrentWarnings, ALayoutChangeOfTheWordsOrTheStateBitsIsSentAgain)
{
    PageFixture<StatusWarningErrorView> f(L"U");
    f.page->ReadRecord();
    f.viewManager.SetLayoutFlag(false);
    f.page->ReadRecord();
    EXPECT_FALSE(f.viewManager.GetLayoutFlag());
    f.core.access.store.SetLong(2094, 0x2);
    f.page->ReadRecord();
    EXPECT_TRUE(f.viewManager.GetLayoutFlag());
    f.viewManager.SetLayoutFlag(false);
    f.core.access.store.SetLong(4740, 1u << 2);
    f.page->ReadRecord();
    EXPECT_TRUE(f.viewManager.GetLayoutFlag());
    f.viewManager.SetLayoutFlag(false);
    // Other state bits are not shown.
    f.core.access.store.SetLong(2094, 0x6);
    f.page->ReadRecord();
    EXPECT_FALSE(f.viewManager.GetLayoutFlag());
    EXPECT_TRUE(f.core.Writes().empty());
    EXPECT_THROW(f.page->OnValueChange(L"txtWarningMs0", L"x"), std::logic_error);
}

TEST(WarningHistory, AChosenEntryIsWrittenAndOnlyEntriesTheSensorKeeps)
{
    PageFixture<StatusWarningErrorHistoryView> f(L"U");
    auto shown = f.Show();
    EXPECT_EQ(shown.at(L"warnHistNb").value, L"0");
    EXPECT_EQ(shown.at(L"warnHistNb").enabled, L"1");
    EXPECT_EQ(PagesCore::Last(f.core.Take(), 30), L"");

    for (const wchar_t* refused : {L"13", L"20", L"-1", L"x", L""}) {
        EXPECT_FALSE(f.page->OnValueChange(L"warnHistNb", refused)) << refused;
        EXPECT_NE(PagesCore::Last(f.core.Take(), 60), L"") << refused;
    }
    EXPECT_TRUE(f.page->OnValueChange(L"warnHistNb", L"3"));
    const auto notes = f.core.Take();
    EXPECT_EQ(Entries(PagesCore::Last(notes, 14)).at(L"warnHistNb").modified, L"1");
    EXPECT_EQ(PagesCore::Last(notes, 30), L"true");
    EXPECT_EQ(PagesCore::Last(notes, 70), L"false");
    f.page->WriteRecord();
    EXPECT_EQ(f.core.Writes(), (std::vector<std::wstring>{L"Write 4756 00030000"}));

    // The entry as the sensor shows it: hours and the bits of its words; a
    // category without bits shows its none line.
    f.core.access.store.SetFloat(4758, 1234.5f);
    f.core.access.store.SetLong(4828, 1u << 7);
    shown = f.Show();
    EXPECT_EQ(shown.at(L"warnHistOh").value, L"1234.5");
    EXPECT_EQ(shown.at(L"warnHistOh").unit, L"h");
    EXPECT_EQ(shown.at(L"errHistIf7").value, kW + L"E02 7");
    const auto controls = f.Controls();
    std::vector<std::wstring> ids;
    for (const auto& c : controls)
        ids.push_back(c.substr(0, 4));
    EXPECT_EQ(ids, (std::vector<std::wstring>{L"3021", L"3022", L"3023", L"3400", L"3432", L"3464", L"3496", L"3025", L"3026", L"3027",
                                              L"3528", L"3560", L"3599", L"3624"}));
}

TEST(Counters, LevelsAndSensorsDecideTheRowsAndTheEdits)
{
    PageFixture<StatusCounterView> u(L"U");
    auto shown = u.Show();
    EXPECT_EQ(shown.at(L"qualityInd").value, L"94"); // 93.7 without decimals on a classic oxygen sensor
    EXPECT_EQ(shown.at(L"sysOpTmax").enabled, L"0");
    EXPECT_EQ(shown.at(L"cusMeasTmax").enabled, L"0"); // level U
    EXPECT_EQ(shown.count(L"relativeInt"), 0u);
    EXPECT_FALSE(u.page->OnValueChange(L"sysOpTmax", L"90"));
    EXPECT_FALSE(u.page->OnValueChange(L"powerUps", L"1"));

    PageFixture<StatusCounterView> h(L"H", "ZUB-M");
    shown = h.Show();
    EXPECT_EQ(shown.at(L"qualiTol1").unit, L"%");
    EXPECT_EQ(shown.at(L"qualiTol2").unit, L"mV");
    EXPECT_EQ(shown.at(L"qualiPar2").value, L"-2.5");
    EXPECT_EQ(shown.at(L"sysOpTmax").enabled, L"1");
    std::vector<std::wstring> quality;
    for (const auto& c : h.Controls())
        if (c.rfind(L"371", 0) == 0)
            quality.push_back(c);
    EXPECT_EQ(quality, (std::vector<std::wstring>{L"3710  ##StatusCounterViewGetAppLayout11", L"3711 qualiPar1 ##StatusCounterViewGetAppLayout16",
                                                  L"3712 qualiTol1 ##StatusCounterViewGetAppLayout17", L"3713 qualiPar2 ##StatusCounterViewGetAppLayout18",
                                                  L"3714 qualiTol2 ##StatusCounterViewGetAppLayout19"}));
}

// A changed limit goes back with its pair; the limit not edited as the
// sensor holds it, not as its two-decimal text.
TEST(Counters, ALimitIsWrittenWithItsPairAsRead)
{
    PageFixture<StatusCounterView> f(L"H", "YVK-M");
    f.core.access.store.SetFloat(4612, -5.123f);
    f.Show();
    const auto before = f.core.access.store.Words(4612, 2);
    EXPECT_TRUE(f.page->OnValueChange(L"sysMeasTmax", L"61,5"));
    f.page->WriteRecord();
    ASSERT_EQ(f.core.Writes().size(), 1u);
    const auto after = f.core.access.store.Words(4612, 4);
    EXPECT_EQ(std::vector<std::uint16_t>(after.begin(), after.begin() + 2), before);
    EXPECT_FLOAT_EQ(f.core.access.store.GetFloat(4614), 61.5f);

    // A text that is no number writes nothing.
    f.ExpectWriteRefused(L"sysOpTmin", L"1e99");
}

// The labels of the hours above a limit carry the limits: new limits send
// the layout again.
TEST(Counters, NewLimitsBehindTheHourLabelsSendTheLayoutAgain)
{
    PageFixture<StatusCounterView> f(L"U");
    f.page->ReadRecord();
    f.viewManager.SetLayoutFlag(false);
    f.page->ReadRecord();
    EXPECT_FALSE(f.viewManager.GetLayoutFlag());
    f.core.access.store.SetFloat(4610, 80.0f);
    f.page->ReadRecord();
    EXPECT_TRUE(f.viewManager.GetLayoutFlag());
    bool found = false;
    for (const auto& c : f.Controls())
        found = found || c.rfind(L"3723 hAboveTOp ##StatusCounterViewGetAppLayout33 80 ", 0) == 0;
    EXPECT_TRUE(found);
}

TEST(CleaningCycles, AModeTheSensorDoesNotGiveShowsEmptyAndIsReported)
{
    PageFixture<StatusSipCipView> f(L"H", "YVK-M");
    auto shown = f.Show();
    EXPECT_EQ(shown.at(L"CIPcorrMode").value, L"1");
    EXPECT_EQ(shown.at(L"CIPavailModes").value, L"0x00000003");
    EXPECT_EQ(shown.at(L"CIPcycleVal").unit, L""); // "none"
    EXPECT_EQ(shown.at(L"defSIPfree").tooltip, L"Not used");
    EXPECT_EQ(shown.at(L"defCIPfree").tooltip, L"not used");

    f.core.access.onRead = [](int first, int) {
        if (first == 5596)
            throw devicefakes::CommunicationFailure();
    };
    EXPECT_FALSE(f.page->ReadRecord());
    f.page->UpdateViewData();
    const auto notes = f.core.Take();
    shown = Entries(PagesCore::Last(notes, 14));
    EXPECT_EQ(shown.at(L"CIPcorrMode").value, L"");
    EXPECT_EQ(shown.at(L"CIPavailModes").value, L"");
    EXPECT_EQ(shown.at(L"CIPcorrVal").value, L"0.5"); // the rest is read
    EXPECT_NE(PagesCore::Last(notes, 60), L"##ModbusHelperProcessModbusError01");
}

// The mask fails after the mode was read: the mode stands, on the page and
// in the report, and the failure is reported; the temperatures carry the
// sensor's unit.
TEST(CleaningCycles, AModeReadBeforeTheMaskFailedStands)
{
    PageFixture<StatusSipCipView> f(L"H", "YVK-M");
    f.core.access.store.SetLong(5596, 2);
    f.core.access.onRead = [](int first, int) {
        if (first == 5598)
            throw devicefakes::CommunicationFailure();
    };
    EXPECT_FALSE(f.page->ReadRecord());
    f.page->UpdateViewData();
    const auto notes = f.core.Take();
    const auto shown = Entries(PagesCore::Last(notes, 14));
    EXPECT_EQ(shown.at(L"CIPcorrMode").value, L"2");
    EXPECT_EQ(shown.at(L"CIPavailModes").value, L"");
    EXPECT_NE(PagesCore::Last(notes, 60), L"##ModbusHelperProcessModbusError01");
    for (const wchar_t* tag : {L"defSIPTmin", L"defSIPTmax", L"defCIPTmin", L"defCIPTmax"})
        EXPECT_EQ(shown.at(tag).unit, L"\u00B0C") << _bstr_t(tag).utf8();

    const auto report = ReportSection(f.root, f, "SipCip.txt");
    const auto has = [&](const std::string& line) { return std::find(report.begin(), report.end(), line) != report.end(); };
    EXPECT_TRUE(has("##StatusViewGetAppLayout01: ##StatusSipCipViewGetAppLayout32\t##StatusSipCipViewGetAppLayout35"));
    // The report is written in the sensor's single-byte character set.
    EXPECT_TRUE(has("##StatusViewGetAppLayout01: ##StatusSipCipViewGetAppLayout12\t121\t\xB0" "C")) << testing::PrintToString(report);
}

TEST(CleaningCycles, WritesConvertEveryEditFirstAndKeepTheUnitAsRead)
{
    PageFixture<StatusSipCipView> f(L"H", "YVK-M");
    f.Show();
    // Mode 2 is offered (mask bit 1); a mask that is no hexadecimal number
    // is refused with nothing written.
    EXPECT_FALSE(f.page->OnValueChange(L"CIPcorrMode", L"3"));
    EXPECT_TRUE(f.page->OnValueChange(L"CIPcorrMode", L"2"));
    f.ExpectWriteRefused(L"CIPavailModes", L"0x1G");

    f.Show();
    EXPECT_TRUE(f.page->OnValueChange(L"CIPcorrVal", L"1,5"));
    EXPECT_TRUE(f.page->OnValueChange(L"defSIPtime", L"25"));
    EXPECT_TRUE(f.page->WriteRecord());
    EXPECT_EQ(f.core.Writes(), (std::vector<std::wstring>{L"Write 4988 000042F2" L"0000430C" L"000041C8" L"00000000", L"Write 5600 00020000" L"00003FC0"}));
}

// The fourth SIP and CIP values have no control; the editing levels set
// them by their tags, with their blocks, and the others may not.
TEST(CleaningCycles, TheFourthValuesAreSetAtTheEditingLevelsOnly)
{
    for (const wchar_t* level : {L"U", L"A", L"S", L"D", L"H"}) {
        SCOPED_TRACE(_bstr_t(level).utf8());
        const bool edits = std::wstring(L"SDH").find(level) != std::wstring::npos;
        PageFixture<StatusSipCipView> f(level, "QJT-M");
        const auto shown = f.Show();
        EXPECT_EQ(shown.at(L"defSIPfree").enabled, edits ? L"1" : L"0");
        EXPECT_EQ(shown.at(L"defCIPfree").enabled, edits ? L"1" : L"0");
        EXPECT_EQ(f.page->OnValueChange(L"defSIPfree", L"2,5"), edits);
        EXPECT_EQ(f.page->OnValueChange(L"defCIPfree", L"1"), edits);
        f.page->WriteRecord();
        const std::vector<std::wstring> written{L"Write 4988 000042F2" L"0000430C" L"000041A0" L"00004020",
                                                L"Write 4996 00004270" L"000042B4" L"000041F0" L"00003F80"};
        EXPECT_EQ(f.core.Writes(), edits ? written : std::vector<std::wstring>{});
    }
}
