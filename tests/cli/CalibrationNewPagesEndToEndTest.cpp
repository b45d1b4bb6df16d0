// The calibration settings, sets and standards pages of the new generation
// through fdtframe and the simulator: the registers an edit writes, the
// selections the pages offer, and edits they refuse writing nothing.
#include "tests/cli/BusCommands.h"

#include <bit>

namespace {

using zeltest::BusCommands;

constexpr std::uint8_t kVqy = 1, kYvk = 2;

sim::SimulatorOptions NewSensors()
{
    sim::SimulatorOptions options;
    options.sensors = {{"VQY-H", kVqy}, {"YVK-H", kYvk}};
    return options;
}

void SetLevel(sim::SimHarness& sim, std::uint8_t address, const std::string& level)
{
    const std::uint16_t word = level == "S" ? 0x0030 : level == "H" ? 0x0300 : 0x0000;
    sim.Sim().SetRegisters(address, 4288, {word, 0x0000});
}

std::vector<std::uint16_t> FloatWords(float value)
{
    const auto bits = std::bit_cast<std::uint32_t>(value);
    return {static_cast<std::uint16_t>(bits & 0xFFFF), static_cast<std::uint16_t>(bits >> 16)};
}

TEST_F(BusCommands, NewCalibrationSettingsWriteBothDriftsAndNeverTheUnit)
{
    sim::SimHarness sim(NewSensors(), 0);
    ASSERT_EQ(RunOn(sim, {"show", "--address", "2", "--page", "4400"}), 0) << output;
    EXPECT_NE(Line("Calibration unit").find("mg/l ppm"), std::string::npos) << output;
    EXPECT_NE(Line("Allowed drift of O2").find("0.25"), std::string::npos) << output;
    EXPECT_NE(RunOn(sim, {"set", "--address", "2", "--page", "4400", "--tag", "driftT", "--value", "0.3"}), 0); // level U

    SetLevel(sim, kYvk, "S");
    // The unit is the sensor's own choice: the page takes none.
    EXPECT_NE(RunOn(sim, {"set", "--address", "2", "--page", "4400", "--tag", "caliUnit", "--value", "32768"}), 0);
    EXPECT_NE(Failure().find("\"caliUnit\" (Calibration unit) of page 4400 of DTM1 is read-only on this page now"), std::string::npos)
        << output;
    EXPECT_TRUE(sim.Sim().WriteLog().empty());

    ASSERT_EQ(RunOn(sim, {"set", "--address", "2", "--page", "4400", "--tag", "driftT", "--value", "0,3"}), 0) << output;
    ASSERT_EQ(sim.Sim().WriteLog().size(), 1u);
    EXPECT_EQ(sim.Sim().WriteLog()[0].reg, 10278u);
    auto expected = FloatWords(0.25f);
    for (auto word : FloatWords(0.3f))
        expected.push_back(word);
    EXPECT_EQ(sim.Sim().WriteLog()[0].words, expected);

    // A drift that is no number writes nothing.
    sim.Sim().ClearWriteLog();
    RunOn(sim, {"set", "--address", "2", "--page", "4400", "--tag", "driftMC", "--value", "0.2.5"});
    EXPECT_NE(Line("status:").find("\"0.2.5\""), std::string::npos) << output;
    EXPECT_TRUE(sim.Sim().WriteLog().empty());
}

TEST_F(BusCommands, NewCalibrationSetsSelectOnePresentSetAndKeepTheOtherUseBits)
{
    sim::SimHarness sim(NewSensors(), 0);
    SetLevel(sim, kYvk, "S");
    ASSERT_EQ(RunOn(sim, {"show", "--address", "2", "--page", "4500"}), 0) << output;
    EXPECT_NE(Line("Set name").find("AIR SET"), std::string::npos) << output;
    EXPECT_TRUE(Says("Standard 3: WATER 9.09mg/l ppm")) << output;
    EXPECT_FALSE(Says("Standard 7:")) << output; // no code, no row

    // Two sets at once, a set the sensor does not hold.
    for (const auto& edits :
         std::vector<std::vector<std::string>>{{"--tag", "setSelected", "--value", "3"}, {"--tag", "setSelected", "--value", "8"}}) {
        std::vector<std::string> arguments{"set", "--address", "2", "--page", "4500"};
        arguments.insert(arguments.end(), edits.begin(), edits.end());
        EXPECT_NE(RunOn(sim, arguments), 0) << output;
    }
    EXPECT_TRUE(sim.Sim().WriteLog().empty());

    // Standard 4 (index 3) for both points: both masks are written, with the
    // bits of the other standards (bit 31 among them) as the sensor holds
    // them.
    ASSERT_EQ(RunOn(sim, {"set", "--address", "2", "--page", "4500", "--tag", "stdUse3", "--value", "2"}), 0) << output;
    ASSERT_EQ(sim.Sim().WriteLog().size(), 1u);
    EXPECT_EQ(sim.Sim().WriteLog()[0].reg, 38664u);
    EXPECT_EQ(sim.Sim().WriteLog()[0].words, (std::vector<std::uint16_t>{0x000B, 0x0000, 0x000D, 0x8000}));

    sim.Sim().ClearWriteLog();
    ASSERT_EQ(RunOn(sim, {"set", "--address", "2", "--page", "4500", "--tag", "setSelected", "--value", "4"}), 0) << output;
    ASSERT_EQ(sim.Sim().WriteLog().size(), 1u);
    EXPECT_EQ(sim.Sim().WriteLog()[0].reg, 10270u);
    EXPECT_EQ(sim.Sim().WriteLog()[0].words, (std::vector<std::uint16_t>{4, 0}));
    EXPECT_NE(Line("Set name").find("PROCESS SET"), std::string::npos) << output;

    // A selection and a new name in one command: the set is selected first,
    // and the name goes to the set it brought onto the page.
    sim.Sim().ClearWriteLog();
    ASSERT_EQ(RunOn(sim, {"set", "--address", "2", "--page", "4500", "--tag", "setDescription", "--value", "X", "--tag", "setSelected", "--value",
                          "2"}),
              0)
        << output;
    ASSERT_EQ(sim.Sim().WriteLog().size(), 2u);
    EXPECT_EQ(sim.Sim().WriteLog()[0].reg, 10270u);
    EXPECT_EQ(sim.Sim().WriteLog()[0].words, (std::vector<std::uint16_t>{2, 0}));
    EXPECT_EQ(sim.Sim().WriteLog()[1].reg, 38656u + 12u); // set 2's name
    EXPECT_NE(Line("Set name").find("X"), std::string::npos) << output;

    // The sensor answers the selection as made but keeps its set: the name
    // would go into the set still shown. The page says so (in the window
    // too, where the person applies the selection alone), nothing more is
    // applied, and the last line names the set asked for and the set shown.
    sim.Sim().ClearWriteLog();
    const auto names = sim.Sim().Registers(kYvk, 38656, 36);
    sim.Sim().InjectFault(*sim::ParseFault("unkept,register=10270,once"));
    EXPECT_EQ(RunOn(sim, {"set", "--address", "2", "--page", "4500", "--tag", "setDescription", "--value", "Y", "--tag", "setSelected", "--value",
                          "1"}),
              1)
        << output;
    EXPECT_EQ(Failure().rfind("fdtframe: applying page 4500 of ", 0), 0u) << output;
    EXPECT_NE(Failure().find(" failed: \"The sensor did not take the choice of \"setSelected\" (1); the page shows what the sensor holds, and "
                             "its other fields belong to that: 2\""),
              std::string::npos)
        << output;
    EXPECT_TRUE(sim.Sim().WriteLog().empty());
    EXPECT_EQ(sim.Sim().Registers(kYvk, 38656, 36), names);
}

// A sensor with no set selected (a selection of 0): the page shows no
// set's name or use, and an edit of them is refused, naming why, before
// anything is written (the registers of set 1 among them).
TEST_F(BusCommands, NewCalibrationSetsWithNoSetSelectedTakeNoEditOfASet)
{
    sim::SimHarness sim(NewSensors(), 0);
    SetLevel(sim, kYvk, "S");
    sim.Sim().SetRegisters(kYvk, 10270, {0, 0});
    const auto sets = sim.Sim().Registers(kYvk, 38656, 120);
    ASSERT_EQ(RunOn(sim, {"show", "--address", "2", "--page", "4500", "--tags"}), 0) << output;
    EXPECT_EQ(Line("setDescription").find("AIR SET"), std::string::npos) << output;
    EXPECT_NE(Line("setDescription").find("read-only"), std::string::npos) << output;
    EXPECT_NE(Line("stdUse3").find("read-only"), std::string::npos) << output;
    for (const auto& [tag, value] : {std::pair{"setDescription", "X"}, std::pair{"stdUse3", "2"}}) {
        SCOPED_TRACE(tag);
        EXPECT_EQ(RunOn(sim, {"set", "--address", "2", "--page", "4500", "--tag", tag, "--value", value}), 1) << output;
        EXPECT_NE(Failure().find(std::string("\"") + tag + "\" ("), std::string::npos) << output;
        EXPECT_NE(Failure().find(" is read-only on this page now: no set is selected: a set selected opens its name and the use of its standards"),
                  std::string::npos)
            << output;
    }
    // A set chosen and edited in one command: the choice holds only once
    // applied, so the page says to choose it in a command of its own first
    // (whatever the order the two are given in).
    for (const auto& order : {std::vector<std::string>{"setSelected", "2", "setDescription", "X"},
                              std::vector<std::string>{"setDescription", "X", "setSelected", "2"}}) {
        EXPECT_EQ(RunOn(sim, {"set", "--address", "2", "--page", "4500", "--tag", order[0], "--value", order[1], "--tag", order[2], "--value",
                              order[3]}),
                  1)
            << output;
        EXPECT_NE(Failure().find(" is read-only on this page now: no set is selected: a set "
                                 "selected opens its name and the use of its standards: choose \"setSelected\" first, in a command of its own, "
                                 "and set \"setDescription\" in a second"),
                  std::string::npos)
            << output;
    }
    EXPECT_TRUE(sim.Sim().WriteLog().empty());
    EXPECT_EQ(sim.Sim().Registers(kYvk, 38656, 120), sets);
    // A set selected opens them again.
    ASSERT_EQ(RunOn(sim, {"set", "--address", "2", "--page", "4500", "--tag", "setSelected", "--value", "2"}), 0) << output;
    ASSERT_EQ(RunOn(sim, {"set", "--address", "2", "--page", "4500", "--tag", "setDescription", "--value", "X"}), 0) << output;
    EXPECT_TRUE(Says("\"setDescription\" is now \"X\"")) << output;
}

TEST_F(BusCommands, NewCalibrationStandardsWriteBlocksWithTheOtherWordsAsRead)
{
    sim::SimHarness sim(NewSensors(), 0);
    SetLevel(sim, kVqy, "S");
    ASSERT_EQ(RunOn(sim, {"show", "--address", "1", "--page", "4600"}), 0) << output;
    EXPECT_NE(Line("Code").find("ZERO"), std::string::npos) << output;
    EXPECT_NE(Line("Selected set").find("AIR SET"), std::string::npos) << output;

    // Only the table's 32 standards.
    for (const auto& edits : std::vector<std::vector<std::string>>{{"--tag", "caliStdSelected", "--value", "32"},
                                                                   {"--tag", "caliStdSelected", "--value", "4294967296"}}) {
        std::vector<std::string> arguments{"set", "--address", "1", "--page", "4600"};
        arguments.insert(arguments.end(), edits.begin(), edits.end());
        EXPECT_NE(RunOn(sim, arguments), 0) << output;
    }
    // Another standard is only shown.
    ASSERT_EQ(RunOn(sim, {"set", "--address", "1", "--page", "4600", "--tag", "caliStdSelected", "--value", "2"}), 0) << output;
    EXPECT_NE(Line("Code").find("WATER"), std::string::npos) << output;
    EXPECT_TRUE(sim.Sim().WriteLog().empty());

    sim.Sim().SetRegisters(kVqy, 38806, FloatWords(1.23456f)); // shown as 1.235
    const auto values = sim.Sim().Registers(kVqy, 38800, 8);
    ASSERT_EQ(RunOn(sim, {"set", "--address", "1", "--page", "4600", "--tag", "caliStdNominalTol", "--value", "1,5"}), 0) << output;
    ASSERT_EQ(sim.Sim().WriteLog().size(), 1u);
    EXPECT_EQ(sim.Sim().WriteLog()[0].reg, 38800u);
    auto expected = values;
    expected[4] = FloatWords(1.5f)[0];
    expected[5] = FloatWords(1.5f)[1];
    EXPECT_EQ(sim.Sim().WriteLog()[0].words, expected);

    // The code goes to its eight registers and a coefficient with the other
    // three as read; the word between the code and the values, which no
    // page shows, stays as the sensor holds it.
    const auto unshown = sim.Sim().Registers(kVqy, 38792, 2);
    ASSERT_EQ(unshown, (std::vector<std::uint16_t>{0xA5A5, 0xA5A5}));
    const auto coefficients = sim.Sim().Registers(kVqy, 38808, 8);
    sim.Sim().ClearWriteLog();
    ASSERT_EQ(RunOn(sim, {"set", "--address", "1", "--page", "4600", "--tag", "caliStdDescription", "--value", "NEW ZERO", "--tag",
                          "caliStdPolynom1", "--value", "0,5"}),
              0)
        << output;
    ASSERT_EQ(sim.Sim().WriteLog().size(), 2u);
    EXPECT_EQ(sim.Sim().WriteLog()[0].reg, 38784u);
    EXPECT_EQ(sim.Sim().WriteLog()[0].words.size(), 8u);
    EXPECT_EQ(sim.Sim().WriteLog()[1].reg, 38808u);
    expected = coefficients;
    expected[6] = FloatWords(0.5f)[0];
    expected[7] = FloatWords(0.5f)[1];
    EXPECT_EQ(sim.Sim().WriteLog()[1].words, expected);
    EXPECT_EQ(sim.Sim().Registers(kVqy, 38792, 2), unshown);

    // A standard without a unit takes no values: reported, nothing written.
    sim.Sim().SetRegisters(kVqy, 38800, {0, 0});
    sim.Sim().ClearWriteLog();
    EXPECT_NE(RunOn(sim, {"set", "--address", "1", "--page", "4600", "--tag", "caliStdValueNom", "--value", "2"}), 0);
    EXPECT_NE(Failure().find("\"caliStdValueNom\" (Nominal value) of page 4600 of DTM1 is read-only on this page now"), std::string::npos)
        << output;
    EXPECT_TRUE(sim.Sim().WriteLog().empty());
}

TEST_F(BusCommands, NewCalibrationPagesSectionsOfTheReport)
{
    sim::SimHarness sim(NewSensors(), 0);
    SetLevel(sim, kYvk, "H");
    ASSERT_EQ(RunOn(sim, {"set", "--address", "2", "--page", "6500", "--tag", "documentSensor", "--value", "record"}), 0) << output;
    std::string report;
    for (const auto& entry : std::filesystem::directory_iterator(root.Path() / "drive_c" / "Talvoren" / "DocuSensor"))
        report = zeltest::ReadFile(entry.path());
    EXPECT_NE(report.find("Calibration settings: Calibration unit\tmg/l ppm"), std::string::npos) << report;
    EXPECT_NE(report.find("Calibration settings: Allowed drift of O2\t0.25\t%/Min"), std::string::npos) << report;
    EXPECT_NE(report.find("Calibration sets: Selected set\tAIR SET"), std::string::npos) << report;
    EXPECT_NE(report.find("Calibration sets: Standard 2 Use\tCalibration point 1"), std::string::npos) << report;
    EXPECT_NE(report.find("Calibration standards: Standard 3 Nominal value\t9.09\tmg/l ppm"), std::string::npos) << report;
    EXPECT_NE(report.find("Calibration standards: Standard 32 Coefficient 4\t0"), std::string::npos) << report;
}

} // namespace
