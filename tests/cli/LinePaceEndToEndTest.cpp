// Devices and lines at their own pace, end to end (fdtframe with the real
// DTMs against the simulator) at the default settings: the Bluetooth
// adapter has its own time to confirm a link and a second attempt for an
// answer lost on the way, and one that leaves its link commands unanswered
// costs a page the attempts of its connect and of the disconnect that
// leaves it as found, not every command's; a
// serial line at 1200 bit/s carries a page's answers, whose time on the
// wire comes on top of the read time-out; a page that fails there names
// the fault that happened on its last line.
#include "tests/cli/BusCommands.h"

#include "frame/LinkBounds.h"
#include "sim/Fault.h"

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

using zeltest::BusCommands;

using zeltest::LastLine;

class LinePace : public BusCommands {
protected:
    // A sensor at address 1, device 17 behind the Bluetooth adapter.
    static sim::SimulatorOptions BluetoothLink()
    {
        sim::SimulatorOptions options;
        options.adapter = sim::AdapterKind::Bluetooth;
        options.sensors = {{"YVK-M", 1}};
        return options;
    }
    // A project whose port runs at 1200 bit/s, the read time-out at its
    // default (300 ms), made on the simulator's sensor at address 1; the
    // COM name of its line in `name`.
    std::string SlowLineProject(std::string& name)
    {
        const std::string project = (root.Path() / "project").string();
        sim::SimHarness sound(sim::SimulatorOptions{}, 0);
        const std::string port = sound.Sim().Path();
        name = PortName(sound);
        EXPECT_EQ(Run({"scan", "--port", port, "--read-timeout", zeltest::kSimReadTimeout, "--project", project}), 0) << output;
        EXPECT_EQ(Run({"set", "--comm", "--page", "100", "--tag", "ComBaud", "--value", "1200", "--tag", "TimeOutRead", "--value", "300",
                       "--port", port, "--project", project}),
                  0)
            << output;
        return project;
    }
};

// An adapter that confirms a sensor's connection only after 2 s (each of
// its answers to the link commands held that long, as by a relay): the
// page shows at the defaults, the connection and its status within the
// time the adapter has.
TEST_F(LinePace, TheBluetoothAdapterHasItsOwnTimeToConfirmALink)
{
    sim::SimulatorOptions options = BluetoothLink();
    options.faults = {*sim::ParseFault("delay:2000,command=70")};
    sim::SimHarness sim(options, 0);
    EXPECT_EQ(RunApart({"show", "--link", "bluetooth", "--address", "17", "--page", "1010", "--port", sim.Sim().Path()}, 120000), 0)
        << output << errors;
    EXPECT_NE(output.find("O2 Value"), std::string::npos) << output;
    EXPECT_NE(output.find("status: Communication OK"), std::string::npos) << output;
    EXPECT_GE(sim.Sim().AdapterRequestsSeen(0x70), 2u);
}

// One answer of the adapter to a link command lost on the way, as a radio
// line loses some: where the connect's own answer is lost, the status
// asked right after confirms the link; where the status is lost, the
// second attempt asks again. The page shows at the defaults, and nothing
// is said as failed.
TEST_F(LinePace, AnAnswerOfTheAdapterLostOnTheWayIsAskedForAgain)
{
    for (const char* fault : {"no-answer,once,command=70,entry=16", "no-answer,once,command=70,entry=0"}) {
        SCOPED_TRACE(fault);
        sim::SimulatorOptions options = BluetoothLink();
        options.faults = {*sim::ParseFault(fault)};
        sim::SimHarness sim(options, 0);
        EXPECT_EQ(RunApart({"show", "--link", "bluetooth", "--address", "17", "--page", "1010", "--port", sim.Sim().Path()}, 120000), 0)
            << output << errors;
        EXPECT_NE(output.find("O2 Value"), std::string::npos) << output;
        EXPECT_NE(output.find("status: Communication OK"), std::string::npos) << output;
        EXPECT_EQ(errors.find("error:"), std::string::npos) << errors;
    }
}

// A scan disconnects every device it recognised behind the Bluetooth
// adapter: the answer to the first disconnect lost on the way, the status
// that follows could be that answer come late (an adapter's reply names its
// command and device, not which request it answers), so it is skipped and
// the disconnect and its status go again; the next device gets its
// disconnect and status as well. No link is left open.
TEST_F(LinePace, AScanDisconnectsEveryDeviceThoughAnAnswerIsLost)
{
    sim::SimulatorOptions options = BluetoothLink();
    options.sensors = {{"VQY-H", 17}, {"YVK-H", 18}};
    options.faults = {*sim::ParseFault("no-answer,once,command=70,entry=32")};
    sim::SimHarness sim(options, 0);
    EXPECT_EQ(RunApart({"scan", "--link", "bluetooth", "--port", sim.Sim().Path(), "--project", (root.Path() / "project").string()}, 120000), 0)
        << output << errors;
    for (const char* kept : {"  address 17  \"O2 ", "  address 18  \"O2 "})
        EXPECT_NE(output.find(kept), std::string::npos) << output;
    EXPECT_EQ(sim.Sim().AdapterRequestsSeen(0x70), 6u) << errors;
    EXPECT_TRUE(sim.Sim().BluetoothLinksOpen().empty()) << errors;
}

// The answers of the adapter to the first attempt of the disconnect that
// ends the command both lost on the way (the disconnect's own and its
// status), as a radio line loses some: the second attempt confirms it. The
// frame waits for the sensor's DTM to let go of its communication as long as
// its link may take for that, not a fixed time shorter than the attempts:
// the work is done, and so is the command.
TEST_F(LinePace, TheFrameWaitsOutTheAttemptsOfTheDisconnectThatEndsTheCommand)
{
    const std::string password = (root.Path() / "password.txt").string();
    zeltest::WriteFile(password, "0\n");
    const struct {
        std::vector<std::string> command;
        const char* says;
    } rows[] = {
        {{"show", "--page", "1010"}, "status: Communication OK"},
        {{"set", "--page", "1020", "--login", "S", "--password-file", password, "--tag", "param9Value", "--value", "5"},
         "\"param9Value\" is now \"5\""},
    };
    // The bound of the wait at the link's settings: the default read
    // time-out, given.
    const DWORD bound = frame::LinkBounds(300, 0, true).Request();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command[0]);
        sim::SimulatorOptions options = BluetoothLink();
        // The status of the connect goes out sound.
        options.faults = {*sim::ParseFault("no-answer,once,command=70,entry=32"), *sim::ParseFault("no-answer,once,after=1,command=70,entry=0")};
        sim::SimHarness sim(options, 0);
        std::vector<std::string> command = row.command;
        command.insert(command.end(), {"--link", "bluetooth", "--address", "17", "--read-timeout", "300", "--port", sim.Sim().Path()});
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(RunApart(command, static_cast<int>(bound) + 60000), 0) << output << errors;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(bound)) << errors;
        EXPECT_NE(output.find(row.says), std::string::npos) << output;
        EXPECT_EQ(errors.find("did not announce"), std::string::npos) << errors;
        // The connect and its status; the disconnect and its status, twice.
        EXPECT_EQ(sim.Sim().AdapterRequestsSeen(0x70), 6u) << errors;
    }
}

// A row of the silent adapter's table: the devices behind it, and how
// they answer.
struct SilentRow {
    const char* what;
    std::vector<sim::SensorSpec> devices;
    const char* fault;
};

void PrintTo(const SilentRow& row, std::ostream* out) { *out << row.what; }

const std::vector<SilentRow>& SilentRows()
{
    static const std::vector<SilentRow> rows = {
        {"a sensor", {{"YVK-M", 1}}, ""},
        {"three adapters", {{"YVK-M", 1}, {"QJT-M", 2}, {"YVK-M", 3}}, "no-answer,command=01"},
    };
    return rows;
}

class SilentAdapter : public LinePace, public ::testing::WithParamInterface<SilentRow> {};

// The adapter's answers to the Bluetooth link commands are all lost (it
// does what it is told, but says nothing): page 400 stops at the first
// command whose two attempts went unanswered, says so, and asks the
// adapter only the disconnect that leaves it as it was found (the adapter
// may have connected), as a scan does; nothing more (each exchange would
// cost the adapter's whole time again, and its late answer as long before
// the next): for the device it selected, and for the first of three
// devices that answer that they are no sensor (they leave the
// identification request unanswered), which it would describe by their
// entries. The page ends well within the four minutes it took when every
// command was sent, two commands' attempts with their late answers waited
// out being about two minutes. Each row is a test of its own.
TEST_P(SilentAdapter, AnAdapterThatLeavesItsLinkUnansweredCostsThePageTwoCommandsAndIsLeftAsFound)
{
    WriteOperatorLevelFile();
    const std::string password = (root.Path() / "password.txt").string();
    zeltest::WriteFile(password, "91746035\n");
    for (const auto& row : {GetParam()}) {
        SCOPED_TRACE(row.what);
        sim::SimulatorOptions options = BluetoothLink();
        options.sensors = row.devices;
        options.faults = {*sim::ParseFault("no-answer,command=70")};
        if (*row.fault)
            options.faults.push_back(*sim::ParseFault(row.fault));
        sim::SimHarness sim(options, 0);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(RunApart({"show", "--comm", "--page", "400", "--link", "bluetooth", "--login", "H", "--password-file", password,
                            "--answer", "Operator level H=buttonYes", "--port", sim.Sim().Path()},
                           300000),
                  1)
            << output << errors;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(200)) << errors;
        const std::string last = LastLine(errors);
        EXPECT_NE(last.find("The adapter did not confirm the Bluetooth connection (no answer from the adapter within 7.5 s, asked twice)"),
                  std::string::npos)
            << errors;
        // The connect and its status, twice; the disconnect and its
        // status, twice.
        EXPECT_EQ(sim.Sim().AdapterRequestsSeen(0x70), 8u) << errors;
        EXPECT_TRUE(sim.Sim().BluetoothLinksOpen().empty()) << errors;
    }
}

INSTANTIATE_TEST_SUITE_P(LinePace, SilentAdapter, ::testing::ValuesIn(SilentRows()), [](const ::testing::TestParamInfo<SilentRow>& info) {
    return std::string(info.param.what).replace(std::string(info.param.what).find(' '), 1, "_");
});

// A register read through a project's Bluetooth link whose adapter leaves
// the connect unanswered (its answers lost: it may have connected): the
// connection sends the disconnect that leaves the adapter as it was found,
// the frame waits out the attempts of both, and the last line names the
// adapter's silence at the connect, not a wait that ran out.
TEST_F(LinePace, ARegisterReadWaitsOutTheAttemptsOfItsConnection)
{
    const std::string project = (root.Path() / "project").string();
    std::string port;
    {
        sim::SimHarness sound(BluetoothLink(), 0);
        ASSERT_EQ(Run({"scan", "--link", "bluetooth", "--port", sound.Sim().Path(), "--project", project}), 0) << output;
        port = PortName(sound);
    }
    sim::SimulatorOptions options = BluetoothLink();
    options.faults = {*sim::ParseFault("no-answer,command=70")};
    sim::SimHarness sim(options, 0);
    const AsPort same(port, sim);
    EXPECT_EQ(RunApart({"read", "--address", "17", "--register", "1032", "--count", "2", "--port", sim.Sim().Path(), "--project", project},
                       300000),
              1)
        << output << errors;
    EXPECT_NE(LastLine(errors).find("failed: The adapter did not confirm the Bluetooth connection (no answer from the adapter within 7.5 s, "
                                    "asked twice) (E34)"),
              std::string::npos)
        << errors;
    EXPECT_EQ(sim.Sim().AdapterRequestsSeen(0x70), 8u) << errors;
    EXPECT_TRUE(sim.Sim().BluetoothLinksOpen().empty()) << errors;
}

// A sensor on a line at 1200 bit/s, the read time-out at its default
// (300 ms): the answer of a block of 40 registers takes 780 ms on the
// wire, after the sensor began it in time. The page shows whole. Where the
// identification fails (its part number answered once with an exception)
// and the sensor then answers again, the last line names that fault: not
// the status of a later read that passed, and no other sensor.
TEST_F(LinePace, ASlowLineAtTheDefaultTimeOutShowsAPageWholeAndNamesAFaultThatHappened)
{
    std::string name;
    const std::string project = SlowLineProject(name);
    ASSERT_FALSE(HasFailure());
    const struct {
        const char* fault;
        int code;
    } rows[] = {
        {"", 0},
        {"exception:4,once,register=1360", 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fault);
        sim::SimulatorOptions options;
        options.lineTiming = true;
        if (*row.fault)
            options.faults = {*sim::ParseFault(row.fault)};
        sim::SimHarness sim(options, 0);
        const AsPort same(name, sim);
        EXPECT_EQ(RunApart({"show", "--address", "1", "--page", "3700", "--port", sim.Sim().Path(), "--project", project}, 240000), row.code)
            << output << errors;
        EXPECT_EQ(errors.find("A different sensor answers"), std::string::npos) << errors;
        if (row.code == 0) {
            EXPECT_NE(output.find("Quality index"), std::string::npos) << output;
            EXPECT_NE(output.find("status: Communication OK"), std::string::npos) << output;
            EXPECT_EQ(errors.find("fdtframe: "), std::string::npos) << errors;
        } else {
            const std::string last = LastLine(errors);
            EXPECT_EQ(last.rfind("fdtframe: ", 0), 0u) << errors;
            EXPECT_NE(last.find("(E24)"), std::string::npos) << errors;
            EXPECT_EQ(last.find("Communication OK"), std::string::npos) << errors;
        }
    }
}

// A request longer on the wire than the time it gives the sensor: 60 and
// 120 registers written at 1200 bit/s (1.2 s and 2.3 s on the wire, the
// write's time-out 1.2 s) on a pseudo-terminal, whose write returns before
// the line carried the bytes. The sensor's time to answer counts from the
// request's end: each goes out once, is said done, and the sensor holds
// the values.
TEST_F(LinePace, ALongRequestOnASlowLineGoesOnceAndIsSaidDone)
{
    std::string name;
    const std::string project = SlowLineProject(name);
    ASSERT_FALSE(HasFailure());
    for (std::uint16_t count : {60, 120}) {
        SCOPED_TRACE(count);
        sim::SimulatorOptions options;
        options.lineTiming = true;
        sim::SimHarness sim(options, 0);
        const AsPort same(name, sim);
        std::vector<std::string> arguments = {"write", "--address", "1", "--register", "1600", "--values"};
        std::vector<std::uint16_t> values;
        for (std::uint16_t i = 0; i < count; ++i) {
            values.push_back(static_cast<std::uint16_t>(0x4100 + i));
            arguments.push_back(std::to_string(values.back()));
        }
        arguments.insert(arguments.end(), {"--port", sim.Sim().Path(), "--project", project});
        EXPECT_EQ(RunApart(arguments, 240000), 0) << output << errors;
        EXPECT_NE((output + errors).find("wrote " + std::to_string(count) + " registers from 1600 at address 1 on COM"), std::string::npos)
            << output << errors;
        EXPECT_EQ(sim.Sim().WriteLog().size(), 1u) << errors;
        EXPECT_EQ(sim.Sim().Registers(1, 1600, count), values);
    }
}

} // namespace

namespace {

// A write waits its attempts as long as the write time-out (4 s, the read
// time-out 100 ms): the frame waits for it as long as those let the work
// take, and the write fails naming what happened (no answer at an address
// where no sensor is), not a wait of the frame that ran out.
TEST_F(LinePace, TheFrameWaitsForAWriteAsLongAsItsWriteTimeOutLetsIt)
{
    sim::SimulatorOptions options;
    options.lineTiming = true;
    sim::SimHarness sim(options, 0);
    const std::string project = (root.Path() / "project").string();
    ASSERT_EQ(Run({"create", "--progid", "ZelCommDTM_Device.DTMCore.1", "--tag", PortName(sim), "--device-type", "Zel MB Serial Port", "--project",
                   project}),
              0)
        << output;
    ASSERT_EQ(Run({"set", "--comm", "--page", "100", "--tag", "TimeOutWrite", "--value", "4000", "--port", sim.Sim().Path(), "--project", project}),
              0)
        << output;
    EXPECT_EQ(Run({"write", "--address", "9", "--register", "1280", "--values", "0x1234", "--port", sim.Sim().Path(), "--project", project,
                   "--read-timeout", "100"},
                  120000),
              1)
        << output;
    EXPECT_NE(LastLine(output).find("no answer from the device (E13)"), std::string::npos) << output;
}

} // namespace
