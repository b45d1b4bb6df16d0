// fdtframe's bus commands end to end: the program itself, with the real
// DTMs registered in the test's root, against the simulator on a
// pseudo-terminal (in this process), the port given as the device path.
#include "tests/cli/BusCommands.h"

#include <cstdlib>
#include <filesystem>
#include <regex>

namespace {

using zeltest::BusCommands;

sim::SimulatorOptions TwoSensors()
{
    sim::SimulatorOptions options;
    options.sensors = {{"YVK-M", 1}, {"QJT-M", 7}};
    return options;
}

TEST_F(BusCommands, ScanFindsTheSensorsAndKeepsThemInTheProject)
{
    sim::SimHarness sim(TwoSensors(), 0);
    const std::string project = (root.Path() / "project").string();
    ASSERT_EQ(RunOn(sim, {"scan", "--project", project}), 0) << output;
    EXPECT_TRUE(Says(": 2 sensors\n")) << output;
    EXPECT_TRUE(Says("  address 1  ")) << output;
    EXPECT_TRUE(Says("  address 7  ")) << output;
    EXPECT_TRUE(Says("Scanning ...")) << output; // progress
    // Again, on the DTMs the project holds now: the scan replaces the
    // sensors it found before.
    ASSERT_EQ(RunOn(sim, {"scan", "--project", project}), 0) << output;
    EXPECT_TRUE(Says(": 2 sensors\n")) << output;
    ASSERT_EQ(Run({"open", "--project", project}), 0) << output;
    EXPECT_TRUE(Says(": 3 DTMs\n")) << output;
    EXPECT_TRUE(Says("ZelModbusDTM_Sensor.DTMCore.1  on COM")) << output;
}

TEST_F(BusCommands, ReadAndWriteReachTheSensorsRegisters)
{
    sim::SimHarness sim(TwoSensors(), 0);
    // The measured-value block of the fixture: channel mask, then the first
    // channel's name.
    const auto registers = sim.Sim().Registers(7, 2048, 2);
    ASSERT_EQ(RunOn(sim, {"read", "--address", "7", "--register", "2048", "--count", "2"}), 0) << output;
    char expected[64];
    std::snprintf(expected, sizeof expected, "  2048      0x%04X  %u\n  2049      0x%04X  %u\n", registers[0], registers[0], registers[1],
                  registers[1]);
    EXPECT_TRUE(Says(expected)) << output;

    // Two characters of the measuring point's name.
    ASSERT_EQ(RunOn(sim, {"write", "--address", "1", "--register", "1600", "--values", "0xBEEF", "3"}), 0) << output;
    EXPECT_TRUE(Says("wrote 2 registers from 1600 at address 1 on COM")) << output;
    auto log = sim.Sim().WriteLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].address, 1);
    EXPECT_EQ(log[0].reg, 1600u);
    EXPECT_EQ(log[0].words, (std::vector<std::uint16_t>{0xBEEF, 0x0003}));

    // No sensor at the address: the read fails in one line.
    EXPECT_NE(RunOn(sim, {"read", "--address", "9", "--register", "2048", "--count", "2"}), 0);
    const std::string failure = Failure();
    EXPECT_NE(failure.find("ReadHoldingRegistersReq at bus address 9: communication error"), std::string::npos) << output;
    EXPECT_EQ(std::count(failure.begin(), failure.end(), '\n'), 1) << output;
}

TEST_F(BusCommands, ShowPrintsThePageAsATable)
{
    sim::SimHarness sim(TwoSensors(), 0);
    ASSERT_EQ(RunOn(sim, {"show", "--address", "1", "--page", "1010"}), 0) << output;
    EXPECT_TRUE(Says("page 1010 of ")) << output;
    // The oxygen value with its unit.
    EXPECT_NE(Line(" 20.95 ").find("%sat"), std::string::npos) << output;

    // Nobody at the address: the no-sensor page, then the failure.
    EXPECT_NE(RunOn(sim, {"show", "--address", "5", "--page", "1010"}), 0);
    EXPECT_TRUE(Says("page 9000 of ")) << output;
    EXPECT_NE(Failure().find("no sensor answers at address 5 on COM"), std::string::npos) << output;
}

TEST_F(BusCommands, SetAppliesAValueAndReadsItBack)
{
    sim::SimHarness sim(TwoSensors(), 0);
    // At operator level U the unit is not to be changed.
    EXPECT_NE(RunOn(sim, {"set", "--address", "1", "--page", "1010", "--tag", "channel1Unit", "--value", "2"}), 0);
    EXPECT_NE(Failure().find("did not take \"2\" for \"channel1Unit\""), std::string::npos) << output;
    EXPECT_TRUE(sim.Sim().WriteLog().empty());

    // From level S on it is.
    sim.Sim().SetRegisters(1, 4288, {0x0030, 0x0000});
    ASSERT_EQ(RunOn(sim, {"set", "--address", "1", "--page", "1010", "--tag", "channel1Unit", "--value", "2"}), 0) << output;
    EXPECT_TRUE(Says("\"channel1Unit\" is now \"%\"")) << output;
    EXPECT_EQ(sim.Sim().Registers(1, 2090, 2), (std::vector<std::uint16_t>{0x0002, 0x0000}));
}

// The information pages through fdtframe: what they show, one edit each
// that the page takes (the exact registers it writes) and one it refuses
// (nothing written).
TEST_F(BusCommands, InformationPagesShowAndTakeOnlyTheEditsTheyOffer)
{
    sim::SimHarness sim(TwoSensors(), 0);
    ASSERT_EQ(RunOn(sim, {"show", "--address", "1", "--page", "5100"}), 0) << output;
    EXPECT_TRUE(Says("YVKUM-03-FW01.42")) << output;
    ASSERT_EQ(RunOn(sim, {"show", "--address", "7", "--page", "5200"}), 0) << output;
    EXPECT_TRUE(Says("QJT-2210-01-07")) << output;
    ASSERT_EQ(RunOn(sim, {"show", "--address", "1", "--page", "5300"}), 0) << output;
    EXPECT_TRUE(Says("Tank 1 Inlet")) << output;

    // Level U: the first user texts are open, the firmware texts are not.
    ASSERT_EQ(RunOn(sim, {"set", "--address", "1", "--page", "5300", "--tag", "userspaceInfo2", "--value", "Pump"}), 0) << output;
    EXPECT_TRUE(Says("\"userspaceInfo2\" is now \"Pump\"")) << output;
    auto log = sim.Sim().WriteLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].reg, 1552u);
    EXPECT_EQ(log[0].words, (std::vector<std::uint16_t>{0x7550, 0x706D, 0x2020, 0x2020, 0x2020, 0x2020, 0x2020, 0x2020}));
    sim.Sim().ClearWriteLog();
    for (const auto& [page, tag] : {std::pair{"5100", "firmwareInfo4"}, std::pair{"5200", "sensorInfo3"}, std::pair{"5300", "userspaceInfo20"}}) {
        SCOPED_TRACE(page);
        EXPECT_NE(RunOn(sim, {"set", "--address", "1", "--page", page, "--tag", tag, "--value", "X"}), 0);
        EXPECT_NE(Failure().find(std::string("did not take \"X\" for \"") + tag + "\""), std::string::npos) << output;
    }
    EXPECT_TRUE(sim.Sim().WriteLog().empty());

    // Level H opens them.
    sim.Sim().SetRegisters(1, 4288, {0x0300, 0x0000});
    ASSERT_EQ(RunOn(sim, {"set", "--address", "1", "--page", "5100", "--tag", "firmwareInfo4", "--value", "Rev B"}), 0) << output;
    ASSERT_EQ(RunOn(sim, {"set", "--address", "1", "--page", "5200", "--tag", "sensorInfo3", "--value", "Line 2"}), 0) << output;
    log = sim.Sim().WriteLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].reg, 1056u);
    EXPECT_EQ(log[1].reg, 1304u);
    EXPECT_EQ(sim.Sim().Registers(1, 1304, 3), (std::vector<std::uint16_t>{0x694C, 0x656E, 0x3220}));
}

// Several values of a page in one apply, and a page of the communication
// DTM.
TEST_F(BusCommands, SetAppliesSeveralValuesTogetherAndShowReachesTheLinksPages)
{
    sim::SimHarness sim(TwoSensors(), 0);
    ASSERT_EQ(RunOn(sim, {"set", "--address", "1", "--page", "5300", "--tag", "userspaceInfo0", "--value", "A", "--tag", "userspaceInfo3",
                          "--value", "D"}),
              0)
        << output;
    EXPECT_TRUE(Says("\"userspaceInfo0\" is now \"A\"")) << output;
    EXPECT_TRUE(Says("\"userspaceInfo3\" is now \"D\"")) << output;
    const auto log = sim.Sim().WriteLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].reg, 1536u);
    EXPECT_EQ(log[1].reg, 1560u);

    ASSERT_EQ(RunOn(sim, {"show", "--comm", "--page", "100"}), 0) << output;
    EXPECT_TRUE(Says("page 100 of COM")) << output;
}

// A documentation run from the page: the report lands in the default
// folder under the test's root, named by date, time and the two name
// texts, the measuring point's slash dropped.
TEST_F(BusCommands, DocumentationRunWritesOneReport)
{
    sim::SimHarness sim(TwoSensors(), 0);
    sim.Sim().WithStore(1, [](sim::RegisterStore& store) { store.SetText(1600, 8, "Tank/1"); });
    ASSERT_EQ(RunOn(sim, {"set", "--address", "1", "--page", "6500", "--tag", "documentSensor", "--value", "record"}), 0) << output;
    EXPECT_TRUE(Says("\"documentSensor\" is now \"")) << output;
    const auto folder = root.Path() / "drive_c" / "Talvoren" / "DocuSensor";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(std::regex_match(names[0], std::regex(R"(Doc_\d{4}-\d\d-\d\d_\d\dh\d\d_O2_Tank1\.txt)"))) << names[0];
    const std::string report = zeltest::ReadFile(folder / names[0]);
    EXPECT_EQ(report.rfind("*** ", 0), 0u);
    EXPECT_NE(report.find("YVKUM-03-FW01.42"), std::string::npos);
}

// As the README's main-job command runs it: the project in its default
// folder, below the test's root.
TEST_F(BusCommands, DemoRunsToTheEnd)
{
    const std::string project = (root.Path() / "projects" / "demo").string();
    ASSERT_EQ(Run({"demo"}, 120000), 0) << output;
    EXPECT_TRUE(Says("the scan found 2 sensors:")) << output;
    EXPECT_TRUE(Says(" is now \"")) << output;
    EXPECT_TRUE(Says("saved the project in " + project)) << output;
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(project) / "project.xml"));
}

} // namespace
