// The calibration pages of the classic generation through fdtframe and the
// simulator: the set scan's traffic on register 9474, the exact registers a
// calibration edit writes, and edits the pages refuse writing nothing.
#include "tests/cli/BusCommands.h"

#include "platform/base/process.h"

#include <bit>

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
void SetLevel(sim::SimHarness& sim, std::uint8_t address, const char* level)
{
    const std::uint16_t word = std::string(level) == "S" ? 0x0030 : std::string(level) == "H" ? 0x0300 : 0x0000;
    sim.Sim().SetRegisters(address, 4288, {word, 0x0000});
}

std::vector<sim::WriteLogEntry> WritesTo(sim::SimHarness& sim, std::uint32_t reg)
{
    std::vector<sim::WriteLogEntry> writes;
    for (const auto& entry : sim.Sim().WriteLog())
        if (entry.reg == reg)
            writes.push_back(entry);
    return writes;
}

std::vector<std::vector<std::uint16_t>> Words(const std::vector<sim::WriteLogEntry>& writes)
{
    std::vector<std::vector<std::uint16_t>> words;
    for (const auto& entry : writes)
        words.push_back(entry.words);
    return words;
}

using W = std::vector<std::vector<std::uint16_t>>;

TEST_F(BusCommands, CalibrationSetsAtLevelUShowTheSelectedSetAndTakeNoEdit)
{
    sim::SimHarness sim(ClassicSensors(), 0);
    ASSERT_EQ(RunOn(sim, {"show", "--address", "1", "--page", "4500"}), 0) << output;
    EXPECT_TRUE(Says("SET 1")) << output;
    EXPECT_TRUE(Says(" pH")) << output; // the standards' unit on a pH sensor
    EXPECT_TRUE(sim.Sim().WriteLog().empty()); // no scan of the sets at level U

    for (const auto& [tag, value] : {std::pair{"caliSetSel", "4"}, std::pair{"setManuf", "X"}, std::pair{"stdSystem3", "1"}}) {
        SCOPED_TRACE(tag);
        EXPECT_NE(RunOn(sim, {"set", "--address", "1", "--page", "4500", "--tag", tag, "--value", value}), 0);
        EXPECT_NE(Failure().find(std::string("did not take \"") + value + "\""), std::string::npos) << output;
    }
    EXPECT_TRUE(sim.Sim().WriteLog().empty());
}

// Level S scans every present set through 9474 and puts the selection
// back; use codes are written into the masks with the bits no standard
// uses kept.
TEST_F(BusCommands, CalibrationSetsScanTheSetsAndWriteTheUseMasks)
{
    sim::SimHarness sim(ClassicSensors(), 0);
    SetLevel(sim, kZub, "S");
    sim.Sim().SetRegisters(kZub, 9472, {0x0005, 0x0000});
    ASSERT_EQ(RunOn(sim, {"show", "--address", "1", "--page", "4500"}), 0) << output;
    // Each read of the page scans sets 0 and 2 and restores set 0.
    const W scans = Words(WritesTo(sim, 9474));
    ASSERT_FALSE(scans.empty());
    ASSERT_EQ(scans.size() % 3, 0u);
    for (std::size_t i = 0; i < scans.size(); i += 3)
        EXPECT_EQ(W(scans.begin() + static_cast<long>(i), scans.begin() + static_cast<long>(i + 3)), (W{{1, 0}, {4, 0}, {1, 0}}));
    sim.Sim().ClearWriteLog();

    // Standard 2 (index 1) out of use takes its operator use with it;
    // standard 4 (index 3) for both points. Bit 12 of the system mask and
    // bit 28 of the operator mask stay as the sensor holds them.
    ASSERT_EQ(RunOn(sim, {"set", "--address", "1", "--page", "4500", "--tag", "stdSystem1", "--value", "0", "--tag", "stdSystem3", "--value", "2"}),
              0)
        << output;
    const auto log = sim.Sim().WriteLog();
    std::vector<sim::WriteLogEntry> masks;
    for (const auto& entry : log)
        if (entry.reg == 9528 || entry.reg == 9530)
            masks.push_back(entry);
    ASSERT_EQ(masks.size(), 2u);
    EXPECT_EQ(masks[0].reg, 9528u);
    EXPECT_EQ(masks[0].words, (std::vector<std::uint16_t>{0x100D, 0x0009}));
    EXPECT_EQ(masks[1].reg, 9530u);
    EXPECT_EQ(masks[1].words, (std::vector<std::uint16_t>{0x0001, 0x1001}));
    // The selection ends where it was.
    EXPECT_EQ(sim.Sim().Registers(kZub, 9474, 2), (std::vector<std::uint16_t>{1, 0}));

    // Operator use "3" needs the second use bit in the system use: standard 6
    // has none.
    sim.Sim().ClearWriteLog();
    EXPECT_NE(RunOn(sim, {"set", "--address", "1", "--page", "4500", "--tag", "stdOperator5", "--value", "3"}), 0);
    EXPECT_TRUE(WritesTo(sim, 9530).empty());

    // Standard 2 with the second use bit alone in both masks: a system use
    // "1" turns its operator use "3" into "1", and both masks are written,
    // although the layout offered no operator "1" for it.
    sim.Sim().SetRegisters(kZub, 9528, {0x1005, 0x0003, 0x0001, 0x1003});
    ASSERT_EQ(RunOn(sim, {"set", "--address", "1", "--page", "4500", "--tag", "stdSystem1", "--value", "1"}), 0) << output;
    EXPECT_EQ(Words(WritesTo(sim, 9528)), (W{{0x1007, 0x0001}}));
    EXPECT_EQ(Words(WritesTo(sim, 9530)), (W{{0x0003, 0x1001}}));
}

TEST_F(BusCommands, CalibrationSetsSelectAnotherSetAndItsDataFollow)
{
    sim::SimHarness sim(ClassicSensors(), 0);
    SetLevel(sim, kJkv, "S");
    ASSERT_EQ(RunOn(sim, {"set", "--address", "2", "--page", "4500", "--tag", "caliSetSel", "--value", "8"}), 0) << output;
    EXPECT_EQ(sim.Sim().Registers(kJkv, 9474, 2), (std::vector<std::uint16_t>{8, 0}));
    EXPECT_NE(Line("Selected set").find("SET 4"), std::string::npos) << output;
    ASSERT_EQ(RunOn(sim, {"show", "--address", "2", "--page", "4500"}), 0) << output;
    EXPECT_TRUE(Says("lot 2026-4")) << output;

    // A set not present is not offered.
    sim.Sim().ClearWriteLog();
    EXPECT_NE(RunOn(sim, {"set", "--address", "2", "--page", "4500", "--tag", "caliSetSel", "--value", "2"}), 0);
    for (const auto& entry : sim.Sim().WriteLog())
        EXPECT_TRUE(entry.reg == 9474) << entry.reg; // only the scan
    EXPECT_EQ(sim.Sim().Registers(kJkv, 9474, 2), (std::vector<std::uint16_t>{8, 0}));
    // A new selection and a new name in one command: the set is selected
    // first, and the name goes to the set it brought onto the page; the
    // choice then shows it by its new name, as the page read it back.
    ASSERT_EQ(RunOn(sim, {"set", "--address", "2", "--page", "4500", "--tag", "setManuf", "--value", "N", "--tag", "caliSetSel", "--value", "1"}),
              0)
        << output;
    EXPECT_EQ(sim.Sim().Registers(kJkv, 9474, 2), (std::vector<std::uint16_t>{1, 0}));
    EXPECT_TRUE(Says("\"caliSetSel\" is now \"N\"\n")) << output;
    EXPECT_TRUE(Says("\"setManuf\" is now \"N\"")) << output;
}

// A read failing in the middle of the scan still puts the selection back.
TEST_F(BusCommands, CalibrationSetScanRestoresTheSelectionAfterAFailedRead)
{
    sim::SimHarness sim(ClassicSensors(), 0);
    SetLevel(sim, kZub, "S");
    ASSERT_EQ(RunOn(sim, {"write", "--address", "1", "--register", "9474", "--values", "4", "0"}), 0) << output;
    sim.Sim().ClearWriteLog();
    sim::Fault fault;
    fault.kind = sim::FaultKind::Exception;
    fault.value = 4;
    fault.once = true;
    fault.reg = 9504;
    sim.Sim().InjectFault(fault);
    RunOn(sim, {"show", "--address", "1", "--page", "4500"});
    // Set 0 selected, its name not read, the selection back on set 2 (the
    // page's next read then scans all three sets).
    const W writes = Words(WritesTo(sim, 9474));
    ASSERT_GE(writes.size(), 2u);
    EXPECT_EQ(W(writes.begin(), writes.begin() + 2), (W{{1, 0}, {4, 0}}));
    EXPECT_EQ(sim.Sim().Registers(kZub, 9474, 2), (std::vector<std::uint16_t>{4, 0}));
}

// The scan's restore of the selection does not hold (the sensor answers
// the write without taking it): the standards and point pages name the set
// the sensor then holds, whose values they show and would write.
TEST_F(BusCommands, CalibrationPagesNameTheSetTheSensorHoldsAfterTheScan)
{
    for (const char* page : {"4600", "4100"}) {
        SCOPED_TRACE(page);
        sim::SimHarness sim(ClassicSensors(), 0);
        SetLevel(sim, kZub, "S");
        sim.Sim().SetRegisters(kZub, 9472, {0x0005, 0x0000}); // sets 1 and 3
        const std::vector<std::string> show = {"show", "--address", "1", "--page", page, "--tags"};
        ASSERT_EQ(RunOn(sim, show), 0) << output;
        EXPECT_NE(Line("caliSetSel").find("SET 1"), std::string::npos) << output;
        // Each read of the page selects sets 1 and 3 and restores set 1:
        // the last restore of the same command is not kept.
        const std::size_t writes = WritesTo(sim, 9474).size();
        ASSERT_EQ(writes % 3, 0u);
        ASSERT_GT(writes, 0u);
        sim::Fault unkept;
        unkept.kind = sim::FaultKind::Unkept;
        unkept.reg = 9474;
        unkept.once = true;
        unkept.after = static_cast<int>(writes) - 1;
        sim.Sim().InjectFault(unkept);
        ASSERT_EQ(RunOn(sim, show), 0) << output;
        ASSERT_EQ(sim.Sim().Registers(kZub, 9474, 2), (std::vector<std::uint16_t>{4, 0}));
        EXPECT_NE(Line("caliSetSel").find("SET 3"), std::string::npos) << output;
        if (std::string(page) == "4600") {
            EXPECT_NE(Line("caliStdNom").find("4.012"), std::string::npos) << output; // set 3's standard 1
        }
    }
}

TEST_F(BusCommands, CalibrationSetsSectionOfTheReport)
{
    sim::SimHarness sim(ClassicSensors(), 0);
    for (std::uint8_t address : {kZub, kYvk}) {
        ASSERT_EQ(RunOn(sim, {"set", "--address", std::to_string(address), "--page", "6500", "--tag", "documentSensor", "--value", "record"}), 0)
            << output;
    }
    const auto folder = root.Path() / "drive_c" / "Talvoren" / "DocuSensor";
    std::string zub, yvk;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string report = zeltest::ReadFile(entry.path());
        (report.find("ZUBAM") != std::string::npos ? zub : yvk) = report;
    }
    EXPECT_NE(zub.find("Calibration sets: Set name\tSET 1"), std::string::npos) << zub;
    EXPECT_NE(zub.find("Calibration sets: Standard 1: 4.01 pH System use\tCalibration points 1 and 2"), std::string::npos) << zub;
    EXPECT_EQ(yvk.find("Calibration sets:"), std::string::npos) << yvk; // no section for this type
}

TEST_F(BusCommands, CalibrationStandardsAtLevelUChooseOnlyAStandard)
{
    sim::SimHarness sim(ClassicSensors(), 0);
    ASSERT_EQ(RunOn(sim, {"show", "--address", "1", "--page", "4600"}), 0) << output;
    EXPECT_NE(Line("Nominal value ").find("4.01"), std::string::npos) << output;
    EXPECT_NE(Line("Nominal reading ").find("pH"), std::string::npos) << output; // firmware 14 reads in pH

    // Standard 7 of the set (index 6): 9.18 pH.
    ASSERT_EQ(RunOn(sim, {"set", "--address", "1", "--page", "4600", "--tag", "caliStdSel", "--value", "7"}), 0) << output;
    EXPECT_NE(Line("Nominal value ").find("9.18"), std::string::npos) << output;
    // Only the twelve standards are offered; the values stay closed at U.
    for (const auto& [tag, value] : {std::pair{"caliStdSel", "13"}, std::pair{"caliStdSel", "0"}, std::pair{"caliStdSel", "4294967297"},
                                     std::pair{"caliStdNom", "5"}, std::pair{"caliSetSel", "4"}}) {
        SCOPED_TRACE(std::string(tag) + "=" + value);
        EXPECT_NE(RunOn(sim, {"set", "--address", "1", "--page", "4600", "--tag", tag, "--value", value}), 0);
        EXPECT_NE(Failure().find(std::string("did not take \"") + value + "\""), std::string::npos) << output;
    }
    EXPECT_TRUE(sim.Sim().WriteLog().empty());
}

// A changed value goes back with its half entry; the values not edited go
// back as the sensor holds them, not as their rounded texts.
TEST_F(BusCommands, CalibrationStandardsWriteAHalfEntryWithTheOtherValuesAsRead)
{
    sim::SimHarness sim(ClassicSensors(), 0);
    SetLevel(sim, kZub, "S");
    auto before = sim.Sim().Registers(kZub, 9536, 16);
    ASSERT_EQ(RunOn(sim, {"set", "--address", "1", "--page", "4600", "--tag", "caliStdTol", "--value", "0,1"}), 0) << output;
    auto writes = WritesTo(sim, 9536);
    ASSERT_EQ(writes.size(), 1u);
    std::vector<std::uint16_t> expected(before.begin(), before.begin() + 8);
    expected[2] = 0xCCCD; // 0.1 as a single, low word first
    expected[3] = 0x3DCC;
    EXPECT_EQ(writes[0].words, expected);
    EXPECT_TRUE(WritesTo(sim, 9544).empty());

    sim.Sim().ClearWriteLog();
    ASSERT_EQ(RunOn(sim, {"set", "--address", "1", "--page", "4600", "--tag", "caliParam1", "--value", "2"}), 0) << output;
    writes = WritesTo(sim, 9544);
    ASSERT_EQ(writes.size(), 1u);
    expected.assign(before.begin() + 8, before.end());
    expected[6] = 0x0000;
    expected[7] = 0x4000;
    EXPECT_EQ(writes[0].words, expected);

    // A value that is no number writes nothing.
    sim.Sim().ClearWriteLog();
    RunOn(sim, {"set", "--address", "1", "--page", "4600", "--tag", "caliStdNom", "--value", "4.01x"});
    EXPECT_NE(Line("status:").find("Nominal value \"4.01x\""), std::string::npos) << output;
    EXPECT_TRUE(Says("\"caliStdNom\" is now \"4.01\"")) << output;
    EXPECT_TRUE(WritesTo(sim, 9536).empty());
}

// Another standard and its values in one command: the standard chosen is
// applied first, as a person applies it in the window, and the values go
// into the standard it brought onto the page, whatever the order they are
// given in; standard 1, where every command starts, stays as it was. The
// same on the standards page of both generations.
TEST_F(BusCommands, CalibrationStandardsTakeAnotherStandardWithItsValues)
{
    sim::SimulatorOptions options;
    options.sensors = {{"ZUB-M", 1}, {"VQY-H", 2}};
    sim::SimHarness sim(options, 0);
    const auto floatWords = [](float value) {
        const auto bits = std::bit_cast<std::uint32_t>(value);
        return std::vector<std::uint16_t>{static_cast<std::uint16_t>(bits & 0xFFFF), static_cast<std::uint16_t>(bits >> 16)};
    };
    const struct {
        const char* what;
        std::uint8_t address;
        std::vector<std::string> edits;
        std::uint32_t first, fifth; // the values of standard 1 and 5, 8 registers each
        std::size_t at;             // the value set, in those 8
    } cases[] = {
        {"classic", 1, {"--tag", "caliStdSel", "--value", "5", "--tag", "caliStdNom", "--value", "2.5"}, 9536, 9600, 0},
        {"new generation", 2, {"--tag", "caliStdNominalTol", "--value", "2.5", "--tag", "caliStdSelected", "--value", "4"}, 38800, 38928, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetLevel(sim, c.address, "S");
        const auto first = sim.Sim().Registers(c.address, c.first, 8);
        auto fifth = sim.Sim().Registers(c.address, c.fifth, 8);
        std::vector<std::string> arguments{"set", "--address", std::to_string(c.address), "--page", "4600"};
        arguments.insert(arguments.end(), c.edits.begin(), c.edits.end());
        ASSERT_EQ(RunOn(sim, arguments), 0) << output;
        const auto value = floatWords(2.5f);
        fifth[c.at] = value[0];
        fifth[c.at + 1] = value[1];
        EXPECT_EQ(sim.Sim().Registers(c.address, c.fifth, 8), fifth);
        EXPECT_EQ(sim.Sim().Registers(c.address, c.first, 8), first);
        EXPECT_TRUE(Says("\" is now \"2.5\"")) << output;
    }
}

// Another set and a value of its standard in one command: the set chosen
// closes the values until it is applied, so the set is selected first and
// the value goes into the standard of the set it brought onto the page; the
// set shown before keeps its own.
TEST_F(BusCommands, CalibrationStandardsTakeAnotherSetWithItsValues)
{
    sim::SimHarness sim(ClassicSensors(), 0);
    SetLevel(sim, kJkv, "S");
    const auto before = sim.Sim().Registers(kJkv, 9536, 8);
    ASSERT_EQ(RunOn(sim, {"set", "--address", "2", "--page", "4600", "--tag", "caliStdNom", "--value", "2.5", "--tag", "caliSetSel", "--value", "8"}),
              0)
        << output;
    EXPECT_TRUE(Says("applied the change of \"caliSetSel\", which closed \"caliStdNom\" until it was applied")) << output;
    EXPECT_EQ(sim.Sim().Registers(kJkv, 9474, 2), (std::vector<std::uint16_t>{8, 0}));
    const auto bits = std::bit_cast<std::uint32_t>(2.5f);
    EXPECT_EQ(sim.Sim().Registers(kJkv, 9536, 2), (std::vector<std::uint16_t>{static_cast<std::uint16_t>(bits & 0xFFFF), static_cast<std::uint16_t>(bits >> 16)}));
    ASSERT_EQ(RunOn(sim, {"set", "--address", "2", "--page", "4600", "--tag", "caliSetSel", "--value", "1"}), 0) << output;
    EXPECT_EQ(sim.Sim().Registers(kJkv, 9536, 8), before);
}

TEST_F(BusCommands, CalibrationStandardsSectionOfTheReport)
{
    sim::SimHarness sim(ClassicSensors(), 0);
    ASSERT_EQ(RunOn(sim, {"set", "--address", "1", "--page", "6500", "--tag", "documentSensor", "--value", "record"}), 0) << output;
    const auto folder = root.Path() / "drive_c" / "Talvoren" / "DocuSensor";
    std::string report;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        report = zeltest::ReadFile(entry.path());
    EXPECT_NE(report.find("Calibration standard 1: Nominal value\t4.01\tpH"), std::string::npos) << report;
    EXPECT_NE(report.find("Calibration standard 12: Parameter 4\t0.25"), std::string::npos) << report;
    EXPECT_NE(report.find("Calibration standard 7: Nominal value\t9.18\tpH"), std::string::npos) << report;
}

} // namespace
