// The calibration points of the new generation through fdtframe and the
// simulator: a command with its command block in the write log and the
// status that follows, the value a standard assigns in the sensor's unit,
// parameters written with their other words as read, and commands the page
// does not offer writing nothing.
#include "tests/cli/BusCommands.h"

#include <bit>

namespace {

using zeltest::BusCommands;

constexpr std::uint8_t kYvk = 2;

sim::SimulatorOptions NewSensors()
{
    sim::SimulatorOptions options;
    options.sensors = {{"VQY-H", 1}, {"YVK-H", kYvk}};
    return options;
}

void SetLevel(sim::SimHarness& sim, const std::string& level)
{
    const std::uint16_t word = level == "S" ? 0x0030 : level == "H" ? 0x0300 : 0x0000;
    sim.Sim().SetRegisters(kYvk, 4288, {word, 0x0000});
}

std::vector<std::uint16_t> Command(std::uint32_t code, float value)
{
    const auto bits = std::bit_cast<std::uint32_t>(value);
    return {static_cast<std::uint16_t>(code & 0xFFFF), static_cast<std::uint16_t>(code >> 16), static_cast<std::uint16_t>(bits & 0xFFFF),
            static_cast<std::uint16_t>(bits >> 16)};
}

std::vector<std::string> Set(const std::string& page, std::vector<std::string> edits)
{
    std::vector<std::string> arguments{"set", "--address", "2", "--page", page};
    arguments.insert(arguments.end(), edits.begin(), edits.end());
    return arguments;
}

// Point 1 with standard 1 of the selected set: 100 %-sat is 8.26 mg/l ppm.
TEST_F(BusCommands, NewCalibrationPointCalibratesWithTheStandardInTheSensorsUnit)
{
    sim::SimHarness sim(NewSensors(), 0);
    SetLevel(sim, "S");
    ASSERT_EQ(RunOn(sim, {"show", "--address", "2", "--page", "4100"}), 0) << output;
    EXPECT_NE(Line("Calibration set").find("AIR SET"), std::string::npos) << output;
    EXPECT_NE(Line("Status").find("Calibrated"), std::string::npos) << output;

    ASSERT_EQ(RunOn(sim, Set("4100", {"--tag", "caliCommand", "--value", "2"})), 0) << output;
    ASSERT_EQ(sim.Sim().WriteLog().size(), 1u) << output;
    EXPECT_EQ(sim.Sim().WriteLog()[0].reg, 10314u);
    EXPECT_EQ(sim.Sim().WriteLog()[0].words, Command(2, 8.26f));
    EXPECT_NE(Line("COUNTER").find(" 13"), std::string::npos) << output;

    // Reset of point 2: code 1 and 0; the point's status follows.
    sim.Sim().ClearWriteLog();
    ASSERT_EQ(RunOn(sim, Set("4200", {"--tag", "caliCommand", "--value", "34"})), 0) << output;
    ASSERT_EQ(sim.Sim().WriteLog().size(), 1u) << output;
    EXPECT_EQ(sim.Sim().WriteLog()[0].reg, 11034u);
    EXPECT_EQ(sim.Sim().WriteLog()[0].words, Command(1, 0.0f));
    EXPECT_NE(Line("Status").find("Calibration cancelled"), std::string::npos) << output;
}

TEST_F(BusCommands, NewCalibrationPointRefusesWhatItDoesNotOfferAndAsksForAMissingValue)
{
    sim::SimHarness sim(NewSensors(), 0);
    SetLevel(sim, "S");
    // Commands the layout does not offer (also no standard of point 2's set
    // on point 1), a value before a command, a parameter below level H.
    for (const auto& edits : std::vector<std::vector<std::string>>{{"--tag", "caliCommand", "--value", "33"},
                                                                   {"--tag", "caliCommand", "--value", "32"},
                                                                   {"--tag", "caliCommand", "--value", "1"},
                                                                   {"--tag", "caliCommand", "--value", "4294967298"},
                                                                   {"--tag", "caliValueAssign", "--value", "5"},
                                                                   {"--tag", "caliParamCoeff0", "--value", "5"}}) {
        SCOPED_TRACE(edits[3]);
        EXPECT_NE(RunOn(sim, Set("4100", edits)), 0) << output;
    }
    // Units without a factor (names the pages do not know): the standard
    // assigns no value, and the command is not sent without one: the work
    // failed.
    sim.Sim().SetRegisters(kYvk, 1920 + 4 * 15, {0x7325, 0x7461, 0x2020, 0x2020}); // "%sat"
    EXPECT_EQ(RunOn(sim, Set("4100", {"--tag", "caliCommand", "--value", "2"})), 1) << output;
    EXPECT_NE(Failure().find("applying page 4100 of "), std::string::npos) << output;
    EXPECT_TRUE(sim.Sim().WriteLog().empty());
    // A value typed with a decimal comma goes with the command.
    ASSERT_EQ(RunOn(sim, Set("4100", {"--tag", "caliCommand", "--value", "2", "--tag", "caliValueAssign", "--value", "8,5"})), 0) << output;
    ASSERT_EQ(sim.Sim().WriteLog().size(), 1u) << output;
    EXPECT_EQ(sim.Sim().WriteLog()[0].words, Command(2, 8.5f));
}

// Every command the layouts offer, on both sensors of the new generation
// at level S: the command block of the point with the value a standard of
// the selected set assigns in the sensor's unit (AIR 100 %-sat is 20.95
// %-vol and 8.26 mg/l ppm; ZERO 0 %-vol is 0 in either).
TEST_F(BusCommands, EveryCommandTheLayoutsOfferWorksOnEveryNewSensor)
{
    sim::SimHarness sim(NewSensors(), 0);
    for (std::uint8_t address : {std::uint8_t{1}, kYvk})
        sim.Sim().SetRegisters(address, 4288, {0x0030, 0x0000});
    const struct {
        std::uint8_t address;
        const char* page;
        const char* command;
        std::uint32_t reg;
        std::vector<std::uint16_t> words;
    } cases[] = {
        {1, "4100", "34", 10314, Command(1, 0.0f)},     {1, "4100", "2", 10314, Command(2, 20.95f)},
        {1, "4200", "34", 11034, Command(1, 0.0f)},     {1, "4200", "1", 11034, Command(2, 0.0f)},
        {kYvk, "4100", "34", 10314, Command(1, 0.0f)},  {kYvk, "4100", "2", 10314, Command(2, 8.26f)},
        {kYvk, "4200", "34", 11034, Command(1, 0.0f)},  {kYvk, "4200", "1", 11034, Command(2, 0.0f)},
        {kYvk, "4300", "16", 13914, Command(16, 0.0f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.address) + " " + c.page + " " + c.command);
        sim.Sim().ClearWriteLog();
        ASSERT_EQ(RunOn(sim, {"set", "--address", std::to_string(c.address), "--page", c.page, "--tag", "caliCommand", "--value", c.command}), 0)
            << output;
        ASSERT_EQ(sim.Sim().WriteLog().size(), 1u) << output;
        EXPECT_EQ(sim.Sim().WriteLog()[0].reg, c.reg);
        EXPECT_EQ(sim.Sim().WriteLog()[0].words, c.words);
    }
}

// A product calibration on point 6: a sample, then its value.
TEST_F(BusCommands, NewCalibrationProductPointRun)
{
    sim::SimHarness sim(NewSensors(), 0);
    SetLevel(sim, "S");
    ASSERT_EQ(RunOn(sim, {"show", "--address", "2", "--page", "4300"}), 0) << output;
    EXPECT_NE(Line("Status").find("No sample"), std::string::npos) << output;
    EXPECT_NE(RunOn(sim, Set("4300", {"--tag", "caliCommand", "--value", "32"})), 0); // no sample to assign a value to
    EXPECT_NE(RunOn(sim, Set("4300", {"--tag", "caliValueAssign", "--value", "8"})), 0);
    EXPECT_TRUE(sim.Sim().WriteLog().empty());

    ASSERT_EQ(RunOn(sim, Set("4300", {"--tag", "caliCommand", "--value", "16"})), 0) << output;
    ASSERT_EQ(sim.Sim().WriteLog().size(), 1u) << output;
    EXPECT_EQ(sim.Sim().WriteLog()[0].reg, 13914u);
    EXPECT_EQ(sim.Sim().WriteLog()[0].words, Command(16, 0.0f));
    EXPECT_NE(Line("Status").find("Sample waiting for its value"), std::string::npos) << output;
    EXPECT_NE(Line("Value at the sample").find("8.42"), std::string::npos) << output;

    sim.Sim().ClearWriteLog();
    ASSERT_EQ(RunOn(sim, Set("4300", {"--tag", "caliValueAssign", "--value", "8,5"})), 0) << output;
    ASSERT_EQ(sim.Sim().WriteLog().size(), 1u) << output;
    EXPECT_EQ(sim.Sim().WriteLog()[0].words, Command(32, 8.5f));
    EXPECT_NE(Line("Status").find("No sample"), std::string::npos) << output;
}

// Level H corrects a parameter: its word and unit go back as read.
TEST_F(BusCommands, NewCalibrationPointParameterWrittenWithItsWordsAsRead)
{
    sim::SimHarness sim(NewSensors(), 0);
    SetLevel(sim, "H");
    // A word with every bit set: a signed or floating-point pass would not
    // give it back.
    sim.Sim().SetRegisters(kYvk, 10560, {0xFFFF, 0xFFFF});
    const auto before = sim.Sim().Registers(kYvk, 10560, 6);
    ASSERT_EQ(RunOn(sim, Set("4100", {"--tag", "caliParamCoeff7", "--value", "1200,5"})), 0) << output;
    ASSERT_EQ(sim.Sim().WriteLog().size(), 1u) << output;
    EXPECT_EQ(sim.Sim().WriteLog()[0].reg, 10560u);
    auto expected = before;
    const auto bits = std::bit_cast<std::uint32_t>(1200.5f);
    expected[4] = static_cast<std::uint16_t>(bits & 0xFFFF);
    expected[5] = static_cast<std::uint16_t>(bits >> 16);
    EXPECT_EQ(sim.Sim().WriteLog()[0].words, expected);
    // The counter is an integer.
    sim.Sim().ClearWriteLog();
    RunOn(sim, Set("4100", {"--tag", "caliParamCoeff3", "--value", "2.5"}));
    EXPECT_NE(Line("status:").find("\"2.5\""), std::string::npos) << output;
    EXPECT_TRUE(sim.Sim().WriteLog().empty());
}

} // namespace
