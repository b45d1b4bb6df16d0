// fdtframe's bus commands end to end: the program itself, with the real
// DTMs registered in the test's root, against the simulator on a
// pseudo-terminal (in this process), the port given as the device path.
#include "sim/Fault.h"
#include "sim/SimHarness.h"

#include "platform/base/process.h"
#include "tests/support/frameprogram.h"
#include "tests/support/temproot.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

class BusCommands : public zeltest::TempRootTest {
protected:
    void SetUp() override
    {
        for (const char* server : {"ZelCommDTM_Device.so", "ZelModbusDTM_Sensor.so"})
            if (!std::filesystem::exists(Bin() + "/" + server))
                GTEST_SKIP() << server << " is not built";
        ASSERT_EQ(Run({"register"}), 0) << output;
        ASSERT_TRUE(Says("registered ZelCommDTM_Device.so")) << output;
        ASSERT_TRUE(Says("registered ZelModbusDTM_Sensor.so")) << output;
    }

    static std::string Bin()
    {
        const char* bin = std::getenv("ZELDTM_BIN");
        return bin ? bin : ".";
    }
    // The program's exit code; its standard output and error in `output`.
    int Run(std::vector<std::string> arguments, int timeoutMs = 30000)
    {
        arguments.insert(arguments.begin(), Bin() + "/fdtframe");
        output.clear();
        return platform::RunProcess(arguments, timeoutMs, &output);
    }
    // The same with standard output in `output` and standard error in
    // `errors`.
    int RunApart(std::vector<std::string> arguments, int timeoutMs = 30000, const std::string& program = "fdtframe")
    {
        arguments.insert(arguments.begin(), Bin() + "/" + program);
        output.clear();
        errors.clear();
        return platform::RunProcess(arguments, timeoutMs, &output, &errors);
    }
    // A command on the simulator's port; the link's read time-out is short,
    // as the simulator answers at once.
    static std::vector<std::string> On(sim::SimHarness& sim, std::vector<std::string> arguments)
    {
        arguments.insert(arguments.end(), {"--port", sim.Sim().Path(), "--read-timeout", "50"});
        return arguments;
    }
    int RunOn(sim::SimHarness& sim, std::vector<std::string> arguments) { return Run(On(sim, std::move(arguments))); }
    bool Says(const std::string& text) const { return output.find(text) != std::string::npos; }
    // Starts fdtframe, sends it the signal once it printed a line with
    // `cue`, and expects it to end with 128 + the signal, saying so.
    void StopWith(int signal, std::vector<std::string> arguments, const std::string& cue)
    {
        arguments.insert(arguments.begin(), Bin() + "/fdtframe");
        platform::ChildProcess program;
        ASSERT_TRUE(program.Start(arguments, true));
        std::string line;
        bool cued = false;
        while (!cued && program.ReadLine(line, 30000))
            cued = line.find(cue) != std::string::npos;
        ASSERT_TRUE(cued) << cue;
        ASSERT_TRUE(program.Signal(signal));
        std::string rest;
        while (program.ReadLine(line, 60000))
            rest += line + "\n";
        EXPECT_EQ(program.Wait(60000), 128 + signal) << rest;
        EXPECT_NE(rest.find(signal == SIGINT ? "fdtframe: stopped by SIGINT" : "fdtframe: stopped by SIGTERM"), std::string::npos) << rest;
    }
    std::string Line(const std::string& text) const { return zeltest::LineWith(output, text); }
    // The one line of a failure.
    std::string Failure() const { return zeltest::FailureIn(output); }

    std::string output;
    std::string errors;
};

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

    // A scan that gets no valid answer (every reply garbled) fails and
    // leaves the project as it was.
    sim::Fault garbled;
    garbled.kind = sim::FaultKind::WrongCrc;
    sim.Sim().InjectFault(garbled);
    EXPECT_NE(RunOn(sim, {"scan", "--project", project}), 0) << output;
    EXPECT_NE(Failure().find("the bus scan found no sensor"), std::string::npos) << output;
    EXPECT_FALSE(Says("saved the project")) << output;
    ASSERT_EQ(Run({"open", "--project", project}), 0) << output;
    EXPECT_TRUE(Says(": 3 DTMs\n")) << output;
}

TEST_F(BusCommands, AfterAScanTheOtherCommandsUseTheProjectsDtmOfThePort)
{
    sim::SimHarness sim(TwoSensors(), 0);
    const std::string project = (root.Path() / "project").string();
    ASSERT_EQ(RunOn(sim, {"scan", "--project", project}), 0) << output;
    ASSERT_EQ(RunOn(sim, {"read", "--project", project, "--address", "7", "--register", "2048", "--count", "1"}), 0) << output;
    EXPECT_TRUE(Says("  2048      0x")) << output;
    ASSERT_EQ(RunOn(sim, {"write", "--project", project, "--address", "1", "--register", "1600", "--values", "0xBEEF"}), 0) << output;
    EXPECT_EQ(sim.Sim().WriteLog().size(), 1u);
    ASSERT_EQ(RunOn(sim, {"show", "--project", project, "--address", "1", "--page", "1010"}), 0) << output;
    EXPECT_TRUE(Says("page 1010 of ")) << output;
    // The project is as the scan left it.
    ASSERT_EQ(Run({"open", "--project", project}), 0) << output;
    EXPECT_TRUE(Says(": 3 DTMs\n")) << output;
}

TEST_F(BusCommands, ADataSetOfANewerVersionIsRefusedWithItsCause)
{
    sim::SimHarness sim(TwoSensors(), 0);
    const std::filesystem::path project = root.Path() / "project";
    ASSERT_EQ(RunOn(sim, {"scan", "--project", project.string()}), 0) << output;
    // Every data set opens with the signature (counted UTF-16) and its
    // version; make each one say 99.
    const std::string signature = "786733B6-1A38-4008-8279-35199C31106C";
    std::string wide;
    for (char c : signature)
        wide += std::string{c, '\0'};
    int patched = 0;
    for (const auto& entry : std::filesystem::directory_iterator(project)) {
        if (entry.path().filename() == "project.xml")
            continue;
        std::string bytes = zeltest::ReadFile(entry.path());
        const auto at = bytes.find(wide);
        ASSERT_NE(at, std::string::npos) << entry.path();
        bytes.replace(at + wide.size(), 4, std::string{99, 0, 0, 0});
        zeltest::WriteFile(entry.path(), bytes);
        ++patched;
    }
    ASSERT_EQ(patched, 3);
    EXPECT_NE(Run({"open", "--project", project.string()}), 0) << output;
    EXPECT_NE(Failure().find("has version 99, newer than the version 4"), std::string::npos) << output;
}

TEST_F(BusCommands, ScanOfAPortThatIsNoSerialLineFails)
{
    // /dev/null opens but is no serial line; a regular file neither.
    const std::string project = (root.Path() / "project").string();
    const std::string file = (root.Path() / "not-a-port").string();
    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("noise", f);
    std::fclose(f);
    for (const std::string port : {std::string("/dev/null"), file}) {
        EXPECT_NE(Run({"scan", "--project", project, "--port", port, "--read-timeout", "50"}), 0) << output;
        EXPECT_NE(Failure().find("the bus scan found no sensor"), std::string::npos) << output;
        EXPECT_FALSE(Says("saved the project")) << output;
    }
}

TEST_F(BusCommands, AScanStoppedByASignalLeavesTheProjectAsItWas)
{
    sim::SimHarness sim(TwoSensors(), 0);
    const std::string project = (root.Path() / "project").string();
    ASSERT_EQ(RunOn(sim, {"scan", "--project", project}), 0) << output;
    for (int signal : {SIGINT, SIGTERM}) {
        // Into the scan, which waits out the read time-out at every silent
        // address.
        StopWith(signal, On(sim, {"scan", "--project", project}), "scanning the bus");
        // The DTMs it had.
        ASSERT_EQ(Run({"open", "--project", project}), 0) << output;
        EXPECT_TRUE(Says(": 3 DTMs\n")) << output;
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 4) << output;
    }
}

TEST_F(BusCommands, AReadStoppedByASignalEndsAtOnceAndSaysSo)
{
    // The sensor answers late, so the read is waiting for it.
    sim::SimulatorOptions options = TwoSensors();
    options.faults.push_back(*sim::ParseFault("delay:20000@7"));
    sim::SimHarness sim(options, 0);
    StopWith(SIGTERM,
             {"read", "--port", sim.Sim().Path(), "--read-timeout", "30000", "--address", "7", "--register", "2048", "--count", "1"},
             " is online");
}

TEST_F(BusCommands, ReadAndWriteReachTheSensorsRegisters)
{
    sim::SimHarness sim(TwoSensors(), 0);
    // The measured-value block of the fixture: channel mask, then the first
    // channel's name.
    const auto registers = sim.Sim().Registers(7, 2048, 2);
    // Standard output holds the values and nothing else.
    ASSERT_EQ(RunApart(On(sim, {"read", "--address", "7", "--register", "2048", "--count", "2"})), 0) << output << errors;
    char expected[64];
    std::snprintf(expected, sizeof expected, "  2048      0x%04X  %u\n  2049      0x%04X  %u\n", registers[0], registers[0], registers[1],
                  registers[1]);
    EXPECT_EQ(output, expected) << errors;
    EXPECT_NE(errors.find("read 2 registers from 2048 at address 7 on COM"), std::string::npos) << errors;
    // -q: nothing on standard error.
    ASSERT_EQ(RunApart(On(sim, {"read", "-q", "--address", "7", "--register", "2048", "--count", "2"})), 0) << errors;
    EXPECT_EQ(output, expected);
    EXPECT_EQ(errors, "");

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

TEST_F(BusCommands, TheFrameTraceShowsEveryFrameButNoLogin)
{
    sim::SimHarness sim(TwoSensors(), 0);
    ASSERT_EQ(RunApart(On(sim, {"read", "--trace-frames", "--address", "7", "--register", "2048", "--count", "1"})), 0) << errors;
    // Request and reply of the read (register 2048 at protocol address
    // 0x07FF), with the time and the port; standard output keeps the values.
    const auto value = sim.Sim().Registers(7, 2048, 1)[0];
    char reply[64];
    std::snprintf(reply, sizeof reply, " modbus < 07 03 02 %02X %02X ", value >> 8, value & 0xFF);
    EXPECT_NE(errors.find(" modbus > 07 03 07 FF 00 01 "), std::string::npos) << errors;
    EXPECT_NE(errors.find(reply), std::string::npos) << errors;
    EXPECT_EQ(errors.find("frame "), errors.find("\nframe ") + 1) << errors; // a line of its own
    EXPECT_EQ(output.find("frame"), std::string::npos) << output;
    // -vv traces too; the login's values do not show.
    ASSERT_EQ(RunApart(On(sim, {"write", "-vv", "--address", "1", "--register", "4288", "--values", "0x30", "0", "0x1234", "0x5678"})), 0)
        << errors;
    EXPECT_NE(errors.find(" modbus > 01 10 10 BF 00 04 08 ** ** ** ** ** ** ** ** "), std::string::npos) << errors;
    EXPECT_EQ(errors.find("12 34"), std::string::npos) << errors;
    // Without either, no trace.
    ASSERT_EQ(RunApart(On(sim, {"read", "-v", "--address", "7", "--register", "2048", "--count", "1"})), 0) << errors;
    EXPECT_EQ(errors.find(" modbus "), std::string::npos) << errors;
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

TEST_F(BusCommands, ExitCodesTellUsageErrorsFromFailedWork)
{
    sim::SimHarness sim(TwoSensors(), 0);
    const std::string empty = (root.Path() / "no-project").string();
    std::filesystem::create_directories(empty);
    struct Case {
        std::vector<std::string> arguments;
        int code;
        std::string firstLine; // the start of standard error's first line
    };
    const Case cases[] = {
        {{"--help"}, 0, ""},
        {{"help", "scan"}, 0, ""},
        {{"read", "--help"}, 0, ""},
        {{"--version"}, 0, ""},
        {{}, 2, "fdtframe: no command given"},
        {{"--bogus"}, 2, "fdtframe: no command given before \"--bogus\""},
        {{"frobnicate"}, 2, "fdtframe: unknown command \"frobnicate\""},
        {{"read", "--count", "0", "--address=1"}, 2, "fdtframe: read needs --port"},
        {{"write", "--port", "COM9"}, 2, "fdtframe: write needs --address"},
        // Mistyped folders are no empty projects.
        {{"open", "--project", empty}, 1, "fdtframe: there is no project in " + empty},
        {{"remove", "--tag", "X", "--project", empty + "/typo"}, 1, "fdtframe: there is no project in " + empty + "/typo"},
        // -q keeps the chatter back, never the failure.
        {{"read", "-q", "--port", "/dev/no-such-port", "--address", "1", "--register", "1", "--count", "1"}, 1,
         "fdtframe: there is no device \"/dev/no-such-port\""},
        {On(sim, {"read", "-q", "--address", "9", "--register", "2048", "--count", "2"}), 1,
         "fdtframe: ReadHoldingRegistersReq at bus address 9: communication error"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.arguments)
            line += " " + a;
        EXPECT_EQ(RunApart(c.arguments), c.code) << line << "\n" << errors;
        EXPECT_EQ(errors.substr(0, errors.find('\n')).rfind(c.firstLine, 0), 0u) << line << "\n" << errors;
        if (c.code == 0)
            EXPECT_NE(output, "") << line;
        if (c.code == 2)
            EXPECT_NE(errors.find("\nTry 'fdtframe --help'"), std::string::npos) << line << "\n" << errors;
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(empty) / "project.xml"));

    // The simulator in the same style.
    EXPECT_EQ(RunApart({"--help"}, 10000, "zelsim"), 0);
    EXPECT_EQ(output.rfind("usage: zelsim [options]\n", 0), 0u) << output;
    EXPECT_EQ(RunApart({"--address", "0", "--bogus"}, 10000, "zelsim"), 2);
    EXPECT_EQ(errors, "zelsim: option --address: bad address 0 (1-247)\nzelsim: unknown option \"--bogus\"\n"
                      "Try 'zelsim --help' for more information.\n");
}

// The operator login page through fdtframe and zelsim: the level comes from
// what the sensor grants; the password, filled in from the operator-level
// file, shows in no output and no log.
TEST_F(BusCommands, LoginTakesTheLevelTheSensorGrants)
{
    sim::SimulatorOptions options = TwoSensors();
    options.passwords.byMask[sim::kMaskS] = 80417263;
    options.passwords.byMask[sim::kMaskD] = 80417264;
    sim::SimHarness sim(options, 0);
    std::filesystem::create_directories(root.Path() / "drive_c" / "Talvoren");
    zeltest::WriteFile(root.Path() / "drive_c" / "Talvoren" / "talvoren.xml",
                       "<Levels><OperatorLevel operatorLevel='S'><Password password='80417263'/></OperatorLevel>"
                       "<OperatorLevel operatorLevel='D'><Password password='11111111'/></OperatorLevel></Levels>");
    std::string everything;
    const auto set = [&](const char* page, const char* tag, const char* value, const char* answer = nullptr) {
        std::vector<std::string> arguments{"set", "--address", "1", "--page", page, "--tag", tag, "--value", value};
        if (answer)
            arguments.insert(arguments.end(), {"--answer", answer});
        const int code = RunOn(sim, arguments);
        everything += output;
        return code;
    };

    ASSERT_EQ(set("6100", "syOpLev", "S"), 0) << output;
    EXPECT_TRUE(Says("\"syOpLev\" is now \"S\"")) << output;
    EXPECT_EQ(sim.Sim().Registers(1, 4288, 4), (std::vector<std::uint16_t>{0x0030, 0, 0, 0}));

    // A wrong password in the file: the sensor grants U, and so does the page.
    ASSERT_EQ(set("6100", "syOpLev", "D", "buttonYes"), 0) << output;
    EXPECT_TRUE(Says("\"syOpLev\" is now \"U\"")) << output;
    EXPECT_EQ(sim.Sim().Registers(1, 4288, 2), (std::vector<std::uint16_t>{0x0003, 0}));

    // A password typed on the command line is never printed either.
    ASSERT_EQ(set("6100", "syOpPas", "80417263"), 0) << output;
    EXPECT_TRUE(Says("\"syOpPas\" is now \"\"")) << output;

    EXPECT_EQ(everything.find("80417263"), std::string::npos) << everything;
    EXPECT_EQ(everything.find("11111111"), std::string::npos) << everything;
    for (const auto& entry : std::filesystem::directory_iterator(Bin()))
        if (entry.path().filename() == "log.txt" || entry.path().extension() == ".log") {
            const std::string log = zeltest::ReadFile(entry.path());
            EXPECT_EQ(log.find("80417263"), std::string::npos) << entry.path();
            EXPECT_EQ(log.find("11111111"), std::string::npos) << entry.path();
        }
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
