// The interface pages through fdtframe and the simulator: the sensor's new
// bus address and baud rate taking effect on the line, the exact registers
// a mode change writes with the layout it brings, edits refused before
// anything is written, and the pages' sections of the report.
#include "tests/cli/BusCommands.h"
#include "tests/support/pagesessiononsim.h"

#include "frame/BusLink.h"
#include "frame/Frame.h"
#include "frame/PageSession.h"
#include "frame/PortChoice.h"

#include "platform/base/text.h"

#include <regex>

namespace {

using zeltest::BusCommands;

constexpr std::uint8_t kZub = 1, kJkv = 2, kQjt = 3;

sim::SimulatorOptions Sensors()
{
    sim::SimulatorOptions options;
    options.sensors = {{"ZUB-M", kZub}, {"JKV-M", kJkv}, {"QJT-M", kQjt}};
    options.lineSpeed = true;
    return options;
}

// Operator levels through the access mask of register 4288.
void SetLevel(sim::SimHarness& sim, std::uint8_t address, char level)
{
    const std::uint16_t word = level == 'S' ? 0x0030 : level == 'H' ? 0x0300 : 0x0003;
    sim.Sim().SetRegisters(address, 4288, {word, 0x0000});
}

// The writes of the log, as (register, words).
std::vector<std::pair<std::uint32_t, std::vector<std::uint16_t>>> Writes(sim::SimHarness& sim)
{
    std::vector<std::pair<std::uint32_t, std::vector<std::uint16_t>>> writes;
    for (const auto& entry : sim.Sim().WriteLog())
        writes.emplace_back(entry.reg, entry.words);
    return writes;
}
using Written = std::vector<std::pair<std::uint32_t, std::vector<std::uint16_t>>>;

TEST_F(BusCommands, ANewBusAddressIsWhereTheSensorAndTheDtmMeetAfterwards)
{
    sim::SimHarness sim(Sensors(), 0);
    SetLevel(sim, kZub, 'S');
    // Refused before anything is written: outside 1-247.
    for (const char* address : {"0", "248", "300"}) {
        SCOPED_TRACE(address);
        EXPECT_NE(RunOn(sim, {"set", "--address", "1", "--page", "2100", "--tag", "diDivAddr", "--value", address}), 0);
        EXPECT_NE(Failure().find(std::string("did not take \"") + address + "\""), std::string::npos) << output;
    }
    EXPECT_TRUE(sim.Sim().WriteLog().empty());

    ASSERT_EQ(RunOn(sim, {"set", "--address", "1", "--page", "2100", "--tag", "diDivAddr", "--value", "9"}), 0) << output;
    EXPECT_EQ(Writes(sim), (Written{{4096, {9, 0}}}));
    // The page was read back at the new address in the same apply.
    EXPECT_NE(Line("Bus address").find("9"), std::string::npos) << output;
    ASSERT_EQ(RunOn(sim, {"show", "--address", "9", "--page", "2100"}), 0) << output;
    EXPECT_NE(Line("Bus address").find("9"), std::string::npos) << output;
    EXPECT_NE(RunOn(sim, {"show", "--address", "1", "--page", "2100"}), 0);
}

// A new baud rate the sensor took is a change done: the sensor hears only
// that rate from its reply on, so the apply does not read the page back at
// the old one, and the last line says how the sensor is reached: a project
// that holds the port follows the new rate; without one, the commands the
// line names make a project that does. A new parity the same way.
TEST_F(BusCommands, ANewBaudRateIsTheOnlySpeedTheSensorHearsAfterItsReply)
{
    sim::SimHarness sim(Sensors(), 0);
    for (std::uint8_t address : {kZub, kJkv, kQjt})
        SetLevel(sim, address, 'S');
    const std::string port = sim.Sim().Path();
    ASSERT_EQ(RunOn(sim, {"show", "--address", "2", "--page", "2100"}), 0) << output;
    EXPECT_NE(Line("Baud rate").find("19200"), std::string::npos) << output;
    ASSERT_EQ(RunApart(On(sim, {"set", "--address", "2", "--page", "2100", "--tag", "diBaud", "--value", "3", "-q"})), 0) << output << errors;
    EXPECT_EQ(Writes(sim), (Written{{4102, {3, 0}}}));
    EXPECT_NE(output.find("\"diBaud\" is now \"9600\"\n"), std::string::npos) << output;
    EXPECT_EQ(errors, "fdtframe: warning: the sensor at address 2 on COM1 (" + port +
                          ") took its new line settings (Baud rate 9600 bit/s); COM1 is in no project and talks at the old settings next "
                          "time: a project keeps the new ones (fdtframe create --progid ZelCommDTM_Device.DTMCore.1 --tag COM1 "
                          "--device-type \"Zel MB Serial Port\" --project DIR, then fdtframe set --port " +
                          port +
                          " --comm --page 100 --tag ComBaud --value 9600 --project DIR; the commands with --project DIR then reach the "
                          "sensor)\n");
    EXPECT_NE(RunOn(sim, {"show", "--address", "2", "--page", "2100"}), 0);
    EXPECT_NE(Failure().find("no sensor answers at address 2"), std::string::npos) << output;
    // The other sensors on the line keep their speed.
    EXPECT_EQ(RunOn(sim, {"show", "--address", "1", "--page", "2100"}), 0) << output;
    // As the line says.
    const std::string dir = (root.Path() / "at-9600").string();
    ASSERT_EQ(
        Run({"create", "--progid", "ZelCommDTM_Device.DTMCore.1", "--tag", "COM1", "--device-type", "Zel MB Serial Port", "--project", dir}), 0)
        << output;
    ASSERT_EQ(RunOn(sim, {"set", "--comm", "--page", "100", "--tag", "ComBaud", "--value", "9600", "--project", dir}), 0) << output;
    ASSERT_EQ(RunOn(sim, {"show", "--address", "2", "--page", "2100", "--project", dir}), 0) << output;
    EXPECT_NE(Line("Baud rate").find("9600"), std::string::npos) << output;

    // A project that holds the port follows the sensor's new rate.
    const std::string project = (root.Path() / "project").string();
    ASSERT_EQ(RunOn(sim, {"scan", "--project", project}), 0) << output;
    sim.Sim().ClearWriteLog();
    ASSERT_EQ(RunApart(On(sim, {"set", "--address", "1", "--page", "2100", "--tag", "diBaud", "--value", "4800", "--project", project})), 0)
        << output << errors;
    EXPECT_EQ(Writes(sim), (Written{{4102, {2, 0}}}));
    EXPECT_EQ(zeltest::LineWith(errors, "took its new line settings"),
              "the sensor at address 1 on COM1 (" + port + ") took its new line settings (Baud rate 4800 bit/s); COM1 of the project in " +
                  project + " follows them")
        << errors;
    EXPECT_EQ(errors.find("warning"), std::string::npos) << errors;
    ASSERT_EQ(RunOn(sim, {"show", "--address", "1", "--page", "2100", "--project", project}), 0) << output;
    EXPECT_NE(Line("Baud rate").find("4800"), std::string::npos) << output;

    // A new parity the same way; the page shows what the sensor took.
    sim.Sim().ClearWriteLog();
    ASSERT_EQ(RunApart(On(sim, {"set", "--address", "3", "--page", "2100", "--tag", "diParity", "--value", "even", "-q"})), 0) << output << errors;
    ASSERT_EQ(sim.Sim().WriteLog().size(), 1u);
    EXPECT_EQ(sim.Sim().WriteLog()[0].reg, 4108u);
    EXPECT_NE(output.find("\"diParity\" is now \"Even\"\n"), std::string::npos) << output;
    EXPECT_NE(errors.find("fdtframe: warning: the sensor at address 3 on COM1 (" + port + ") took its new line settings (Parity Even); "),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find(" --comm --page 100 --tag ComParity --value 2 --project DIR; "), std::string::npos) << errors;
}

TEST_F(BusCommands, DigitalOutputsWriteModeAndInversionTogetherAndRefuseWhatIsNotOffered)
{
    sim::SimHarness sim(Sensors(), 0);
    SetLevel(sim, kJkv, 'S');
    ASSERT_EQ(RunOn(sim, {"show", "--address", "2", "--page", "2400"}), 0) << output;
    EXPECT_TRUE(Says("Upper switching value")) << output;
    for (const auto& [tag, value] : {std::pair{"doIFMode", "32"}, std::pair{"doIFInvert", "2"}, std::pair{"doIFMeasVar", "4"},
                                     std::pair{"doIFDescri", "X"}}) {
        SCOPED_TRACE(tag);
        EXPECT_NE(RunOn(sim, {"set", "--address", "2", "--page", "2400", "--tag", tag, "--value", value}), 0);
    }
    // A number the field cannot hold is refused at the apply, with the
    // other edits of the same apply.
    RunOn(sim, {"set", "--address", "2", "--page", "2400", "--tag", "doIFStabi", "--value", "-1", "--tag", "doIFInvert", "--value", "1"});
    EXPECT_NE(Line("status:").find("\"-1\""), std::string::npos) << output;
    EXPECT_TRUE(sim.Sim().WriteLog().empty());

    ASSERT_EQ(RunOn(sim, {"set", "--address", "2", "--page", "2400", "--tag", "doIFMode", "--value", "0"}), 0) << output;
    EXPECT_EQ(Writes(sim), (Written{{4464, {0, 0, 0, 0}}}));
    EXPECT_FALSE(Says("Upper switching value")) << output;
    EXPECT_FALSE(Says("Measured variable")) << output;
}

// A mode or calibration set the sensor answers as taken but does not keep:
// the page says so itself (its other fields belong to what the sensor
// holds), on each page whose choice says what those fields belong to.
TEST_F(BusCommands, AModeOrSetTheSensorDidNotKeepIsSaidByThePage)
{
    const struct {
        std::uint8_t address;
        const char* page;
        const char* tag;
        const char* value;
    } cases[] = {
        {kZub, "2200", "aoIFMode", "1"}, {kZub, "2300", "aoIFMode", "4"}, {kJkv, "2400", "doIFMode", "0"},
        {kJkv, "2500", "doIFMode", "1"}, {kJkv, "4500", "caliSetSel", "8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("page ") + c.page);
        sim::SimulatorOptions options = Sensors();
        options.faults = {*sim::ParseFault("unkept@" + std::to_string(c.address))};
        sim::SimHarness sim(options, 0);
        SetLevel(sim, c.address, 'S');
        EXPECT_EQ(RunOn(sim, {"set", "--address", std::to_string(c.address), "--page", c.page, "--tag", c.tag, "--value", c.value}), 1)
            << output;
        EXPECT_NE(Failure().find(std::string("failed: \"The sensor did not take the choice of \"") + c.tag + "\" (" + c.value +
                                 "); the page shows what the sensor holds, and its other fields belong to that: "),
                  std::string::npos)
            << output;
    }
}

TEST_F(BusCommands, InterfaceMasksAreWrittenTogetherAtLevelHOnly)
{
    sim::SimHarness sim(Sensors(), 0);
    EXPECT_NE(RunOn(sim, {"set", "--address", "1", "--page", "2600", "--tag", "availMode2", "--value", "0x3"}), 0);
    EXPECT_TRUE(sim.Sim().WriteLog().empty());
    SetLevel(sim, kZub, 'H');
    const auto before = sim.Sim().Registers(kZub, 4322, 8);
    ASSERT_EQ(RunOn(sim, {"set", "--address", "1", "--page", "2600", "--tag", "availMode2", "--value", "0x3"}), 0) << output;
    auto words = before;
    words[2] = 0x0003;
    words[3] = 0x0000;
    EXPECT_EQ(Writes(sim), (Written{{4322, words}}));
    EXPECT_NE(Line("Available modes 2").find("0x00000003"), std::string::npos) << output;
}

TEST_F(BusCommands, TheInterfaceSectionsOfTheReport)
{
    sim::SimHarness sim(Sensors(), 0);
    SetLevel(sim, kQjt, 'H');
    sim.Sim().SetRegisters(kQjt, 4360, {1024, 0}); // the sensor current's fixed output
    for (std::uint8_t address : {kJkv, kQjt})
        ASSERT_EQ(RunOn(sim, {"set", "--address", std::to_string(address), "--page", "6500", "--tag", "documentSensor", "--value", "record"}), 0)
            << output;
    const auto folder = root.Path() / "drive_c" / "Talvoren" / "DocuSensor";
    std::string jkv, qjt;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string report = zeltest::ReadFile(entry.path());
        (report.find("JKVAM") != std::string::npos ? jkv : qjt) = report;
    }
    EXPECT_NE(jkv.find("Digital communication: Bus address\t2"), std::string::npos) << jkv;
    EXPECT_NE(jkv.find("Digital communication: Baud rate\t19200\tbit/s"), std::string::npos) << jkv;
    EXPECT_NE(jkv.find("Analog output 1: Output mode\tCharacteristic over two points"), std::string::npos) << jkv;
    EXPECT_EQ(jkv.find("Analog output 2:"), std::string::npos) << jkv; // the sensor has no second output
    EXPECT_NE(jkv.find("Digital output 1: Lower switching value\t5000\tuS/cm"), std::string::npos) << jkv;
    EXPECT_NE(jkv.find("Digital output 2: Output mode\tOff"), std::string::npos) << jkv;
    EXPECT_EQ(jkv.find("Interface settings:"), std::string::npos) << jkv; // level U

    EXPECT_NE(qjt.find("Analog output 1: Fixed sensor current output\t500\tnA"), std::string::npos) << qjt;
    EXPECT_NE(qjt.find("Analog output 1: Output value on an error\t1800\tnA"), std::string::npos) << qjt;
    EXPECT_NE(qjt.find("Interface settings: Available modes 1\t0x00000707"), std::string::npos) << qjt;
}

// The real path in this process, to see the layout the control gets.
class InterfacePageSession : public zeltest::PageSessionOnSim<19> {
protected:
    static std::vector<int> Ids(const std::wstring& layout)
    {
        std::vector<int> ids;
        const std::wregex id(L"controlId=\"(\\d+)\"");
        for (std::wsregex_iterator it(layout.begin(), layout.end(), id), end; it != end; ++it)
            ids.push_back(std::stoi((*it)[1].str()));
        return ids;
    }
};

TEST_F(InterfacePageSession, AnAppliedModeBringsTheLayoutOfTheNewMode)
{
    sim::SimHarness sim(Sensors(), kPort);
    SetLevel(sim, kZub, 'S');
    frame::FrameOptions options;
    options.projectFolder = platform::FromUtf8((root.Path() / "modes").string());
    frame::Frame frame(options);
    frame::BusLink link(frame, frame::PortChoice::Resolve(L"COM" + std::to_wstring(kPort)), 200);
    const std::wstring sensor = link.AddSensor(kZub);
    frame.ConnectDtm(sensor);
    {
        frame::PageSession pages(frame, sensor);
        pages.Show(1000);
        const frame::PageSession::Page shown = pages.Show(2300);
        EXPECT_EQ(Ids(shown.layout), (std::vector<int>{2301, 2302, 2303, 2304, 2305, 2306, 2314, 2320, 2321, 2330, 2331, 2332, 2333, 2334, 2335}));
        sim.Sim().ClearWriteLog();
        pages.SetValue(L"aoIFMode", L"4");
        const frame::PageSession::Page applied = pages.Action(10);
        EXPECT_EQ(Writes(sim), (Written{{4488, {4, 0}}}));
        EXPECT_EQ(Ids(applied.layout), (std::vector<int>{2301, 2302, 2303, 2304, 2305, 2306, 2307, 2311, 2312, 2313, 2320, 2321, 2330, 2331,
                                                         2332, 2333, 2334, 2335}));
        EXPECT_NE(applied.viewData.find(L"tag=\"aoIFMode\" value=\"4\""), std::wstring::npos) << platform::ToUtf8(applied.viewData);
    }
    frame.ReleaseAll();
}

} // namespace
