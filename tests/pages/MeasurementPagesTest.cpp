// The measurement parameter, sensing and measurement settings pages over a
// fake core and the simulator's fixtures: what reading turns raw words
// into, a write that keeps the words nobody edited, and the report
// sections (who gets one, and where the sensor is left); the continuous
// measurement page as it drives the data logger.
#include "PageFixture.h"
#include "PagesCore.h"
#include "ReportSection.h"

#include "FileHandler.h"
#include "ModbusHandler.h"
#include "ViewManager.h"
#include "Views/MeasurementContinuousView.h"
#include "Views/MeasurementParameterView.h"
#include "Views/MeasurementSensingMaterialView.h"
#include "Views/MeasurementSensingPartNumbersView.h"
#include "Views/MeasurementSettingsView.h"

#include "tests/support/temproot.h"

#include "platform/ui/winuser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <filesystem>

using namespace pages;

namespace {

// A core whose sensor was identified at an operator level, and a page.
template <class View>
struct Page {
    Page(const char* fixture, const wchar_t* level) : core(fixture), viewManager(&core)
    {
        const std::wstring levels = L"UASDH";
        const ULONG masks[] = {0x3, 0xC, 0x30, 0xC0, 0x300};
        core.access.store.SetLong(4288, masks[levels.find(level)]);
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

    PagesCore core;
    ViewManager viewManager;
    std::unique_ptr<View> page;
};

std::uint32_t Bits(float f)
{
    std::uint32_t b = 0;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

} // namespace

TEST(MeasurementParameters, ReadingAppliesTheOffsetAndFixedUnitsOfTheType)
{
    // VQY: parameter 9 raw 99 is set by hand, parameter 12 raw 130 is
    // automatic (30) and counts in seconds.
    Page<MeasurementParameterView> vqy("VQY-H", L"S");
    auto entries = vqy.Show();
    EXPECT_EQ(entries.at(L"param9Value").value, L"99");
    EXPECT_EQ(entries.at(L"param9Value").unit, L"##MeasurementParameterViewReadRecord02");
    EXPECT_EQ(entries.at(L"param12Value").value, L"30");
    EXPECT_EQ(entries.at(L"param12Value").unit, L"s");
    EXPECT_EQ(entries.at(L"param12Value").enabled, L"1");
    EXPECT_EQ(entries.at(L"param1Unit").value, L"256");
    EXPECT_EQ(entries.count(L"param2Unit"), 0u);

    // Entering 31 writes 31, not 131.
    ASSERT_TRUE(vqy.page->OnValueChange(L"param12Value", L"31"));
    EXPECT_TRUE(vqy.page->WriteRecord());
    EXPECT_EQ(vqy.core.access.store.GetLong(3072 + 32 * 12 + 12), 31u);

    // At level A nothing is editable.
    Page<MeasurementParameterView> a("VQY-H", L"A");
    EXPECT_EQ(a.Show().at(L"param12Value").enabled, L"0");
    EXPECT_FALSE(a.page->OnValueChange(L"param12Value", L"31"));
}

TEST(MeasurementParameters, AUnitChangeSendsTheValueBackBitForBit)
{
    // A value whose text has fewer digits than the float: converting the
    // text back would change it.
    Page<MeasurementParameterView> p("YVK-M", L"S");
    const std::uint32_t valueRegister = 3072 + 32 + 12;
    const std::uint32_t raw = Bits(1013.2512f) + 1;
    p.core.access.store.SetLong(valueRegister, raw);
    p.Show();
    ASSERT_TRUE(p.page->OnValueChange(L"param1Unit", L"256"));
    EXPECT_TRUE(p.page->WriteRecord());
    EXPECT_EQ(p.core.access.store.GetLong(valueRegister - 2), 256u);
    EXPECT_EQ(p.core.access.store.GetLong(valueRegister), raw);
}

TEST(SensingMaterial, AnEditedCoefficientKeepsTheOtherWordsOfItsBlock)
{
    // The limit block is also the calibration settings' block: a word this
    // page cannot show exactly (here a NaN) must survive its write.
    Page<MeasurementSensingMaterialView> p("YVK-M", L"D");
    p.core.access.store.SetLong(5480, 0x7FC00001);
    p.Show();
    ASSERT_TRUE(p.page->OnValueChange(L"limitCoefficient2max", L"0,5"));
    EXPECT_TRUE(p.page->WriteRecord());
    EXPECT_EQ(p.core.access.store.GetLong(5480), 0x7FC00001u);
    EXPECT_EQ(p.core.access.store.GetFloat(5486), 0.5f);
}

class MeasurementReports : public zeltest::TempRootTest {
protected:
    template <class View>
    std::vector<std::string> Section(Page<View>& p)
    {
        return ReportSection(root, p, "Doc_" + std::to_string(++m_files) + ".txt");
    }

private:
    int m_files = 0;
};

TEST_F(MeasurementReports, ParameterSectionHasThreeLinesPerParameter)
{
    Page<MeasurementParameterView> p("YVK-M", L"U");
    const auto lines = Section(p);
    const std::string t = "##MeasurementParameterViewGetAppLayout";
    ASSERT_EQ(lines.size(), 5u * 3 + 1);
    EXPECT_EQ(lines[6], t + "01: AVERAGING " + t + "03\t5\t##MeasurementParameterViewReadRecord01");
    EXPECT_EQ(lines[10], t + "01: RESPONSE " + t + "04\t1\ts");
    EXPECT_EQ(lines.back(), "");
}

TEST_F(MeasurementReports, SensingSectionsOnlyForTheSensorsThatOfferThePages)
{
    Page<MeasurementSensingMaterialView> material("YVK-M", L"D");
    EXPECT_EQ(Section(material).size(), 1u + 20 + 1);
    Page<MeasurementSensingPartNumbersView> parts("YVK-M", L"D");
    const auto lines = Section(parts);
    ASSERT_EQ(lines.size(), 8u * 6 + 1);
    EXPECT_EQ(lines[0], "##MeasurementSensingPartNumbersViewGetAppLayout01 1: ##MeasurementSensingPartNumbersViewGetAppLayout03\tPT-FOIL 2");

    // Level S, or the classic sensor before firmware 42: no line, no read.
    Page<MeasurementSensingMaterialView> s("YVK-M", L"S");
    Page<MeasurementSensingPartNumbersView> old("YVK-M", L"D");
    old.core.identity.identificationNumber = 41;
    s.core.access.calls.clear();
    old.core.access.calls.clear();
    EXPECT_TRUE(Section(s).empty());
    EXPECT_TRUE(Section(old).empty());
    EXPECT_TRUE(s.core.access.calls.empty());
    EXPECT_TRUE(old.core.access.calls.empty());
}

TEST_F(MeasurementReports, SettingsSectionWalksTheAreasAndLeavesTheSensorOnAreaZero)
{
    Page<MeasurementSettingsView> p("JKV-M", L"H");
    p.core.access.store.SetLong(5472, 5);
    const auto lines = Section(p);
    // The section ends with its last area line: no blank line follows it.
    ASSERT_EQ(lines.size(), 7u + 4 + 11 * 5);
    EXPECT_EQ(lines[11], "##MeasurementSettingsViewGetAppLayout01: ##MeasurementSettingsViewGetAppLayout31 ##MeasurementSettingsViewGetAppLayout32\t0");
    EXPECT_EQ(lines[61], "##MeasurementSettingsViewGetAppLayout01: ##MeasurementSettingsViewGetAppLayout31 ##MeasurementSettingsViewGetAppLayout32\t10");
    EXPECT_EQ(lines.back().rfind("##MeasurementSettingsViewGetAppLayout01: ##MeasurementSettingsViewGetAppLayout31 ##MeasurementSettingsViewGetAppLayout36\t", 0), 0u);
    EXPECT_EQ(p.core.access.store.GetLong(5472), 0u);

    // The classic oxygen sensor: no section at all.
    Page<MeasurementSettingsView> yvk("YVK-M", L"H");
    EXPECT_TRUE(Section(yvk).empty());
}

TEST(MeasurementPages, ReturnAfterAnEditMovesTheFocusToApplyOnce)
{
    // A value confirmed with Return puts the focus on apply, also when the
    // page does not take the tag; the same edit without Return does not.
    auto check = [](auto& p, const wchar_t* tag, const wchar_t* value) {
        SCOPED_TRACE(platform::ToUtf8(tag));
        p.Show();
        GetAsyncKeyState(VK_RETURN); // forget earlier presses
        p.page->OnValueChange(tag, value);
        EXPECT_EQ(PagesCore::Last(p.core.Take(), 70), L"");
        platform::ui::KeyPress(VK_RETURN);
        p.page->OnValueChange(tag, value);
        EXPECT_EQ(PagesCore::Last(p.core.Take(), 70), L"false");
        p.page->OnValueChange(tag, value);
        EXPECT_EQ(PagesCore::Last(p.core.Take(), 70), L"") << "one press moves the focus once";
    };
    Page<MeasurementParameterView> parameters("VQY-H", L"S");
    check(parameters, L"param12Value", L"31");
    check(parameters, L"noSuchTag", L"1");
    Page<MeasurementSensingMaterialView> material("YVK-M", L"D");
    check(material, L"limitCoefficient2max", L"0,5");
    check(material, L"noSuchTag", L"1");
    Page<MeasurementSensingPartNumbersView> parts("YVK-M", L"D");
    check(parts, L"materialName0", L"Glass");
    check(parts, L"noSuchTag", L"1");
    Page<MeasurementSettingsView> settings("YVK-M", L"H");
    check(settings, L"Rmin", L"1");
    check(settings, L"noSuchTag", L"1");
    Page<MeasurementContinuousView> trace("YVK-M", L"U");
    check(trace, L"tracePath", L"C:\\Talvoren\\Trace");
    check(trace, L"noSuchTag", L"1");
}

// A refused edit says whether a higher operator level opens the field (a
// choice: offers the value), and which; a field no level opens is refused
// as such, and a tag the page has at no level gets nothing. The status
// line, the failure notice and the caller of SetValue hear the same.
TEST(MeasurementPages, ARefusedEditNamesTheLevelThatOpensTheField)
{
    const struct {
        const wchar_t* level;
        const wchar_t* tag;
        const wchar_t* value;
        const wchar_t* said; // the start of the refusal ("" none)
    } cases[] = {
        {L"U", L"param1Value", L"1000", L"##EditRuleRefusalText02 S: "},
        {L"A", L"param1Value", L"1000", L"##EditRuleRefusalText02 S: "},
        {L"U", L"param1Unit", L"4", L"##EditRuleRefusalText02 S: "}, // the field opens at S, there it says what it takes
        {L"S", L"param1Unit", L"4", L"##EditRuleRefusalText01: "},   // a unit offered at no level
        {L"S", L"param1Min", L"1", L"##EditRuleRefusalText01: "},    // the sensor's limit, never written
        {L"H", L"param1Min", L"1", L"##EditRuleRefusalText01: "},
        {L"U", L"param99Value", L"1", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(std::wstring(c.level) + L" " + c.tag));
        Page<MeasurementParameterView> p("YVK-M", c.level);
        p.Show();
        SetErrorInfo(0, nullptr);
        EXPECT_FALSE(p.page->OnValueChange(c.tag, c.value));
        const auto notifications = p.core.Take();
        const std::wstring status = PagesCore::Last(notifications, 60);
        EXPECT_EQ(status.rfind(c.said, 0), 0u) << platform::ToUtf8(status);
        EXPECT_EQ(PagesCore::CallerHeard(), status);
        if (*c.said) {
            EXPECT_EQ(status.substr(status.size() - std::wcslen(c.value) - 2), L"\"" + std::wstring(c.value) + L"\"");
        }
    }
    // The level in force is the sensor's again afterwards.
    Page<MeasurementParameterView> u("YVK-M", L"U");
    u.Show();
    u.page->OnValueChange(L"param1Value", L"1000");
    EXPECT_EQ(u.viewManager.GetSensorIdentityCopy().operatorLevel, _bstr_t(L"U"));
    EXPECT_EQ(u.Show().at(L"param1Value").enabled, L"0");
}

// The continuous measurement page drives the data logger as it is shown and
// left: an idle logger shows the values while the page is on show and stops
// when it is left; a recording goes on under the page and after it, and its
// folder is not to be changed meanwhile.
TEST(ContinuousMeasurement, ShowingAndLeavingThePageStartAndStopOnlyTheDisplay)
{
    const struct {
        const char* name;
        const wchar_t* before; // the logger's state ("": never set)
        const wchar_t* shown;  // while the page is on show
        const wchar_t* left;   // once another page is shown
    } cases[] = {
        {"idle", L"", L"runTrace", L"stopTrace"},
        {"recording", L"recordTrace", L"recordTrace", L"recordTrace"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zeltest::TempRoot root;
        PagesCore core("YVK-M");
        ModbusHandler(&core).VerifySensor(false);
        const bool recording = std::wstring(c.before) == L"recordTrace";
        if (recording)
            core.logger.SetTraceSettings({c.before, FileHandler::kDefaultTraceFolder, L"10"});
        ViewManager viewManager(&core);
        viewManager.ShowView(1030);
        EXPECT_EQ(core.logger.GetTraceSettings().state.str(), c.shown);
        EXPECT_TRUE(core.logger.IsTimerArmed());
        const auto shown = Entries(PagesCore::Last(core.Take(), 14));
        EXPECT_EQ(shown.at(L"traceState").value, c.shown);
        EXPECT_EQ(shown.at(L"tracePath").enabled, recording ? L"0" : L"1");
        if (recording) {
            EXPECT_FALSE(viewManager.SetValue(L"tracePath", L"C:\\Elsewhere"));
            viewManager.ProcessAction(10);
            EXPECT_EQ(core.logger.GetTraceSettings().folder.str(), FileHandler::kDefaultTraceFolder);
        }

        viewManager.ShowView(1010);
        EXPECT_EQ(viewManager.GetCurrentViewId(), 1010);
        EXPECT_EQ(core.logger.GetTraceSettings().state.str(), c.left);
        EXPECT_EQ(core.logger.IsTimerArmed(), recording);
        EXPECT_EQ(core.logger.IsFileOpen(), recording);
    }
}

// The interval the settings document keeps, as the page shows it, and the
// intervals the page offers: 3 seconds is too short for a new-generation
// sensor and is not offered for the Bluetooth sensor.
TEST(ContinuousMeasurement, TheIntervalFollowsTheGenerationAndTheDeviceType)
{
    const struct {
        const char* fixture;
        LONG deviceType; // 2: the Bluetooth sensor
        const wchar_t* shown;
        const wchar_t* shortest; // the first interval offered
    } cases[] = {
        {"YVK-M", 0, L"3", L"3"},
        {"YVK-H", 0, L"10", L"3"},
        {"YVK-H", 2, L"10", L"5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " device type " + std::to_string(c.deviceType));
        PageFixture<MeasurementContinuousView> f(L"U", c.fixture);
        f.core.deviceType = c.deviceType;
        const auto settings = f.root.Path() / "drive_c" / "Talvoren" / "Settings";
        std::filesystem::create_directories(settings);
        zeltest::WriteFile(settings / "TalvorenSettings.xml", "<?xml version='1.0' encoding='utf-8'?><SettingsList><SensorDTM><Group>"
                                                              "<SettingType settingType='traceInterval'><SettingItem settingItem='3'/>"
                                                              "</SettingType></Group></SensorDTM></SettingsList>");
        EXPECT_EQ(f.Show().at(L"traceInterval").value, c.shown);
        const auto offered = f.Choices(L"traceInterval");
        ASSERT_FALSE(offered.empty());
        EXPECT_EQ(offered.front(), c.shortest);
        EXPECT_EQ(offered.back(), L"600");
    }
}
