// The calibration points, the product calibration and the calibration
// settings of the classic generation through fdtframe and the simulator: a
// calibration with its exact register writes and the point's state that
// follows, the layout by sensor type and level, and edits the pages refuse
// writing nothing.
#include "tests/cli/BusCommands.h"

#include <bit>
#include <cstring>
#include <regex>

namespace {

using zeltest::BusCommands;

constexpr std::uint8_t kZub = 1, kJkv = 2, kYvk = 3;

sim::SimulatorOptions ClassicSensors()
{
    sim::SimulatorOptions options;
    options.sensors = {{"ZUB-M", kZub}, {"JKV-M", kJkv}, {"YVK-M", kYvk}};
    return options;
}

// Operator levels through the access mask of register 4288.
void SetLevel(sim::SimHarness& sim, std::uint8_t address, const std::string& level)
{
    const std::uint16_t word = level == "S" ? 0x0030 : level == "D" ? 0x00C0 : level == "H" ? 0x0300 : 0x0000;
    sim.Sim().SetRegisters(address, 4288, {word, 0x0000});
}

// The writes of the log apart from the set scan's selections.
std::vector<sim::WriteLogEntry> Writes(sim::SimHarness& sim)
{
    std::vector<sim::WriteLogEntry> writes;
    for (const auto& entry : sim.Sim().WriteLog())
        if (entry.reg != 9474)
            writes.push_back(entry);
    return writes;
}

std::vector<std::uint16_t> FloatWords(float value)
{
    const auto bits = std::bit_cast<std::uint32_t>(value);
    return {static_cast<std::uint16_t>(bits & 0xFFFF), static_cast<std::uint16_t>(bits >> 16)};
}

float WordsFloat(const std::vector<std::uint16_t>& words, std::size_t at = 0)
{
    return std::bit_cast<float>(static_cast<std::uint32_t>(words[at]) | (static_cast<std::uint32_t>(words[at + 1]) << 16));
}

std::string Report(const std::filesystem::path& root)
{
    std::string report;
    for (const auto& entry : std::filesystem::directory_iterator(root / "drive_c" / "Talvoren" / "DocuSensor"))
        report = zeltest::ReadFile(entry.path());
    return report;
}

TEST_F(BusCommands, CalibrationPointLayoutFollowsTypeAndLevel)
{
    sim::SimHarness sim(ClassicSensors(), 0);
    ASSERT_EQ(RunOn(sim, {"show", "--address", "1", "--page", "4100"}), 0) << output;
    EXPECT_FALSE(Says("Calibration standard")) << output; // level U: no selection
    EXPECT_FALSE(Says("pH value")) << output;             // nor calibration data
    EXPECT_TRUE(Says("Slope")) << output;
    EXPECT_TRUE(Says("Calibrated")) << output;
    EXPECT_TRUE(Says("2025-12-01 00:00:00")) << output; // firmware 14 stores the time
    EXPECT_TRUE(sim.Sim().WriteLog().empty());

    SetLevel(sim, kZub, "S");
    ASSERT_EQ(RunOn(sim, {"show", "--address", "1", "--page", "4100"}), 0) << output;
    EXPECT_TRUE(Says("Calibration standard")) << output;
    EXPECT_TRUE(Says("Calibration set")) << output;
    EXPECT_TRUE(Says("pH value")) << output;

    // The oxygen sensor: pressure and salinity, no set.
    SetLevel(sim, kYvk, "S");
    ASSERT_EQ(RunOn(sim, {"show", "--address", "3", "--page", "4100"}), 0) << output;
    EXPECT_TRUE(Says("Air pressure")) << output;
    EXPECT_FALSE(Says("Calibration set")) << output;
    EXPECT_TRUE(Says("Phase angle at zero")) << output;
}

// A value a person is to type shows the unit the sensor gave beside it
// while it is still empty: the standard's value of the classic point page,
// the value to assign of the new generation's.
TEST_F(BusCommands, AValueAPersonIsToTypeShowsItsUnitWhileEmpty)
{
    sim::SimulatorOptions options;
    options.sensors = {{"JKV-M", 2}, {"YVK-H", 3}};
    sim::SimHarness sim(options, 0);
    const auto password = root.Path() / "password.txt";
    zeltest::WriteFile(password, "24681357\n");
    const struct {
        const char* address;
        const char* label;
        const char* unit;
    } rows[] = {{"2", "Value of the standard", "uS/cm"}, {"3", "Value to assign", "mg/l ppm"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        ASSERT_EQ(RunOn(sim, {"show", "--address", row.address, "--page", "4100", "--login", "D", "--password-file", password.string(), "--answer",
                              "buttonYes"}),
                  0)
            << output;
        EXPECT_TRUE(std::regex_search(Line(row.label), std::regex(std::string(row.label) + " +" + row.unit + "$"))) << output;
    }
}

// Calibrating point 1 of the pH sensor with standard 2 of its set: the
// standard's value goes to the point's value register, nothing else is
// written, and the point shows its new calibration.
TEST_F(BusCommands, CalibrationPoint1CalibratesWithAStandardOfTheSet)
{
    sim::SimHarness sim(ClassicSensors(), 0);
    SetLevel(sim, kZub, "S");
    ASSERT_EQ(RunOn(sim, {"set", "--address", "1", "--page", "4100", "--tag", "caliStdSel", "--value", "2"}), 0) << output;
    const auto writes = Writes(sim);
    ASSERT_EQ(writes.size(), 1u) << output;
    EXPECT_EQ(writes[0].reg, 5162u);
    EXPECT_EQ(writes[0].words, FloatWords(7.0f));
    EXPECT_NE(Line("Number of calibrations").find(" 4"), std::string::npos) << output;
    EXPECT_NE(Line("Status").find("Calibrated"), std::string::npos) << output;
    EXPECT_TRUE(Says("\"caliStdSel\" is now")) << output;
    EXPECT_EQ(sim.Sim().Registers(kZub, 9474, 2), (std::vector<std::uint16_t>{1, 0})); // the scan put it back

    // The standard's value may be changed before the calibration.
    sim.Sim().ClearWriteLog();
    ASSERT_EQ(RunOn(sim, {"set", "--address", "1", "--page", "4100", "--tag", "caliStdSel", "--value", "1", "--tag", "caliStdVal", "--value", "4,02"}),
              0)
        << output;
    ASSERT_EQ(Writes(sim).size(), 1u) << output;
    EXPECT_EQ(Writes(sim)[0].words, FloatWords(4.02f));

    // Another set, applied in a step of its own, then a standard that is
    // none of its choices: the set stays applied, the standard is refused,
    // and the page as read back after the set shows on standard output.
    EXPECT_EQ(RunApart(On(sim, {"set", "--address", "1", "--page", "4100", "--tag", "caliSetSel", "--value", "8", "--tag", "caliStdSel", "--value",
                                "9"})),
              1)
        << output << errors;
    EXPECT_NE(zeltest::FailureIn(errors).find("did not take \"9\" for \"caliStdSel\""), std::string::npos) << errors;
    EXPECT_NE(zeltest::LineWith(output, "Calibration set ").find("SET 4"), std::string::npos) << output << errors;
    EXPECT_EQ(sim.Sim().Registers(kZub, 9474, 2), (std::vector<std::uint16_t>{8, 0}));
}

// The point page's set scan: a read failing in the middle still puts the
// selection back.
TEST_F(BusCommands, CalibrationPointSetScanRestoresTheSelectionAfterAFailedRead)
{
    sim::SimHarness sim(ClassicSensors(), 0);
    SetLevel(sim, kZub, "S");
    sim.Sim().SetRegisters(kZub, 9474, {4, 0});
    sim::Fault fault;
    fault.kind = sim::FaultKind::Exception;
    fault.value = 4;
    fault.once = true;
    fault.reg = 9504;
    sim.Sim().InjectFault(fault);
    RunOn(sim, {"show", "--address", "1", "--page", "4100"});
    std::vector<std::vector<std::uint16_t>> selections;
    for (const auto& entry : sim.Sim().WriteLog())
        if (entry.reg == 9474)
            selections.push_back(entry.words);
    ASSERT_GE(selections.size(), 2u);
    EXPECT_EQ(selections[0], (std::vector<std::uint16_t>{1, 0}));
    EXPECT_EQ(selections[1], (std::vector<std::uint16_t>{4, 0}));
    EXPECT_EQ(sim.Sim().Registers(kZub, 9474, 2), (std::vector<std::uint16_t>{4, 0}));
}

TEST_F(BusCommands, CalibrationPointRefusedEditsWriteNothing)
{
    sim::SimHarness sim(ClassicSensors(), 0);
    // Level U selects no standard.
    EXPECT_NE(RunOn(sim, {"set", "--address", "1", "--page", "4100", "--tag", "caliStdSel", "--value", "2"}), 0);
    EXPECT_NE(Failure().find("did not take \"2\""), std::string::npos) << output;

    SetLevel(sim, kZub, "S");
    // Beyond the table, a standard the set does not use for the operator,
    // no number, a coefficient below level H, the selection of a set that
    // is not present.
    for (const auto& [tag, value] : {std::pair{"caliStdSel", "14"}, std::pair{"caliStdSel", "3"}, std::pair{"caliStdSel", "4294967298"},
                                     std::pair{"caliStdSel", "x"}, std::pair{"coeff1", "1"}, std::pair{"caliSetSel", "2"}}) {
        SCOPED_TRACE(std::string(tag) + "=" + value);
        EXPECT_NE(RunOn(sim, {"set", "--address", "1", "--page", "4100", "--tag", tag, "--value", value}), 0);
        EXPECT_NE(Failure().find(std::string("did not take \"") + value + "\""), std::string::npos) << output;
    }
    // A standard's value is only open once a standard is chosen, and a
    // calibration value that is no number writes nothing.
    EXPECT_NE(RunOn(sim, {"set", "--address", "1", "--page", "4100", "--tag", "caliStdVal", "--value", "5"}), 0);
    RunOn(sim, {"set", "--address", "1", "--page", "4100", "--tag", "cpKovacal", "--value", "1.5x"});
    EXPECT_NE(Line("status:").find("\"1.5x\""), std::string::npos) << output;

    // Point 2 of the conductivity sensor shows no coefficient: none is
    // written, also at level H.
    SetLevel(sim, kJkv, "H");
    EXPECT_NE(RunOn(sim, {"set", "--address", "2", "--page", "4200", "--tag", "coeff1", "--value", "1.5"}), 0);
    EXPECT_NE(Failure().find("page 4200 of DTM1 has no field \"coeff1\""), std::string::npos) << output;
    EXPECT_TRUE(Writes(sim).empty());
}

// A conductivity sensor measuring in kOhm: a standard becomes the
// resistance of the cell; a standard of 0 has none and is refused.
TEST_F(BusCommands, CalibrationPointConductivityStandardAsResistance)
{
    sim::SimHarness sim(ClassicSensors(), 0);
    SetLevel(sim, kJkv, "S");
    sim.Sim().SetRegisters(kJkv, 1920 + 4 * 11, {0x4F6B, 0x6D68, 0x2020, 0x2020}); // unit bit 11 reads "kOhm"
    sim.Sim().SetRegisters(kJkv, 9536, {0x0000, 0x0000});                         // standard 1: 0
    EXPECT_NE(RunOn(sim, {"set", "--address", "2", "--page", "4100", "--tag", "caliStdSel", "--value", "1"}), 0);
    EXPECT_NE(Failure().find("did not take \"1\""), std::string::npos) << output;
    EXPECT_TRUE(Writes(sim).empty());

    // Standard 2: 147 uS/cm in a cell of 0.36/cm.
    ASSERT_EQ(RunOn(sim, {"set", "--address", "2", "--page", "4100", "--tag", "caliStdSel", "--value", "2"}), 0) << output;
    const auto writes = Writes(sim);
    ASSERT_EQ(writes.size(), 1u) << output;
    EXPECT_EQ(writes[0].reg, 5162u);
    EXPECT_NEAR(WordsFloat(writes[0].words), 0.36 / 147 * 1000, 1e-5);
}

// The oxygen sensor has no sets: point 1 calibrates with 0, point 2 with
// the value typed for the air.
TEST_F(BusCommands, CalibrationPointsOfTheOxygenSensor)
{
    sim::SimHarness sim(ClassicSensors(), 0);
    SetLevel(sim, kYvk, "S");
    ASSERT_EQ(RunOn(sim, {"set", "--address", "3", "--page", "4100", "--tag", "caliStdSel", "--value", "0"}), 0) << output;
    auto writes = Writes(sim);
    ASSERT_EQ(writes.size(), 1u) << output;
    EXPECT_EQ(writes[0].reg, 5162u);
    EXPECT_EQ(writes[0].words, FloatWords(0.0f));
    EXPECT_NE(Line("Number of calibrations").find(" 4"), std::string::npos) << output;

    sim.Sim().ClearWriteLog();
    EXPECT_NE(RunOn(sim, {"set", "--address", "3", "--page", "4200", "--tag", "caliStdSel", "--value", "2"}), 0);
    ASSERT_EQ(RunOn(sim, {"set", "--address", "3", "--page", "4200", "--tag", "caliStdSel", "--value", "1", "--tag", "caliStdVal", "--value", "20,95"}),
              0)
        << output;
    writes = sim.Sim().WriteLog(); // no selection register on this sensor
    ASSERT_EQ(writes.size(), 1u) << output;
    EXPECT_EQ(writes[0].reg, 5194u);
    EXPECT_EQ(writes[0].words, FloatWords(20.95f));
    EXPECT_NE(Line("Number of calibrations").find(" 3"), std::string::npos) << output;

    // The calibration data are corrected at level D: the block goes back
    // with the other values as the sensor holds them.
    SetLevel(sim, kYvk, "D");
    sim.Sim().ClearWriteLog();
    sim.Sim().SetRegisters(kYvk, 5528, FloatWords(1013.257f)); // shown as 1013.26
    const auto before = sim.Sim().Registers(kYvk, 5528, 8);
    ASSERT_EQ(RunOn(sim, {"set", "--address", "3", "--page", "4200", "--tag", "cpDatAct3", "--value", "22.5"}), 0) << output;
    writes = sim.Sim().WriteLog();
    ASSERT_EQ(writes.size(), 1u) << output;
    EXPECT_EQ(writes[0].reg, 5528u);
    auto expected = before;
    const auto words = FloatWords(22.5f);
    expected[4] = words[0];
    expected[5] = words[1];
    EXPECT_EQ(writes[0].words, expected);
}

// Every calibration the layouts offer, on every sensor type of the classic
// generation at level S: the standard's value in the sensor's unit goes to
// the point's value register, and nothing else is written. The oxygen
// sensors calibrate their second point with the air in the unit they
// measure in (100 %-sat, 20.95 %-vol); a conductivity sensor's second
// point takes the value given with the standard, and without one the
// refusal names the value that is missing.
TEST_F(BusCommands, EveryCalibrationTheLayoutsOfferWorksOnEveryClassicSensor)
{
    constexpr std::uint8_t kQjt = 4;
    sim::SimulatorOptions options = ClassicSensors();
    options.sensors.push_back({"QJT-M", kQjt});
    sim::SimHarness sim(options, 0);
    for (std::uint8_t address : {kZub, kJkv, kYvk, kQjt})
        SetLevel(sim, address, "S");
    const struct {
        std::uint8_t address;
        const char* page;
        std::vector<std::string> edits;
        float value;
    } cases[] = {
        {kYvk, "4100", {"--tag", "caliStdSel", "--value", "0"}, 0.0f},
        {kYvk, "4200", {"--tag", "caliStdSel", "--value", "0"}, 0.0f},
        {kYvk, "4200", {"--tag", "caliStdSel", "--value", "1"}, 100.0f},
        {kQjt, "4100", {"--tag", "caliStdSel", "--value", "0"}, 0.0f},
        {kQjt, "4200", {"--tag", "caliStdSel", "--value", "0"}, 0.0f},
        {kQjt, "4200", {"--tag", "caliStdSel", "--value", "1"}, 20.95f},
        {kQjt, "4200", {"--tag", "caliStdSel", "--value", "2"}, 20.95f},
        {kZub, "4100", {"--tag", "caliStdSel", "--value", "0"}, 0.0f},
        {kZub, "4100", {"--tag", "caliStdSel", "--value", "1"}, 4.01f},
        {kZub, "4200", {"--tag", "caliStdSel", "--value", "0"}, 0.0f},
        {kZub, "4200", {"--tag", "caliStdSel", "--value", "2"}, 7.0f},
        {kJkv, "4100", {"--tag", "caliStdSel", "--value", "0"}, 0.0f},
        {kJkv, "4100", {"--tag", "caliStdSel", "--value", "2"}, 147.0f},
        {kJkv, "4200", {"--tag", "caliStdSel", "--value", "0"}, 0.0f},
        {kJkv, "4200", {"--tag", "caliStdSel", "--value", "2", "--tag", "caliStdVal", "--value", "147"}, 147.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.address) + " " + c.page + " " + c.edits[3]);
        sim.Sim().ClearWriteLog();
        std::vector<std::string> arguments{"set", "--address", std::to_string(c.address), "--page", c.page};
        arguments.insert(arguments.end(), c.edits.begin(), c.edits.end());
        ASSERT_EQ(RunOn(sim, arguments), 0) << output;
        const auto writes = Writes(sim);
        ASSERT_EQ(writes.size(), 1u) << output;
        EXPECT_EQ(writes[0].reg, c.page == std::string("4100") ? 5162u : 5194u);
        EXPECT_EQ(writes[0].words, FloatWords(c.value));
    }
    sim.Sim().ClearWriteLog();
    EXPECT_EQ(RunOn(sim, {"set", "--address", "2", "--page", "4200", "--tag", "caliStdSel", "--value", "2"}), 1) << output;
    EXPECT_NE(Failure().find("No value to calibrate with: the standard has none in the sensor's unit; give it as \"Value of the standard\" (uS/cm)"),
              std::string::npos)
        << output;
    EXPECT_TRUE(Writes(sim).empty());
}

// A product calibration followed to its end: a sample is taken, its
// product value entered; the offered commands follow the status word.
TEST_F(BusCommands, ProductCalibrationRun)
{
    sim::SimHarness sim(ClassicSensors(), 0);
    SetLevel(sim, kZub, "S");
    ASSERT_EQ(RunOn(sim, {"show", "--address", "1", "--page", "4300"}), 0) << output;
    EXPECT_TRUE(Says("No sample")) << output;
    EXPECT_FALSE(Says("Product value")) << output;
    // No sample: the product value is not shown and not taken, nor a
    // command the status word does not offer.
    for (const auto& [tag, value] : {std::pair{"caliProdVal", "7.5"}, std::pair{"selProdComm", "8"}, std::pair{"coeff1", "1"}}) {
        SCOPED_TRACE(tag);
        EXPECT_NE(RunOn(sim, {"set", "--address", "1", "--page", "4300", "--tag", tag, "--value", value}), 0);
    }
    EXPECT_TRUE(sim.Sim().WriteLog().empty());

    ASSERT_EQ(RunOn(sim, {"set", "--address", "1", "--page", "4300", "--tag", "selProdComm", "--value", "1"}), 0) << output;
    ASSERT_EQ(sim.Sim().WriteLog().size(), 1u);
    EXPECT_EQ(sim.Sim().WriteLog()[0].reg, 5340u);
    EXPECT_EQ(sim.Sim().WriteLog()[0].words, (std::vector<std::uint16_t>{1, 0}));
    EXPECT_TRUE(Says("Sample waiting for its value")) << output;
    EXPECT_TRUE(Says("Product value")) << output; // the layout follows the status word

    sim.Sim().ClearWriteLog();
    ASSERT_EQ(RunOn(sim, {"set", "--address", "1", "--page", "4300", "--tag", "caliProdVal", "--value", "7,5"}), 0) << output;
    ASSERT_EQ(sim.Sim().WriteLog().size(), 1u);
    EXPECT_EQ(sim.Sim().WriteLog()[0].reg, 5322u);
    EXPECT_EQ(sim.Sim().WriteLog()[0].words, FloatWords(7.5f));
    EXPECT_TRUE(Says("No sample")) << output;
    EXPECT_NE(Line("Number of calibrations").find(" 2"), std::string::npos) << output;
}

TEST_F(BusCommands, CalibrationSettingsWriteWholeBlocksAndTheCommand)
{
    sim::SimHarness sim(ClassicSensors(), 0);
    SetLevel(sim, kZub, "S");
    sim.Sim().SetRegisters(kZub, 5484, {0x0001, 0x3F80}); // 1.0000001, shown as 1
    const auto limits = sim.Sim().Registers(kZub, 5480, 8);
    // Firmware 14 opens the first limits at level S, not the second.
    EXPECT_NE(RunOn(sim, {"set", "--address", "1", "--page", "4400", "--tag", "limit2max", "--value", "70"}), 0);
    EXPECT_TRUE(sim.Sim().WriteLog().empty());
    ASSERT_EQ(RunOn(sim, {"set", "--address", "1", "--page", "4400", "--tag", "limit1max", "--value", "65,5"}), 0) << output;
    ASSERT_EQ(sim.Sim().WriteLog().size(), 1u);
    auto expected = limits;
    const auto words = FloatWords(65.5f);
    expected[2] = words[0];
    expected[3] = words[1];
    EXPECT_EQ(sim.Sim().WriteLog()[0].reg, 5480u);
    EXPECT_EQ(sim.Sim().WriteLog()[0].words, expected);

    // Level H: the one-shot command with the code of the settings.
    SetLevel(sim, kZub, "H");
    sim.Sim().ClearWriteLog();
    ASSERT_EQ(RunOn(sim, {"set", "--address", "1", "--page", "4400", "--tag", "kovaComm", "--value", "12"}), 0) << output;
    ASSERT_EQ(sim.Sim().WriteLog().size(), 1u);
    EXPECT_EQ(sim.Sim().WriteLog()[0].reg, 8320u);
    EXPECT_EQ(sim.Sim().WriteLog()[0].words, (std::vector<std::uint16_t>{0x0001, 0x4B43, 1, 0, 2, 0}));
    EXPECT_NE(RunOn(sim, {"set", "--address", "1", "--page", "4400", "--tag", "kovaComm", "--value", "13"}), 0);
    EXPECT_EQ(sim.Sim().WriteLog().size(), 1u);
}

TEST_F(BusCommands, CalibrationPagesSectionsOfTheReport)
{
    sim::SimHarness sim(ClassicSensors(), 0);
    ASSERT_EQ(RunOn(sim, {"set", "--address", "1", "--page", "6500", "--tag", "documentSensor", "--value", "record"}), 0) << output;
    const std::string report = Report(root.Path());
    EXPECT_NE(report.find("Coefficients: Zero point\t-2.5\tmV"), std::string::npos) << report;
    EXPECT_NE(report.find("Calibration point 1 Last calibration: Status\tCalibrated"), std::string::npos) << report;
    EXPECT_NE(report.find("Calibration point 2 Limits: Lower limit\t-60\t"), std::string::npos) << report;
    EXPECT_NE(report.find("Product calibration Last calibration: Status\tNo sample"), std::string::npos) << report;
    EXPECT_NE(report.find("Calibration settings Limits: Lowest zero point\t-60\tmV"), std::string::npos) << report;
    EXPECT_NE(report.find("Calibration settings Stability: Allowed drift of PH\t0.5\tpH/Min"), std::string::npos) << report;
}

} // namespace
