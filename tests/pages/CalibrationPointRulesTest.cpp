// The status texts of the classic calibration points, the commands the
// product point offers, and the standard values in a conductivity
// sensor's unit. The texts are the keys' (no language loaded).
#include "Views/CalibrationNewPointsView.h"
#include "Views/CalibrationPoint1View.h"
#include "Views/CalibrationPointRules.h"
#include "Views/OxygenUnits.h"
#include "sim/SensorFixture.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace {

using Rules = CalibrationPointRules;

std::wstring R(int n)
{
    wchar_t key[64];
    std::swprintf(key, 64, L"##CalibrationPointViewReadRecord%02d", n);
    return key;
}

TEST(CalibrationPointStatus, TheLastApplyingRuleWinsAndNoRuleGivesNoText)
{
    const struct {
        ULONG word;
        const wchar_t* type;
        std::wstring point1;
        std::wstring point2;
    } cases[] = {
        {0x0, L"ZUB", R(1), R(1)},
        {0x04000000, L"YVK", R(25), R(25)},       // bit 26 after the all-clear rule
        {0x21, L"ZUB", R(12), R(1)},              // bits 0 and 5
        {0x1, L"VQY", L"", R(1)},                 // no rule for this type: no text
        {0x80000000, L"QJT", R(24), R(1)},        // bit 31 is point 1's only
        {0x0300, L"ZUB", R(1), R(6)},             // bit 9 is tested after bit 8
        {0x40000100, L"ZUB", R(1), R(24)},        // bit 30 is point 2's only
        {0x0100, L"JKV", R(1), L""},              // bit 8 of an unlisted type
        {0x8000, L"YVK", R(1), R(20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(Rules::Point1Status(c.word, c.type).str(), c.point1);
        EXPECT_EQ(Rules::Point2Status(c.word, c.type).str(), c.point2);
    }
}

TEST(ProductPoint, StatusWordGivesCommandsEntryAndText)
{
    const struct {
        ULONG word;
        ULONG commands;
        bool entry;
        std::wstring text;
    } cases[] = {
        {0x0, 1, false, R(35)},
        {1u << 26, 13, true, R(34)},
        {(1u << 26) | (1u << 27), 7, true, R(36) + L" + " + R(34)},
        {1u << 28, 23, true, R(37) + L" + " + R(35)},
        {(1u << 26) | (1u << 28), 15, true, R(37) + L" + " + R(34)},
        {(1u << 24) | (1u << 25), 1, false, R(32) + L" + " + R(33) + L" + " + R(35)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const auto state = Rules::ProductStateOf(c.word);
        EXPECT_EQ(state.commands, c.commands);
        EXPECT_EQ(state.entry, c.entry);
        EXPECT_EQ(Rules::ProductStatus(c.word).str(), c.text);
    }
}

TEST(CalibrationPointStandard, ConductivityStandardsInTheSensorsUnit)
{
    EXPECT_EQ(CalibrationPoint1View::StandardInUnit(L"JKV", L"uS/cm", L"1413")->str(), L"1413");
    EXPECT_EQ(CalibrationPoint1View::StandardInUnit(L"JKV", L"mS/cm", L"1413")->str(), Rules::DoubleText(1.413).str());
    EXPECT_EQ(CalibrationPoint1View::StandardInUnit(L"JKV", L"kOhm", L"1413")->str(), Rules::DoubleText(0.36 / 1413 * 1000).str());
    EXPECT_EQ(CalibrationPoint1View::StandardInUnit(L"XUJ", L"MOhm", L"1413")->str(), Rules::DoubleText(0.1 / 1413).str());
    EXPECT_FALSE(CalibrationPoint1View::StandardInUnit(L"JKV", L"mV", L"1413"));
    EXPECT_FALSE(CalibrationPoint1View::StandardInUnit(L"VQY", L"uS/cm", L"1413"));
    // A standard of 0 has no resistance: refused rather than divided by.
    EXPECT_THROW(CalibrationPoint1View::StandardInUnit(L"JKV", L"kOhm", L"0"), std::domain_error);
    EXPECT_THROW(CalibrationPoint1View::StandardInUnit(L"XUJ", L"MOhm", L"0"), std::domain_error);
}

TEST(CalibrationPointStandard, OxygenValuesBetweenUnitsByTheirAirFactors)
{
    const struct {
        double value;
        const wchar_t* from;
        const wchar_t* to;
        double expected;
    } cases[] = {
        {100, L"%-sat", L"%-vol", 20.95}, {8.26, L"mg/l ppm", L"mbar", 207}, {20.95, L"%-vol", L"ug/l ppb", 8260}, {50, L"%-sat", L"%-sat", 50},
    };
    for (const auto& c : cases) {
        const auto converted = CalibrationNewPointsView::ConvertOxygen(c.value, c.from, c.to);
        ASSERT_TRUE(converted) << _bstr_t(c.from).utf8();
        EXPECT_NEAR(*converted, c.expected, 1e-9);
    }
    EXPECT_FALSE(CalibrationNewPointsView::ConvertOxygen(1, L"%sat", L"%-vol"));
    EXPECT_FALSE(CalibrationNewPointsView::ConvertOxygen(1, L"%-vol", L"mg/l"));
}

// The simulated oxygen sensors name their units as the calibration pages
// match them: every unit their oxygen channel offers and shows, and on the
// new generation the calibration units and the units of the standards; and
// every oxygen unit the pages know is in the simulator's unit table.
TEST(CalibrationPointStandard, TheSimulatorsOxygenUnitsAreTheOnesThePagesMatch)
{
    std::set<std::wstring> named;
    for (const sim::SensorProfile& profile : sim::SensorProfiles()) {
        const std::string type = profile.TypeCode();
        if (type != "YVK" && type != "QJT" && type != "VQY")
            continue;
        SCOPED_TRACE(profile.name);
        sim::RegisterStore store;
        sim::FillSensorRegisters(profile, store);
        std::vector<std::wstring> names;
        for (std::uint32_t bit = 0; bit < 32; ++bit) {
            const std::string name = store.GetText(1920 + 4 * bit, 4);
            names.emplace_back(name.begin(), name.end());
        }
        named.insert(names.begin(), names.end());
        std::vector<std::uint32_t> masks{store.GetLong(2088), store.GetLong(2090)}; // the oxygen channel's choices and unit
        if (profile.Generation() == 'H') {
            masks.insert(masks.end(), {store.GetLong(10272), store.GetLong(10274)});
            for (std::uint32_t n = 0; n < 12; ++n)
                masks.push_back(store.GetLong(38784 + 32 * n + 16));
        }
        for (const std::uint32_t mask : masks)
            for (std::uint32_t bit = 0; bit < 32; ++bit)
                if (mask & (1u << bit)) {
                    EXPECT_TRUE(OxygenUnits::Of(names[bit].c_str())) << _bstr_t(names[bit].c_str()).utf8() << " (bit " << bit << ")";
                }
    }
    for (const OxygenUnits::Unit& unit : OxygenUnits::All())
        EXPECT_EQ(named.count(unit.text), 1u) << _bstr_t(unit.text).utf8();
}

} // namespace
