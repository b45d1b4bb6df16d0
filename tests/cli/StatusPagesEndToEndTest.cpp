// The status and service pages through fdtframe and the simulator: the
// texts of set warning and error bits, a history entry selected, the sensor
// clock set and read back, a free Modbus read of the identification text
// (offered only with the operator-level file), a factory function the
// level does not offer writing nothing, and the cleaning settings' fourth
// values, which have no field, set by their tags.
#include "tests/cli/BusCommands.h"

#include <fstream>

namespace {

using zeltest::BusCommands;

constexpr std::uint8_t kYvk = 1, kQjt = 2;

sim::SimulatorOptions Sensors()
{
    sim::SimulatorOptions options;
    options.sensors = {{"YVK-M", kYvk}, {"QJT-M", kQjt}};
    return options;
}

std::vector<std::uint16_t> Long(std::uint32_t value) { return {static_cast<std::uint16_t>(value & 0xFFFF), static_cast<std::uint16_t>(value >> 16)}; }

// Operator level "S" through the access mask of register 4288.
void LevelS(sim::SimHarness& sim, std::uint8_t address) { sim.Sim().SetRegisters(address, 4288, {0x0030, 0x0000}); }

} // namespace

TEST_F(BusCommands, CurrentWarningsAndErrorsInWords)
{
    sim::SimHarness sim(Sensors(), 0);
    ASSERT_EQ(RunOn(sim, {"show", "--address", "1", "--page", "3010"}), 0) << output;
    EXPECT_TRUE(Says("No warning")) << output;
    EXPECT_TRUE(Says("No error")) << output;

    // Bit 0 of the measurement warnings (a text naming channel 0), bit 2 of
    // the interface warnings, bit 24 of the hardware errors (no text of its
    // own on this sensor), and the sensor's error state.
    sim.Sim().SetRegisters(kYvk, 4736, Long(1u << 0));
    sim.Sim().SetRegisters(kYvk, 4740, Long(1u << 2));
    sim.Sim().SetRegisters(kYvk, 4806, Long(1u << 24));
    sim.Sim().SetRegisters(kYvk, 2094, Long(0x2));
    ASSERT_EQ(RunOn(sim, {"show", "--address", "1", "--page", "3010"}), 0) << output;
    EXPECT_TRUE(Says("O2 warning 0 of warning word 1")) << output;
    EXPECT_TRUE(Says("warning 2 of warning word 3")) << output;
    EXPECT_TRUE(Says("Error 24")) << output;
    EXPECT_TRUE(Says("Failure")) << output;
    EXPECT_FALSE(Says("No warning")) << output;
    EXPECT_FALSE(Says("No error")) << output;
    EXPECT_TRUE(sim.Sim().WriteLog().empty());
}

TEST_F(BusCommands, AHistoryEntryIsSelectedByItsNumber)
{
    sim::SimHarness sim(Sensors(), 0);
    ASSERT_EQ(RunOn(sim, {"set", "--address", "1", "--page", "3020", "--tag", "warnHistNb", "--value", "3", "--tag", "errHistNb", "--value", "2"}), 0)
        << output;
    const auto log = sim.Sim().WriteLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].reg, 4756u);
    EXPECT_EQ(log[0].words, (std::vector<std::uint16_t>{3, 0}));
    EXPECT_EQ(log[1].reg, 4820u);
    // Warning entry 3: measurement warning bit 2 and calibration warning
    // bit 5, at 73.5 hours; error entry 2: interface error bit 5.
    EXPECT_NE(Line("Operating hours").find("73.5"), std::string::npos) << output;
    EXPECT_NE(Line("Measurement warning").find("O2 warning 2 of warning word 1"), std::string::npos) << output;
    EXPECT_NE(Line("Calibration warning").find("Warning 5"), std::string::npos) << output;
    EXPECT_NE(Line("Interface error").find("Error 5"), std::string::npos) << output;
    EXPECT_NE(Line("Hardware error").find("No error"), std::string::npos) << output;

    // Only the entries the sensor keeps.
    sim.Sim().ClearWriteLog();
    EXPECT_NE(RunOn(sim, {"set", "--address", "1", "--page", "3020", "--tag", "warnHistNb", "--value", "13"}), 0);
    EXPECT_NE(Failure().find("did not take \"13\""), std::string::npos) << output;
    EXPECT_TRUE(sim.Sim().WriteLog().empty());
}

// The classic oxygen sensor's quality index has a register of its own; the
// labels of the hours above a limit name the limits.
TEST_F(BusCommands, CountersAndCyclesOfTheSensor)
{
    sim::SimHarness sim(Sensors(), 0);
    ASSERT_EQ(RunOn(sim, {"show", "--address", "1", "--page", "3700"}), 0) << output;
    EXPECT_NE(Line("Quality index").find(" 94 "), std::string::npos) << output;
    // Above the operating limit a quarter of an hour; above the measuring
    // limit that and every SIP and CIP cycle.
    EXPECT_NE(Line("Hours above 140").find(" 0.25 "), std::string::npos) << output;
    EXPECT_NE(Line("Hours above 60").find(" 68.25 "), std::string::npos) << output;
    ASSERT_EQ(RunOn(sim, {"show", "--address", "2", "--page", "3800"}), 0) << output;
    EXPECT_NE(Line("CIP cycles").find("118"), std::string::npos) << output;
    EXPECT_NE(Line("Autoclave cycles").find("5"), std::string::npos) << output; // firmware 14 counts them
    EXPECT_TRUE(sim.Sim().WriteLog().empty());
}

TEST_F(BusCommands, TheSensorClockIsSetAndReadBack)
{
    sim::SimHarness sim(Sensors(), 0);
    const auto settings = root.Path() / "drive_c" / "Talvoren" / "Settings";
    std::filesystem::create_directories(settings);
    std::ofstream(settings / "TalvorenSettings.xml")
        << "<?xml version='1.0' encoding='utf-8'?><SettingsList><SensorDTM><Group>"
           "<SettingType settingType='timebase'><SettingItem settingItem='date'/></SettingType></Group></SensorDTM></SettingsList>";
    // The time base is the settings document's (level "S" may change it);
    // the counter is editable in seconds only.
    LevelS(sim, kYvk);
    ASSERT_EQ(RunOn(sim, {"set", "--address", "1", "--page", "6300", "--tag", "timebase", "--value", "count"}), 0) << output;
    EXPECT_TRUE(sim.Sim().WriteLog().empty());
    EXPECT_NE(zeltest::ReadFile(settings / "TalvorenSettings.xml").find("settingItem=\"count\""), std::string::npos);
    ASSERT_EQ(RunOn(sim, {"set", "--address", "1", "--page", "6300", "--tag", "timeCounter", "--value", "1000000"}), 0) << output;
    const auto log = sim.Sim().WriteLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].reg, 8232u);
    EXPECT_EQ(log[0].words, Long(1000000));
    ASSERT_EQ(RunOn(sim, {"show", "--address", "1", "--page", "6300"}), 0) << output;
    // 1000000 and the seconds since, which a loaded machine makes more
    // than a few.
    const std::string line = Line("Time counter");
    const auto at = line.find_first_of("0123456789");
    ASSERT_NE(at, std::string::npos) << output;
    const unsigned long counter = std::stoul(line.substr(at));
    EXPECT_GE(counter, 1000000u) << line;
    EXPECT_LE(counter, 1000000u + zeltest::kHangMs / 1000) << line;
    EXPECT_NE(line.find(" s"), std::string::npos) << line;
}

TEST_F(BusCommands, AFreeModbusReadOfTheIdentificationText)
{
    sim::SimHarness sim(Sensors(), 0);
    const std::vector<std::string> read = {"set", "--address", "1", "--page", "6600", "--tag", "registerAddress", "--value", "1032",
                                           "--tag", "registerLength", "--value", "8", "--tag", "registerFormat0", "--value", "t"};
    // Offered only while the operator-level file exists.
    EXPECT_NE(RunOn(sim, read), 0) << output;
    const auto talvoren = root.Path() / "drive_c" / "Talvoren";
    std::filesystem::create_directories(talvoren);
    std::ofstream(talvoren / "talvoren.xml") << "<?xml version='1.0'?><OperatorLevels/>";
    ASSERT_EQ(RunOn(sim, read), 0) << output;
    EXPECT_TRUE(Says("YVKUM-03-FW01.42")) << output;
    EXPECT_TRUE(sim.Sim().WriteLog().empty());

    // Register 0 does not exist: nothing is sent, the status says why, and
    // the work failed.
    EXPECT_EQ(RunOn(sim, {"set", "--address", "1", "--page", "6600", "--tag", "commandCode", "--value", "16", "--tag", "registerAddress", "--value", "0",
                          "--tag", "registerValue0", "--value", "1"}),
              1)
        << output;
    EXPECT_NE(Line("status:").find("First register \"0\""), std::string::npos) << output;
    EXPECT_NE(Failure().find("First register \"0\""), std::string::npos) << output;
    EXPECT_TRUE(sim.Sim().WriteLog().empty());
}

TEST_F(BusCommands, AFactoryFunctionTheLevelDoesNotOfferWritesNothing)
{
    sim::SimHarness sim(Sensors(), 0);
    // Level "S" may recall the factory settings but not store them.
    LevelS(sim, kYvk);
    EXPECT_NE(RunOn(sim, {"set", "--address", "1", "--page", "6400", "--tag", "syFacDef", "--value", "store"}), 0);
    EXPECT_NE(Failure().find("did not take \"store\""), std::string::npos) << output;
    // Declined at the question: the work was not done, and nothing written.
    EXPECT_EQ(RunOn(sim, {"set", "--address", "1", "--page", "6400", "--tag", "syFacDef", "--value", "recall", "--answer", "buttonNo"}), 1) << output;
    EXPECT_TRUE(sim.Sim().WriteLog().empty());
}

// Confirmed, the function's code (the classic oxygen sensor's recall code
// of the settings beside the module) goes to the command register.
TEST_F(BusCommands, AConfirmedFactoryFunctionWritesItsCode)
{
    sim::SimHarness sim(Sensors(), 0);
    LevelS(sim, kYvk);
    ASSERT_EQ(RunOn(sim, {"set", "--address", "1", "--page", "6400", "--tag", "syFacDef", "--value", "recall", "--answer", "buttonYes"}), 0) << output;
    const auto log = sim.Sim().WriteLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].reg, 8192u);
    EXPECT_EQ(log[0].words, Long(0x5A460101));
}

// The fourth SIP and CIP values have no field on the cleaning page; level
// "S" sets them by their tags (each with its block), level "U" may not.
TEST_F(BusCommands, TheFourthCleaningValuesAreSetByTheirTagsFromLevelS)
{
    sim::SimHarness sim(Sensors(), 0);
    const std::vector<std::string> set = {"set", "--address", "2", "--page", "3800", "--tag", "defSIPfree", "--value", "2.5", "--tag", "defCIPfree",
                                          "--value", "1"};
    EXPECT_EQ(RunOn(sim, set), 1) << output;
    EXPECT_NE(Failure().find("did not take \"2.5\" for \"defSIPfree\": the field needs operator level S"), std::string::npos) << output;
    EXPECT_TRUE(sim.Sim().WriteLog().empty());

    LevelS(sim, kQjt);
    ASSERT_EQ(RunOn(sim, set), 0) << output;
    // Said as the page holds them, before and after.
    EXPECT_TRUE(Says("set \"defSIPfree\" of page 3800 of DTM1 (address 2 on COM1 (")) << output;
    EXPECT_NE(Line("set \"defSIPfree\"").find("to \"2.5\" (it showed \"0\")"), std::string::npos) << output;
    EXPECT_TRUE(Says("\"defSIPfree\" is now \"2.5\"\n")) << output;
    EXPECT_TRUE(Says("\"defCIPfree\" is now \"1\"\n")) << output;
    const auto log = sim.Sim().WriteLog();
    ASSERT_EQ(log.size(), 2u);
    // Lower and upper temperature and time as the sensor holds them, then
    // the fourth value (IEEE singles, low word first).
    EXPECT_EQ(log[0].reg, 4988u);
    EXPECT_EQ(log[0].words, (std::vector<std::uint16_t>{0, 0x42F2, 0, 0x430C, 0, 0x41A0, 0, 0x4020}));
    EXPECT_EQ(log[1].reg, 4996u);
    EXPECT_EQ(log[1].words, (std::vector<std::uint16_t>{0, 0x4270, 0, 0x42B4, 0, 0x41F0, 0, 0x3F80}));
}
