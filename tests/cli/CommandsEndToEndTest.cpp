// fdtframe's bus commands end to end: the program itself, with the real
// DTMs registered in the test's root, against the simulator on a
// pseudo-terminal (in this process), the port given as the device path.
#include "tests/cli/BusCommands.h"

#include "sim/Fault.h"

#include "platform/base/fileaccess.h"
#include "platform/base/text.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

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
    EXPECT_TRUE(Says("a new project in " + project)) << output;
    EXPECT_TRUE(Says("  address 1  ")) << output;
    EXPECT_TRUE(Says("  address 7  ")) << output;
    EXPECT_TRUE(Says("Scanning ...")) << output; // progress
    // Again, on the DTMs the project holds now: the scan finds the same
    // sensors and keeps their DTMs.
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

TEST_F(BusCommands, ADataSetOfANewerVersionIsReadLikeOursAndStaysLoadable)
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
        if (entry.path().extension() != ".dataset")
            continue;
        std::string bytes = zeltest::ReadFile(entry.path());
        const auto at = bytes.find(wide);
        ASSERT_NE(at, std::string::npos) << entry.path();
        bytes.replace(at + wide.size(), 4, std::string{99, 0, 0, 0});
        zeltest::WriteFile(entry.path(), bytes);
        ++patched;
    }
    ASSERT_EQ(patched, 3);
    ASSERT_EQ(Run({"open", "--project", project.string()}), 0) << output;
    EXPECT_TRUE(Says(": 3 DTMs\n")) << output;
    EXPECT_TRUE(Says("ZelModbusDTM_Sensor.DTMCore.1  on COM")) << output;
}

// register names the version of each server it registered, and list the
// version of each class's server.
TEST_F(BusCommands, RegisterAndListNameEachServersVersion)
{
    ASSERT_EQ(Run({"register"}), 0) << output;
    for (const char* server : {"ZelModbusDTM_Sensor", "ZelCommDTM_Device", "ZelModbusDTM_Interface", "ZelCommDTM_Interface",
                               "ZelModbusDTM_GUI", "ZelCommDTM_GUI"})
        EXPECT_TRUE(Says(std::string("registered ") + server + ".so (version 1.6.1.0)\n")) << output;
    ASSERT_EQ(Run({"list"}), 0) << output;
    EXPECT_TRUE(std::regex_search(output, std::regex(R"((^|\n)ProgID +CLSID +Version +Server\n)"))) << output;
    for (const char* progId : {"ZelModbusDTM_Sensor.DTMCore.1", "ZelCommDTM_Device.DTMCore.1", "ZelModbusDTM_GUI.ZELmodbusView.1"})
        EXPECT_TRUE(std::regex_search(output, std::regex(std::string("\n") + progId + R"( +\{[-0-9A-F]+\} +1\.6\.1\.0 +/\S+\.so\n)")))
            << progId << "\n"
            << output;
}

TEST_F(BusCommands, ScanOfAPortThatIsNoSerialLineFails)
{
    // /dev/null opens but is no serial line; a regular file and a folder
    // neither. A path given is refused for that before a DTM is made; a
    // COM port the environment maps there fails to open in the DTM. The
    // scan says so, as a read on the same port does.
    const std::string project = (root.Path() / "project").string();
    const std::string file = (root.Path() / "not-a-port").string();
    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("noise", f);
    std::fclose(f);
    const std::string folder = (root.Path() / "folder").string();
    std::filesystem::create_directories(folder);
    ASSERT_EQ(::setenv("ZELDTM_COM9", "/dev/null", 1), 0);
    struct Unset {
        ~Unset() { ::unsetenv("ZELDTM_COM9"); }
    } unset;
    const std::pair<std::string, std::string> ports[] = {
        {"/dev/null", "fdtframe: \"/dev/null\" is no serial device: it is a character device that is no terminal\n"},
        {file, "fdtframe: \"" + file + "\" is no serial device: it is a file\n"},
        {folder, "fdtframe: \"" + folder + "\" is no serial device: it is a folder\n"},
        // With the DTM's own message.
        {"COM9", "(/dev/null) cannot be opened: it is no serial line (Inappropriate ioctl for device); COM9 says \"The serial port cannot "
                 "be opened or its line settings cannot be read or set\"\n"},
    };
    const std::string picture = (root.Path() / "page.png").string();
    for (const auto& [port, why] : ports) {
        SCOPED_TRACE(port);
        EXPECT_NE(Run({"scan", "--project", project, "--port", port, "--read-timeout", "50"}), 0) << output;
        const std::string failure = Failure();
        EXPECT_NE(failure.find(why), std::string::npos) << output;
        EXPECT_EQ(std::count(failure.begin(), failure.end(), '\n'), 1) << output;
        EXPECT_FALSE(Says("saved the project")) << output;
        EXPECT_FALSE(Says("a new project")) << output; // none was made
        // Every command that meets the port says the same, in the same one
        // line under -q.
        const std::vector<std::string> commands[] = {
            {"scan", "--project", project},
            {"read", "--address", "1", "--register", "1", "--count", "1"},
            {"show", "--address", "1", "--page", "1010"},
            {"set", "--address", "1", "--page", "1010", "--tag", "channel1Unit", "--value", "2"},
            {"snapshot", "--address", "1", "--page", "1010", "--out", picture},
            {"show", "--comm"},
        };
        for (std::vector<std::string> command : commands) {
            SCOPED_TRACE(command.front());
            command.insert(command.end(), {"--port", port, "--read-timeout", "50"});
            EXPECT_EQ(RunApart(command), 1) << errors;
            EXPECT_EQ(zeltest::FailureIn(errors), failure) << errors;
            command.push_back("-q");
            EXPECT_EQ(RunApart(command), 1) << errors;
            EXPECT_EQ(errors, failure);
        }
    }
}

TEST_F(BusCommands, AScanStoppedByASignalLeavesTheProjectAsItWas)
{
    sim::SimHarness sim(TwoSensors(), 0);
    const std::string project = (root.Path() / "project").string();
    ASSERT_EQ(RunOn(sim, {"scan", "--project", project}), 0) << output;
    for (int signal : {SIGINT, SIGTERM}) {
        // Into the scan, which waits out the read time-out at every silent
        // address. It did not finish: the stop is its end, first under -q.
        StopWith(signal, On(sim, {"scan", "--project", project}), "scanning the bus");
        EXPECT_EQ(output.find("Scan finished"), std::string::npos) << output;
        const auto before = sim.Sim().RequestsSeen();
        StopWith(signal, On(sim, {"scan", "--project", project, "-q"}), "", [&] { return sim.Sim().RequestsSeen() > before + 3; });
        EXPECT_EQ(output.rfind(signal == SIGINT ? "fdtframe: stopped by SIGINT\n" : "fdtframe: stopped by SIGTERM\n", 0), 0u) << output;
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

// One project, one frame: while another holds the project folder, a scan
// waits a short while and fails in one line naming the holder, and the
// project stays as it was.
TEST_F(BusCommands, AScanIntoAProjectAnotherFrameHoldsFailsNamingIt)
{
    sim::SimHarness sim(TwoSensors(), 0);
    const std::filesystem::path project = root.Path() / "project";
    auto scan = [&] { return RunOn(sim, {"scan", "--project", project.string()}); };
    ASSERT_EQ(scan(), 0) << output;
    // The holder, as a frame leaves it in the lock file.
    HANDLE lock = CreateFileW(platform::FromUtf8((project / "project.lock").string()).c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(LockFileEx(lock, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, nullptr));
    const std::string holder = "fdtframe, process 4711, since 2031-01-02 03:04:05\n";
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(lock, holder.data(), static_cast<DWORD>(holder.size()), &written, nullptr));
    const auto before = zeltest::FolderContent(project);
    EXPECT_NE(scan(), 0) << output;
    const std::string failure = Failure();
    EXPECT_NE(failure.find("is in use by another frame (fdtframe, process 4711, since 2031-01-02 03:04:05)"), std::string::npos) << output;
    EXPECT_EQ(std::count(failure.begin(), failure.end(), '\n'), 1) << output;
    EXPECT_FALSE(Says("scanning the bus")) << output;
    CloseHandle(lock);
    EXPECT_EQ(zeltest::FolderContent(project), before);
    // Let go, the project is the next frame's.
    ASSERT_EQ(scan(), 0) << output;
}

// A signal ends the running transaction at once, whatever the read
// time-out: the frame takes its DTMs offline and ends long before the link
// would have given up its attempts (three of a minute each here).
TEST_F(BusCommands, ASignalEndsTheRunningTransactionAtOnce)
{
    sim::SimulatorOptions options = TwoSensors();
    options.faults.push_back(*sim::ParseFault("no-answer@7"));
    sim::SimHarness sim(options, 0);
    const std::string project = (root.Path() / "project").string();
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const auto before = sim.Sim().RequestsSeen();
        // Signalled once the read's request is on the line, unanswered.
        const long long ms = StopWith(signal,
                                      {"read", "--port", sim.Sim().Path(), "--project", project, "--read-timeout", "60000", "--address", "7",
                                       "--register", "2048", "--count", "1"},
                                      " is online", [&] { return sim.Sim().RequestsSeen() > before; });
        EXPECT_LT(ms, 30000) << "the read time-out was waited out";
        RecordProperty("exit_ms_after_signal_" + std::to_string(signal), std::to_string(ms));
    }
}

// A rescan keeps the project's sensors: one found again (the same sensor at
// its address) keeps its DTM and its data set, one whose answer is damaged
// or that does not answer is kept, said and marked in the result, which
// counts only the sensors that answered, and another sensor answering at
// its address gets a DTM of its own beside it.
TEST_F(BusCommands, ARescanKeepsTheProjectsSensors)
{
    struct Case {
        const char* name;
        const char* fault;    // at address 1, as zelsim --fault takes it
        bool renamed;         // another sensor (another measuring point) at address 1
        std::string said;     // of the DTM at address 1, after its tag
        std::string sensors;
    } cases[] = {
        {"the same sensors", nullptr, false, "", ": 2 sensors\n"},
        {"damaged", "crc@1", false, " at address 1 gave no valid answer (Reading registers failed: wrong checksum in the answer (E25)); kept with its settings\n",
         ": 1 sensor\n"},
        {"short", "short@1", false, " at address 1 gave no valid answer (", ": 1 sensor\n"},
        {"gone", "no-answer@1", false, " at address 1 did not answer; kept\n", ": 1 sensor\n"},
        {"another sensor", nullptr, true, " at address 1 is \"", ": 2 sensors\n"},
    };
    sim::SimHarness sim(TwoSensors(), 0);
    // One project scanned, a copy of it for each case.
    auto scan = [&](const std::filesystem::path& project) { return RunOn(sim, {"scan", "--project", project.string()}); };
    auto tagAt = [&](const std::string& address) {
        const std::string line = Line("  address " + address + "  ");
        return line.substr(2, line.find(' ', 2) - 2);
    };
    const std::filesystem::path scanned = root.Path() / "scanned";
    ASSERT_EQ(scan(scanned), 0) << output;
    ASSERT_TRUE(Says(": 2 sensors\n")) << output;
    const std::string tag = tagAt("1"), other = tagAt("7");
    const std::string dataSet = zeltest::ReadFile(scanned / (tag + ".dataset"));
    ASSERT_FALSE(dataSet.empty()) << output;
    const std::vector<std::uint16_t> measuringPoint = sim.Sim().Registers(1, 1600, 8);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path project = root.Path() / ("project" + std::to_string(++n));
        std::filesystem::copy(scanned, project);
        sim.Sim().ClearFaults();
        if (c.fault)
            sim.Sim().InjectFault(*sim::ParseFault(c.fault));
        sim.Sim().SetRegisters(1, 1600, c.renamed ? std::vector<std::uint16_t>(8, 0x5858) : measuringPoint);
        ASSERT_EQ(scan(project), 0) << output;
        EXPECT_TRUE(Says(c.sensors)) << output;
        // The same DTMs at their addresses, each with its data set.
        EXPECT_TRUE(Says("  " + tag + "  address 1  ")) << output;
        EXPECT_TRUE(Says("  " + other + "  address 7  ")) << output;
        EXPECT_EQ(Line("  " + tag + "  address 1  ").find("  (not found; kept)") != std::string::npos, !c.said.empty()) << output;
        EXPECT_EQ(zeltest::ReadFile(project / (tag + ".dataset")), dataSet);
        const std::string index = zeltest::ReadFile(project / "project.xml");
        EXPECT_NE(index.find("systemTag=\"" + tag + "\""), std::string::npos) << index;
        EXPECT_EQ(Says(": " + tag + " at address 1 "), !c.said.empty()) << output;
        if (!c.said.empty()) {
            EXPECT_TRUE(Says(": " + tag + c.said)) << output;
        }
        EXPECT_FALSE(Says(": " + other + " at address")) << output;
        EXPECT_EQ(output.substr(output.rfind('\n', output.size() - 2) + 1), "saved the project in " + project.string() + "\n") << output;
    }
}

// The network of a radio or Bluetooth adapter on the port scans into the
// project as a serial bus does: its sensors, by their device bytes, are
// then reached through the project's DTM of the port, and a rescan keeps
// their DTMs.
TEST_F(BusCommands, ScanOfTheRadioAndBluetoothLinksKeepsTheAdaptersSensors)
{
    const std::pair<sim::AdapterKind, const char*> links[] = {{sim::AdapterKind::Zigbee, "wireless"},
                                                              {sim::AdapterKind::Bluetooth, "bluetooth"}};
    for (const auto& [kind, link] : links) {
        SCOPED_TRACE(link);
        sim::SimulatorOptions options;
        options.adapter = kind;
        options.sensors = {{"YVK-M", 1}, {"QJT-M", 5}};
        sim::SimHarness sim(options, 0);
        const std::string project = (root.Path() / link).string();
        ASSERT_EQ(RunOn(sim, {"scan", "--link", link, "--project", project}), 0) << output;
        EXPECT_TRUE(Says(": 2 sensors\n")) << output;
        const std::string first = Line("  address 17  "), second = Line("  address 18  ");
        ASSERT_FALSE(first.empty() || second.empty()) << output;
        ASSERT_EQ(RunOn(sim, {"show", "--link", link, "--project", project, "--address", "18", "--page", "1010"}), 0) << output;
        EXPECT_TRUE(Says("page 1010 of ")) << output;
        EXPECT_TRUE(Says("(address 18 on COM")) << output;
        // Without the link the project's DTM of the port was made for, the
        // line names it.
        ASSERT_EQ(RunOn(sim, {"show", "--project", project, "--address", "18", "--page", "1010"}), 1) << output;
        EXPECT_NE(Failure().find("fdtframe: the project's " + PortName(sim) + " is a " + std::string(link) + " link (\""), std::string::npos) << output;
        EXPECT_NE(Failure().find("\"), not serial: --link " + std::string(link) + " works on it, as it was scanned\n"), std::string::npos) << output;
        ASSERT_EQ(RunOn(sim, {"scan", "--link", link, "--project", project}), 0) << output;
        EXPECT_EQ(Line("  address 17  "), first) << output;
        EXPECT_EQ(Line("  address 18  "), second) << output;
        ASSERT_EQ(Run({"open", "--project", project}), 0) << output;
        EXPECT_TRUE(Says(": 3 DTMs\n")) << output;
    }
}

// A command that names another kind of link than the one the project's DTM
// of the port was made for is refused, naming both, before anything of that
// DTM changes: a serial port's settings are not written from the radio
// link's page, and the project's files stay as they were.
TEST_F(BusCommands, AnotherLinkThanTheProjectsIsRefusedNamingBoth)
{
    sim::SimulatorOptions options;
    options.adapter = sim::AdapterKind::Zigbee;
    options.sensors = {{"YVK-M", 1}};
    sim::SimHarness sim(options, 0);
    const std::filesystem::path project = root.Path() / "serial";
    ASSERT_EQ(Run({"create", "--progid", "ZelCommDTM_Device.DTMCore.1", "--tag", "COM1", "--device-type", "Zel MB Serial Port", "--project",
                   project.string()}),
              0)
        << output;
    const auto files = [&] { return ProjectFiles(project); };
    const auto saved = files();
    const std::string picture = (root.Path() / "page.png").string();
    const std::vector<std::vector<std::string>> commands{
        {"set", "--comm", "--link", "wireless", "--page", "100", "--tag", "ComBaud", "--value", "9600"},
        {"show", "--comm", "--link", "wireless", "--page", "100"},
        {"show", "--link", "bluetooth", "--address", "1", "--page", "1010"},
        {"snapshot", "--link", "wireless", "--address", "1", "--page", "1010", "--out", picture},
        {"scan", "--link", "wireless"},
    };
    for (std::vector<std::string> arguments : commands) {
        SCOPED_TRACE(arguments[0] + " " + arguments[2]);
        const std::string named = arguments[arguments[1] == "--comm" ? 3 : 2];
        arguments.insert(arguments.end(), {"--project", project.string()});
        EXPECT_EQ(RunApart(On(sim, arguments)), 1) << output << errors;
        EXPECT_EQ(zeltest::FailureIn(errors),
                  "fdtframe: the project's COM1 is a serial link (\"Zel MB Serial Port\"), not " + named +
                      ": --link serial works on it, as it was scanned\n")
            << errors;
        EXPECT_EQ(files(), saved);
    }
    EXPECT_FALSE(std::filesystem::exists(picture));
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
    EXPECT_NE(failure.find("reading registers 2048 to 2049 at address 9 on COM"), std::string::npos) << output;
    EXPECT_NE(failure.find(" failed: no answer from the device (E13)"), std::string::npos) << output;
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
    // Nor does its CRC, which would give the password back.
    EXPECT_NE(errors.find(" modbus > 01 10 10 BF 00 04 08 ** ** ** ** ** ** ** ** ** **\n"), std::string::npos) << errors;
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
    EXPECT_NE(Line(" 87.3 ").find("%-sat"), std::string::npos) << output;

    // Nobody at the address: the no-sensor page, then the failure.
    EXPECT_NE(RunOn(sim, {"show", "--address", "5", "--page", "1010"}), 0);
    EXPECT_TRUE(Says("page 9000 of ")) << output;
    EXPECT_NE(Failure().find("no sensor answers at address 5 on COM"), std::string::npos) << output;

    // --tags: each field's tag, which set takes, in front of its label;
    // what the page does not let change now is marked, with the login that
    // opens it where one does, and a choice field's choices follow it.
    ASSERT_EQ(RunOn(sim, {"show", "--address", "1", "--page", "1020", "--tags"}), 0) << output;
    EXPECT_TRUE(std::regex_search(Line(" param9Value "),
                                  std::regex("^    param9Value +AVERAGING Value +5 +auto  \\(read-only; --login S opens it\\)$")))
        << output;
    EXPECT_TRUE(std::regex_search(output, std::regex("\n    param1Unit +AIRPRESS Unit .*\n {18}choices: 128 \\(mbar\\), 256 \\(hPa\\)\n")))
        << output;
    sim.Sim().SetRegisters(1, 4288, {0x0030, 0x0000}); // level S
    ASSERT_EQ(RunOn(sim, {"show", "--address", "1", "--page", "1020", "--tags"}), 0) << output;
    EXPECT_TRUE(std::regex_search(Line(" param9Value "), std::regex("^    param9Value +AVERAGING Value +5 +auto$"))) << output;
    EXPECT_TRUE(std::regex_search(Line(" param9Min "), std::regex("^    param9Min +AVERAGING Lower limit +0  \\(read-only\\)$"))) << output;
    EXPECT_TRUE(Says("\n  Parameter: AVERAGING\n")) << output; // captions as they were
    // The communication DTM's lists, its port list among them.
    ASSERT_EQ(RunOn(sim, {"show", "--comm", "--page", "100", "--tags"}), 0) << output;
    EXPECT_NE(Line("choices: 1200, ").find("choices: 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200"), std::string::npos) << output;
    EXPECT_NE(Line("choices: COM0").find("choices: COM0 (select ...), COM"), std::string::npos) << output;
    EXPECT_NE(Line("choices: 0 (None)").find("choices: 0 (None), 1 (Odd), 2 (Even)"), std::string::npos) << output;
}

TEST_F(BusCommands, SetAppliesAValueAndReadsItBack)
{
    sim::SimHarness sim(TwoSensors(), 0);
    // At operator level U the unit is not to be changed.
    EXPECT_NE(RunOn(sim, {"set", "--address", "1", "--page", "1010", "--tag", "channel1Unit", "--value", "8"}), 0);
    EXPECT_NE(Failure().find("did not take \"8\" for \"channel1Unit\": the field needs operator level S (--login S logs in first)"),
              std::string::npos)
        << output;
    EXPECT_TRUE(sim.Sim().WriteLog().empty());

    // From level S on it is.
    sim.Sim().SetRegisters(1, 4288, {0x0030, 0x0000});
    ASSERT_EQ(RunOn(sim, {"set", "--address", "1", "--page", "1010", "--tag", "channel1Unit", "--value", "33554432"}), 0) << output;
    EXPECT_TRUE(Says("\"channel1Unit\" is now \"%-vol\"")) << output;
    EXPECT_EQ(sim.Sim().Registers(1, 2090, 2), (std::vector<std::uint16_t>{0x0000, 0x0200}));

    // A choice by the text show prints, exactly or in another case: its
    // code is written, and show prints the text.
    for (const auto& [text, code] : {std::pair{"mg/l ppm", 0x0008}, std::pair{"%-SAT", 0x8000}}) {
        SCOPED_TRACE(text);
        sim.Sim().ClearWriteLog();
        ASSERT_EQ(RunOn(sim, {"set", "--address", "1", "--page", "1010", "--tag", "channel1Unit", "--value", text}), 0) << output;
        const auto log = sim.Sim().WriteLog();
        ASSERT_EQ(log.size(), 1u) << output;
        EXPECT_EQ(log[0].reg, 2090u);
        EXPECT_EQ(log[0].words, (std::vector<std::uint16_t>{static_cast<std::uint16_t>(code), 0x0000}));
    }
    ASSERT_EQ(RunOn(sim, {"show", "--address", "1", "--page", "1010"}), 0) << output;
    EXPECT_TRUE(std::regex_search(Line(" O2 Unit "), std::regex(" O2 Unit +%-sat$"))) << output;
    // One the field does not have writes nothing and lists its choices.
    sim.Sim().ClearWriteLog();
    EXPECT_EQ(RunOn(sim, {"set", "--address", "1", "--page", "1010", "--tag", "channel1Unit", "--value", "ppm"}), 1) << output;
    EXPECT_NE(Failure().find("did not take \"ppm\" for \"channel1Unit\" (O2 Unit): it takes 8 (mg/l ppm), 32768 (%-sat), 33554432 (%-vol)"), std::string::npos)
        << output;
    EXPECT_TRUE(sim.Sim().WriteLog().empty());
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

// A folder typed into a page for the system to write into, or kept so in
// the settings (as an earlier version kept one), is a drive path: one of
// blanks is the default, as an empty one is, and a name without a drive is
// below the drive's root, never in the folder the command runs in (nor
// beside the libraries the program loads). Run from scratch working
// folders: nothing is written into them, and the file lands in the folder
// the page shows, below the root.
TEST_F(BusCommands, AFolderTypedWithoutADriveIsBelowTheRootNeverTheWorkingFolders)
{
    namespace fs = std::filesystem;
    sim::SimHarness sim(TwoSensors(), 0);
    const fs::path drive = root.Path() / "drive_c";
    const fs::path here = root.Path() / "here", there = root.Path() / "there";
    fs::create_directories(here);
    fs::create_directories(there);
    const fs::path program = fs::absolute(Bin());
    const struct Page {
        const char* page;
        const char* tag;
        const char* fileType; // of its folder in the settings
        std::vector<std::string> record; // what writes a file there
        const char* file;                // its name's start
    } trace{"1030", "tracePath", "traceSensor", {"--tag", "traceState", "--value", "recordTrace"}, "Trace_"},
        report{"6500", "documentPath", "docuSensor", {"--tag", "documentSensor", "--value", "record"}, "Doc_"};
    const struct {
        const Page& page;
        const char* folder; // typed, or kept in the settings
        bool kept;
        const char* shown; // the folder the page shows
        fs::path written;  // where the file lands
    } cases[] = {
        {trace, "   ", false, "C:\\Talvoren\\TraceSensor", drive / "Talvoren" / "TraceSensor"},
        {trace, "traces", false, "C:\\traces", drive / "traces"},
        {report, "  ", false, "C:\\Talvoren\\DocuSensor", drive / "Talvoren" / "DocuSensor"},
        {report, "reports", false, "C:\\reports", drive / "reports"},
        {report, ".\\kept\\reports", true, "C:\\kept\\reports", drive / "kept" / "reports"},
        {trace, "  ", true, "C:\\Talvoren\\TraceSensor", drive / "Talvoren" / "TraceSensor"},
    };
    const fs::path settings = drive / "Talvoren" / "Settings" / "TalvorenSettings.xml";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.page.page) + " \"" + c.folder + "\"" + (c.kept ? " kept" : ""));
        const auto showsFolder = [&] {
            ASSERT_EQ(RunIn(there, On(sim, {"show", "--address", "1", "--page", c.page.page, "--tags"})), 0) << output;
            const std::string shown = Line(std::string(" ") + c.page.tag + " ");
            EXPECT_EQ(shown.substr(shown.size() - std::min(shown.size(), std::strlen(c.shown))), c.shown) << output;
        };
        std::vector<std::string> command = {"set", "--address", "1", "--page", c.page.page};
        if (c.kept) {
            // The settings file exists from the commands before.
            const std::string before = zeltest::ReadFile(settings);
            const std::regex entry(std::string("(fileType=\"") + c.page.fileType + "\">\\s*<FilePath filePath=\")[^\"]*\"");
            ASSERT_TRUE(std::regex_search(before, entry)) << before;
            zeltest::WriteFile(settings, std::regex_replace(before, entry, "$1" + std::string(c.folder) + "\""));
            // As it is kept, before anything sets it.
            showsFolder();
        } else {
            command.insert(command.end(), {"--tag", c.page.tag, "--value", c.folder});
        }
        command.insert(command.end(), c.page.record.begin(), c.page.record.end());
        ASSERT_EQ(RunIn(c.kept ? there : here, On(sim, command)), 0) << output;
        if (!c.kept) {
            EXPECT_TRUE(Says("\"" + std::string(c.page.tag) + "\" is now \"" + c.shown + "\"")) << output;
        }
        showsFolder();
        EXPECT_TRUE(zeltest::FolderContent(here).empty()) << "written into the working folder";
        EXPECT_TRUE(zeltest::FolderContent(there).empty()) << "written into the working folder";
        EXPECT_FALSE(fs::exists(program / c.folder)) << "written into the program's folder";
        std::vector<std::string> files;
        for (const auto& [name, content] : zeltest::FolderContent(c.written))
            if (name.rfind(c.page.file, 0) == 0)
                files.push_back(name);
        EXPECT_EQ(files.size(), 1u) << output;
        fs::remove_all(c.written);
    }
}

// A page behind a login in one run: the password from a file, printed
// nowhere; a wrong one ends the run before the page.
TEST_F(BusCommands, LoginFirstOpensThePagesOfTheLevel)
{
    sim::SimulatorOptions options = TwoSensors();
    options.passwords.byMask[sim::kMaskD] = 60718293;
    sim::SimHarness sim(options, 0);
    const auto file = root.Path() / "password.txt";
    zeltest::WriteFile(file, "60718293\n");
    // User text 13 opens at level D; the login page asks before it logs in
    // at that level.
    ASSERT_EQ(RunOn(sim, {"set", "--address", "1", "--page", "5300", "--tag", "userspaceInfo12", "--value", "Probe C", "--login", "D",
                          "--password-file", file.string(), "--answer", "buttonYes"}),
              0)
        << output;
    EXPECT_TRUE(Says("logged in at level D")) << output;
    EXPECT_TRUE(Says("\"userspaceInfo12\" is now \"Probe C\"")) << output;
    EXPECT_EQ(output.find("60718293"), std::string::npos) << output;

    // The sensor stands at level D now: a confirmation declined declines
    // the login all the same, and nothing is written.
    sim.Sim().ClearWriteLog();
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"show", "--address", "1", "--page", "5300"},
          std::vector<std::string>{"set", "--address", "1", "--page", "5300", "--tag", "userspaceInfo12", "--value", "Probe D"}}) {
        std::vector<std::string> arguments = command;
        arguments.insert(arguments.end(), {"--login", "D", "--password-file", file.string(), "--answer", "buttonNo"});
        EXPECT_EQ(RunOn(sim, arguments), 1) << output;
        EXPECT_EQ(Failure().rfind("fdtframe: login at level D declined: the DTM asked \"Operator login\" (", 0), 0u) << output;
        EXPECT_NE(Failure().find(") and --answer gave buttonNo (the level stays \"D\")"), std::string::npos) << output;
        EXPECT_FALSE(Says("logged in at level D")) << output;
    }
    EXPECT_TRUE(sim.Sim().WriteLog().empty());

    zeltest::WriteFile(file, "11111111\n");
    EXPECT_NE(RunOn(sim, {"show", "--address", "1", "--page", "5300", "--login", "D", "--password-file", file.string(), "--answer",
                          "buttonYes"}),
              0);
    EXPECT_NE(Failure().find("login at level D refused"), std::string::npos) << output;
    EXPECT_EQ(output.find("11111111"), std::string::npos) << output;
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
        {{"scan", "--port", "COM9", "--link", "radio"}, 2, "fdtframe: option --link: unknown link \"radio\" (serial, wireless or bluetooth)"},
        // Mistyped folders are no empty projects.
        {{"open", "--project", empty}, 1, "fdtframe: there is no project in " + empty},
        {{"remove", "--tag", "X", "--project", empty + "/typo"}, 1, "fdtframe: there is no project in " + empty + "/typo"},
        // -q keeps the chatter back, never the failure.
        {{"read", "-q", "--port", "/dev/no-such-port", "--address", "1", "--register", "1", "--count", "1"}, 1,
         "fdtframe: there is no device \"/dev/no-such-port\""},
        {On(sim, {"read", "-q", "--address", "9", "--register", "2048", "--count", "2"}), 1,
         "fdtframe: reading registers 2048 to 2049 at address 9 on COM"},
        // An empty name ends no command: it names nothing, and says so.
        {{"create", "--progid", "ZelCommDTM_Device.DTMCore.1", "--project", ""}, 2,
         "fdtframe: option --project: an empty name names no file or folder"},
        {{"open", "--project", ""}, 2, "fdtframe: option --project: an empty name names no file or folder"},
        {On(sim, {"scan", "--project", ""}), 2, "fdtframe: option --project: an empty name names no file or folder"},
        {On(sim, {"show", "--address", "1", "--project", ""}), 2, "fdtframe: option --project: an empty name names no file or folder"},
        {{"demo", "--project", ""}, 2, "fdtframe: option --project: an empty name names no file or folder"},
        {{"remove", "--tag", ""}, 2, "fdtframe: option --tag: an empty name names nothing"},
        {On(sim, {"set", "--address", "1", "--page", "6200", "--tag", "t", "--value-file", ""}), 2,
         "fdtframe: option --value-file: an empty name names no file or folder"},
        {On(sim, {"snapshot", "--address", "1", "--page", "1010", "--out", ""}), 2,
         "fdtframe: option --out: an empty name names no file or folder"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.arguments)
            line += " " + a;
        EXPECT_EQ(RunApart(c.arguments), c.code) << line << "\n" << errors;
        EXPECT_EQ(errors.substr(0, errors.find('\n')).rfind(c.firstLine, 0), 0u) << line << "\n" << errors;
        if (c.code == 0) {
            EXPECT_NE(output, "") << line;
        }
        if (c.code == 2) {
            EXPECT_NE(errors.find("\nTry 'fdtframe --help'"), std::string::npos) << line << "\n" << errors;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(empty) / "project.xml"));

    // Blanks alone are as empty: a usage error naming the option, before
    // anything is opened or written (no data set "_.dataset", no file " "
    // in the folder the command runs in, no login and no read of a page).
    const std::filesystem::path work = root.Path() / "work";
    std::filesystem::create_directories(work);
    const std::string plant = (work / "plant").string();
    const struct {
        std::vector<std::string> arguments;
        std::string line;
    } blanks[] = {
        {{"create", "--progid", "ZelCommDTM_Device.DTMCore.1", "--tag", " ", "--project", plant}, "option --tag: a name of blanks only names nothing"},
        {{"scan", "--port", " ", "--project", plant}, "option --port: a name of blanks only names nothing"},
        {On(sim, {"snapshot", "--address", "1", "--page", "1010", "--out", "p.png", "--dump", " "}),
         "option --dump: a name of blanks only names no file or folder"},
        {On(sim, {"set", "--address", "1", "--page", "1010", "--tag", "", "--value", "1", "--login", "S", "--password-file", "pw"}),
         "option --tag: an empty name names nothing"},
        {On(sim, {"set", "--address", "1", "--page", "1010", "--tag", "\t", "--value", "1"}), "option --tag: a name of blanks only names nothing"},
    };
    const std::uint64_t requests = sim.Sim().RequestsSeen();
    for (const auto& b : blanks) {
        SCOPED_TRACE(b.line);
        EXPECT_EQ(RunIn(work, b.arguments), 2) << output;
        EXPECT_EQ(output.rfind("fdtframe: " + b.line + "\n", 0), 0u) << output;
        EXPECT_TRUE(zeltest::FolderContent(work).empty());
    }
    EXPECT_EQ(sim.Sim().RequestsSeen(), requests);
    // A project folder that is a file is said, before the port is used.
    const std::string file = (work / "plant.txt").string();
    zeltest::WriteFile(file, "not a folder");
    for (const auto& arguments : {On(sim, {"show", "--address", "1", "--page", "1010", "--project", file}),
                                  std::vector<std::string>{"open", "--project", file}}) {
        SCOPED_TRACE(arguments.front());
        EXPECT_EQ(RunApart(arguments), 1) << output << errors;
        EXPECT_EQ(zeltest::LastLine(errors), "fdtframe: the project folder " + file + " is a file, not a folder") << errors;
    }
    EXPECT_EQ(sim.Sim().RequestsSeen(), requests);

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

    // A wrong password in the file: the sensor grants U, and so does the
    // page; the DTM's message makes the work a failure.
    EXPECT_EQ(set("6100", "syOpLev", "D", "buttonYes"), 1) << output;
    EXPECT_TRUE(Says("\"syOpLev\" is now \"U\"")) << output;
    EXPECT_NE(Failure().find("applying page 6100 of DTM1 "), std::string::npos) << output;
    EXPECT_NE(Failure().find("The sensor did not grant the level chosen."), std::string::npos) << output;
    EXPECT_EQ(sim.Sim().Registers(1, 4288, 2), (std::vector<std::uint16_t>{0x0003, 0}));

    // A password on the command line is refused, and not printed either.
    EXPECT_EQ(set("6100", "syOpPas", "80417263"), 2) << output;
    EXPECT_NE(Failure().find("\"syOpPas\" of page 6100 of "), std::string::npos) << output;

    EXPECT_EQ(everything.find("80417263"), std::string::npos) << everything;
    EXPECT_EQ(everything.find("11111111"), std::string::npos) << everything;
    const auto logs = root.Path() / "drive_c" / "Talvoren" / "Logs";
    ASSERT_TRUE(std::filesystem::is_directory(logs));
    for (const auto& entry : std::filesystem::directory_iterator(logs)) {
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

// A demo while another frame works on the demo's project: it fails naming
// the holder before it touches the project, which stays as the first demo
// saved it (index and data sets).
TEST_F(BusCommands, ASecondDemoLeavesTheProjectItCannotHoldAlone)
{
    const std::filesystem::path project = root.Path() / "projects" / "demo";
    ASSERT_EQ(Run({"demo"}, 120000), 0) << output;
    auto saved = zeltest::FolderContent(project);
    saved.erase("project.lock");
    ASSERT_NE(saved.find("COM1.dataset"), saved.end()) << output;
    ASSERT_NE(saved["project.xml"].find("COM1.dataset"), std::string::npos) << saved["project.xml"];

    // The lock as a frame holds it, with its holder's line.
    const std::wstring lockFile = platform::FromUtf8((project / "project.lock").string());
    HANDLE lock = CreateFileW(lockFile.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0,
                              nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(LockFileEx(lock, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, nullptr));
    const std::string holder = "the first demo's frame\n";
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(lock, holder.data(), static_cast<DWORD>(holder.size()), &written, nullptr));

    EXPECT_EQ(Run({"demo"}, 120000), 1) << output;
    EXPECT_EQ(Failure(), "fdtframe: the project " + project.string() + " is in use by another frame (the first demo's frame)\n") << output;
    EXPECT_FALSE(Says("cleared the earlier demo project")) << output;
    EXPECT_FALSE(Says("started the simulator")) << output;
    CloseHandle(lock);
    auto after = zeltest::FolderContent(project);
    after.erase("project.lock");
    std::string now;
    for (const auto& [name, content] : after)
        now += " " + name + (saved.count(name) && saved[name] == content ? "" : " (changed)");
    EXPECT_TRUE(after == saved) << "the project holds now:" << now << "; index: " << after["project.xml"];
}

// The simulators still running that a program started with this marker in
// its environment started in turn.
std::vector<std::string> SimulatorsMarked(const std::string& marker)
{
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string name;
        std::string environment;
        try {
            name = zeltest::ReadFile(entry.path() / "comm");
            environment = zeltest::ReadFile(entry.path() / "environ");
        } catch (...) {
            continue; // gone meanwhile
        }
        if (name.rfind("zelsim", 0) == 0 && environment.find(marker) != std::string::npos)
            found.push_back(pid);
    }
    return found;
}

// A reader that goes away before the results are printed (`| true`) stops
// the command as a signal does, also when the results are its last words.
TEST_F(BusCommands, AReaderThatGoesAwayAtTheEndOfTheOutputGivesExitCode141)
{
    sim::SimHarness sim(TwoSensors(), 0);
    sim.Sim().SetRegisters(1, 4288, {0x0030, 0x0000}); // level S, which may change the unit
    const std::string project = (root.Path() / "project").string();
    const std::string code = (root.Path() / "code").string();
    const std::string errors = (root.Path() / "errors").string();
    const std::vector<std::vector<std::string>> commands = {
        {"read", "--address", "7", "--register", "2048", "--count", "2"},
        {"scan", "--project", project},
        {"show", "--address", "1", "--page", "1010"},
        {"set", "--address", "1", "--page", "1010", "--tag", "channel1Unit", "--value", "8"},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.front());
        // The first quote is a character: gcc 12 at -O3 reports a false
        // -Wrestrict for a one-letter literal joined in front of a string
        // (GCC bug 105329).
        std::string line = '\'' + Bin() + "/fdtframe'";
        for (const auto& word : On(sim, command))
            line += " '" + word + "'";
        output.clear();
        ASSERT_EQ(platform::RunProcess({"sh", "-c", "{ " + line + " 2>'" + errors + "'; echo $? >'" + code + "'; } | true"}, 60000, &output), 0);
        EXPECT_EQ(zeltest::ReadFile(code), "141\n") << zeltest::ReadFile(errors);
        EXPECT_NE(zeltest::ReadFile(errors).find("fdtframe: stopped by SIGPIPE"), std::string::npos) << zeltest::ReadFile(errors);
    }
}

// Results that cannot be written fail the command with one line that says
// why: a full disk, or a standard output its caller closed, whose number no
// file the program opens takes (the results reach no file of the system).
TEST_F(BusCommands, ResultsThatCannotBeWrittenFailTheCommand)
{
    sim::SimHarness sim(TwoSensors(), 0);
    const std::string project = (root.Path() / "project").string();
    const std::string code = (root.Path() / "code").string();
    const std::string errors = (root.Path() / "errors").string();
    ASSERT_EQ(RunOn(sim, {"scan", "--project", project}), 0) << output;
    const std::string full = "No space left on device", closed = "Bad file descriptor";
    const struct {
        std::vector<std::string> command;
        const char* redirection;
        const std::string& reason;
    } cases[] = {
        {On(sim, {"read", "--address", "7", "--register", "2048", "--count", "2"}), ">/dev/full", full},
        {On(sim, {"read", "--address", "7", "--register", "2048", "--count", "2"}), ">&-", closed},
        {On(sim, {"show", "--address", "1", "--page", "1010"}), ">&-", closed},
        {On(sim, {"scan", "--project", project}), ">&-", closed},
        {{"open", "--project", project}, ">&-", closed},
        {{"--help"}, ">/dev/full", full},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command.front() + " " + c.redirection);
        // The first quote is a character: gcc 12 at -O3 reports a false
        // -Wrestrict for a one-letter literal joined in front of a string
        // (GCC bug 105329).
        std::string line = '\'' + Bin() + "/fdtframe'";
        for (const auto& word : c.command)
            line += " '" + word + "'";
        output.clear();
        ASSERT_EQ(platform::RunProcess({"sh", "-c", line + " " + c.redirection + " 2>'" + errors + "'; echo $? >'" + code + "'"}, 60000, &output), 0);
        EXPECT_EQ(zeltest::ReadFile(code), "1\n") << zeltest::ReadFile(errors);
        EXPECT_EQ(zeltest::FailureIn(zeltest::ReadFile(errors)), "fdtframe: cannot write the results to standard output: " + c.reason + "\n")
            << zeltest::ReadFile(errors);
    }
    // What the DTMs logged meanwhile holds no line of the results.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root.Path() / "drive_c")) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(zeltest::ReadFile(entry.path()).find("  2048      0x"), std::string::npos) << entry.path();
        }
    }
}

// A reader that takes nothing (a pipe that is full) holds the program in
// its write of the results, or of its chatter; each signal that stops the
// work ends that wait as any other, with its exit code and, where it can be
// read, its line, and no later line waits for that reader long.
TEST_F(BusCommands, ASignalEndsAWriteThatNobodyReads)
{
    sim::SimHarness sim(TwoSensors(), 0);
    const std::string elsewhere = (root.Path() / "elsewhere").string();
    std::vector<std::string> arguments = On(sim, {"show", "--address", "1", "--page", "1010"});
    arguments.insert(arguments.begin(), Bin() + "/fdtframe");
    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    struct Case {
        int signal;
        const char* name;
        int held; // the output nobody reads
    };
    const Case cases[] = {
        {SIGTERM, "SIGTERM", STDOUT_FILENO}, {SIGINT, "SIGINT", STDOUT_FILENO}, {SIGQUIT, "SIGQUIT", STDOUT_FILENO},
        {SIGHUP, "SIGHUP", STDOUT_FILENO},   {SIGTERM, "SIGTERM", STDERR_FILENO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.held == STDOUT_FILENO ? " at the results" : " at the chatter"));
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        // As small as a pipe gets, and filled.
        ::fcntl(ends[1], F_SETPIPE_SZ, 4096);
        ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
        const std::string block(512, 'x');
        while (::write(ends[1], block.data(), block.size()) > 0) {
        }
        ::fcntl(ends[1], F_SETFL, 0);
        // The other output goes to a file.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], c.held);
        posix_spawn_file_actions_addopen(&actions, c.held == STDOUT_FILENO ? STDERR_FILENO : STDOUT_FILENO, elsewhere.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Each signal acts as it does by default, also where the tests run
        // with one ignored.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, c.signal);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(ends[1]);
        // Until its main thread waits in a write to that output.
        const std::string writing = std::to_string(SYS_write) + " 0x" + std::to_string(c.held) + " ";
        bool waits = false;
        for (int i = 0; i < 6000 && !waits; ++i) {
            waits = zeltest::ReadFile("/proc/" + std::to_string(pid) + "/syscall").rfind(writing, 0) == 0;
            if (!waits)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(waits) << zeltest::ReadFile(elsewhere);
        const auto signalled = std::chrono::steady_clock::now();
        ASSERT_EQ(::kill(pid, c.signal), 0);
        int status = 0;
        bool ended = false;
        // Far longer than it may take: a write the signal did not end is
        // still waiting then.
        for (int i = 0; i < 2000 && !ended; ++i) {
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
            if (!ended)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        ::close(ends[0]);
        ASSERT_TRUE(ended) << "still waiting 20 s after " << c.name << "\n" << zeltest::ReadFile(elsewhere);
        RecordProperty(std::string("exit_ms_") + c.name + "_" + std::to_string(c.held),
                       std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - signalled).count()));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + c.signal) << status << "\n" << zeltest::ReadFile(elsewhere);
        if (c.held == STDOUT_FILENO) {
            const std::string said = zeltest::ReadFile(elsewhere);
            EXPECT_EQ(said.substr(said.rfind('\n', said.size() - 2) + 1), "fdtframe: stopped by " + std::string(c.name) + "\n") << said;
        }
    }
}

// The demo's simulator never outlives the frame, however the frame ends: a
// reader of its output that goes away (`fdtframe demo | head -1`) stops the
// work as a signal does, and a frame that is killed takes its simulator
// with it.
TEST_F(BusCommands, TheDemosSimulatorEndsWithTheFrame)
{
    const std::string marker = "ZEL_DEMO_MARK=" + std::to_string(::getpid()) + "-" + root.Path().filename().string();
    ::setenv("ZEL_DEMO_MARK", marker.substr(marker.find('=') + 1).c_str(), 1);
    auto gone = [&] {
        for (int i = 0; i < 500 && !SimulatorsMarked(marker).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return SimulatorsMarked(marker).empty();
    };

    // Its reader goes after the first line of results.
    const std::string code = (root.Path() / "code").string();
    const std::string errors = (root.Path() / "errors").string();
    output.clear();
    ASSERT_EQ(platform::RunProcess({"sh", "-c", "{ '" + Bin() + "/fdtframe' demo 2>'" + errors + "'; echo $? >'" + code + "'; } | head -1"},
                                   120000, &output),
              0);
    EXPECT_EQ(zeltest::ReadFile(code), "141\n") << zeltest::ReadFile(errors);
    EXPECT_NE(zeltest::ReadFile(errors).find("fdtframe: stopped by SIGPIPE"), std::string::npos) << zeltest::ReadFile(errors);
    EXPECT_TRUE(gone()) << "a simulator outlived the frame whose output went away";

    // Killed outright: the kernel ends the simulator. In a root of its
    // own: the port the first root keeps for the first demo's line, which
    // ended, may name another program's terminal now.
    const zeltest::TempRoot apart;
    ASSERT_TRUE(zeltest::RegisterServers(output)) << output;
    platform::ChildProcess program;
    ASSERT_TRUE(program.Start({Bin() + "/fdtframe", "demo"}, true));
    std::string line;
    bool started = false;
    while (!started && program.ReadLine(line, 30000))
        started = line.find("started the simulator on ") != std::string::npos;
    ASSERT_TRUE(started);
    EXPECT_FALSE(SimulatorsMarked(marker).empty());
    ASSERT_TRUE(program.Signal(SIGKILL));
    program.Wait(30000);
    EXPECT_TRUE(gone()) << "a simulator outlived the frame that was killed";
    ::unsetenv("ZEL_DEMO_MARK");
}

// The measurement parameter page: the parameters the fixture declares, an
// apply that writes exactly the changed parameters' unit-and-value blocks,
// and edits the page refuses without writing anything.
TEST_F(BusCommands, ParameterPageWritesTheChangedBlocksAndRefusesWhatItDoesNotOffer)
{
    sim::SimHarness sim(TwoSensors(), 0);
    ASSERT_EQ(RunOn(sim, {"show", "--address", "1", "--page", "1020"}), 0) << output;
    EXPECT_NE(Line(" 1013.25 ").find("mbar"), std::string::npos) << output;
    EXPECT_NE(Line(" 0x0000A5A5").find("FLAGS"), std::string::npos) << output;
    // Averaging 105: automatic, shown as 5; the response time in seconds.
    EXPECT_TRUE(std::regex_search(Line("AVERAGING Value"), std::regex(" 5 +auto$"))) << output;
    EXPECT_TRUE(std::regex_search(Line("RESPONSE Value"), std::regex(" 30 +s$"))) << output;

    // Level U changes nothing.
    EXPECT_NE(RunOn(sim, {"set", "--address", "1", "--page", "1020", "--tag", "param1Value", "--value", "1000"}), 0);
    EXPECT_NE(Failure().find("did not take \"1000\" for \"param1Value\""), std::string::npos) << output;

    sim.Sim().SetRegisters(1, 4288, {0x0030, 0x0000}); // level S
    // hPa is offered; the averaging is written as entered (5, not 105) though
    // its text did not change; the flags as a hexadecimal word.
    ASSERT_EQ(RunOn(sim, {"set", "--address", "1", "--page", "1020", "--tag", "param1Unit", "--value", "256", "--tag", "param9Value", "--value",
                          "5", "--tag", "param16Value", "--value", "0xff"}),
              0)
        << output;
    auto log = sim.Sim().WriteLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].reg, 3114u);
    // The value beside the new unit goes back as read.
    EXPECT_EQ(log[0].words, (std::vector<std::uint16_t>{0x0100, 0x0000, 0x5000, 0x447D}));
    EXPECT_EQ(log[1].reg, 3370u);
    EXPECT_EQ(log[1].words, (std::vector<std::uint16_t>{0x0001, 0x0000, 0x0005, 0x0000}));
    EXPECT_EQ(log[2].reg, 3594u);
    EXPECT_EQ(log[2].words, (std::vector<std::uint16_t>{0x0001, 0x0000, 0x00FF, 0x0000}));
    EXPECT_TRUE(Says("\"param16Value\" is now \"0x000000FF\"")) << output;
    sim.Sim().ClearWriteLog();

    // A unit the parameter does not allow is not taken at all.
    EXPECT_NE(RunOn(sim, {"set", "--address", "1", "--page", "1020", "--tag", "param1Unit", "--value", "4"}), 0);
    EXPECT_NE(Failure().find("did not take \"4\" for \"param1Unit\""), std::string::npos) << output;
    // Texts that are no number of the parameter's kind: the apply writes
    // nothing, also for a good edit beside them, says why and fails.
    const std::pair<const char*, const char*> bad[] = {{"param16Value", "0xZZ"}, {"param1Value", "inf"}, {"param13Value", "-3"}};
    for (const auto& [tag, value] : bad) {
        SCOPED_TRACE(tag);
        EXPECT_EQ(RunOn(sim, {"set", "--address", "1", "--page", "1020", "--tag", "param2Value", "--value", "12", "--tag", tag, "--value", value}), 1)
            << output;
        EXPECT_TRUE(Says("status: Edit refused")) << output;
        EXPECT_NE(Line("status: Edit refused").find(std::string("\"") + value + "\""), std::string::npos) << output;
        EXPECT_NE(Failure().find(std::string("Edit refused, the page does not offer this change: ")), std::string::npos) << output;
    }
    EXPECT_TRUE(sim.Sim().WriteLog().empty());
}

// The sensing material page, offered to the oxygen sensors from level D:
// its coefficients with their units, one edited coefficient written with
// its block, and texts that are no finite number refused.
TEST_F(BusCommands, SensingMaterialPageWritesOneBlockAndRefusesBadNumbers)
{
    sim::SimHarness sim(TwoSensors(), 0);
    sim.Sim().SetRegisters(1, 4288, {0x00C0, 0x0000}); // level D
    ASSERT_EQ(RunOn(sim, {"show", "--address", "1", "--page", "1800"}), 0) << output;
    EXPECT_TRUE(Says("PT-FOIL 2")) << output;
    EXPECT_NE(Line(" -0.000025").find("Quality parameter 3"), std::string::npos) << output;
    EXPECT_TRUE(std::regex_search(Line("Limit coefficient 2, minimum"), std::regex(" 0\\.0001 +1/mbar$"))) << output;

    // A decimal comma is taken; the block goes out whole, the other three
    // limit coefficients as read.
    ASSERT_EQ(RunOn(sim, {"set", "--address", "1", "--page", "1800", "--tag", "limitCoefficient2max", "--value", "0,02"}), 0) << output;
    auto log = sim.Sim().WriteLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].reg, 5480u);
    EXPECT_EQ(log[0].words, (std::vector<std::uint16_t>{0x0000, 0x4120, 0x0000, 0x4270, 0xB717, 0x38D1, 0xD70A, 0x3CA3}));
    EXPECT_TRUE(Says("\"limitCoefficient2max\" is now \"0.02\"")) << output;
    sim.Sim().ClearWriteLog();

    for (const char* value : {"abc", "nan", "1e40"}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(RunOn(sim, {"set", "--address", "1", "--page", "1800", "--tag", "quality1Parameter1", "--value", "2", "--tag",
                              "sensingMaterialParameter42", "--value", value}),
                  1)
            << output;
        EXPECT_NE(Line("status: Edit refused").find(std::string("\"") + value + "\""), std::string::npos) << output;
    }
    EXPECT_TRUE(sim.Sim().WriteLog().empty());

    // Below level D the navigation does not offer the page.
    sim.Sim().SetRegisters(1, 4288, {0x0030, 0x0000});
    EXPECT_NE(RunOn(sim, {"show", "--address", "1", "--page", "1800"}), 0) << output;
}

// The sensing part numbers page of a classic sensor (8 entries): a changed
// part number goes out with the other three as read, a function the sensor
// offers and a new entry's name are written; entries the sensor does not
// have, functions it does not offer and numbers that are no numbers are
// refused without a write.
TEST_F(BusCommands, SensingPartNumbersPageWritesOnlyEntriesTheSensorHas)
{
    sim::SimHarness sim(TwoSensors(), 0);
    sim.Sim().SetRegisters(1, 4288, {0x00C0, 0x0000}); // level D
    ASSERT_EQ(RunOn(sim, {"show", "--address", "1", "--page", "1850"}), 0) << output;
    EXPECT_TRUE(Says("PT-FOIL 2")) << output;
    EXPECT_NE(Line(" 2004").find("Part number 4"), std::string::npos) << output;
    EXPECT_FALSE(Says("Entry 9 ")) << output;

    ASSERT_EQ(RunOn(sim, {"set", "--address", "1", "--page", "1850", "--tag", "partNumber30", "--value", "3333", "--tag", "calcFunction1",
                          "--value", "4", "--tag", "materialName2", "--value", "CARBON"}),
              0)
        << output;
    auto log = sim.Sim().WriteLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].reg, 7178u);
    EXPECT_EQ(log[0].words, (std::vector<std::uint16_t>{1001, 0, 1002, 0, 3333, 0, 1004, 0}));
    EXPECT_EQ(log[1].reg, 7218u);
    EXPECT_EQ(log[1].words, (std::vector<std::uint16_t>{4, 0}));
    EXPECT_EQ(log[2].reg, 7252u);
    EXPECT_EQ(log[2].words, (std::vector<std::uint16_t>{0x4143, 0x4252, 0x4E4F, 0x2020, 0x2020, 0x2020, 0x2020, 0x2020}));
    sim.Sim().ClearWriteLog();

    // Each refusal says which kind it is.
    const struct {
        const char* tag;
        const char* value;
        const char* said;
    } refused[] = {
        {"calcFunction0", "3", "did not take \"3\" for \"calcFunction0\" (Calculation function): it takes 1, 2, 4"}, // not offered
        {"materialName8", "X", "page 1850 of DTM1 has no field \"materialName8\""},                              // no entry 9 on a classic sensor
        {"partNumber13", "5", "\"partNumber13\" (Part number 1) of page 1850 of DTM1 is read-only on this page now"}, // entry 4 has no name
    };
    for (const auto& [tag, value, said] : refused) {
        SCOPED_TRACE(tag);
        EXPECT_NE(RunOn(sim, {"set", "--address", "1", "--page", "1850", "--tag", tag, "--value", value}), 0);
        EXPECT_NE(Failure().find(said), std::string::npos) << output;
    }
    EXPECT_EQ(RunOn(sim, {"set", "--address", "1", "--page", "1850", "--tag", "materialName3", "--value", "Y", "--tag", "partNumber10", "--value",
                          "12x"}),
              1)
        << output;
    EXPECT_NE(Line("status: Edit refused").find("\"12x\""), std::string::npos) << output;
    EXPECT_TRUE(sim.Sim().WriteLog().empty());
}

// The measurement settings page at level H: the channel masks of every
// sensor, and on the conductivity sensor its measuring areas, where the
// area number written alone brings another area into view.
TEST_F(BusCommands, MeasurementSettingsPageSelectsAreasAndWritesOnlyWhatTheSensorHas)
{
    sim::SimulatorOptions options;
    options.sensors = {{"JKV-M", 3}, {"QJT-M", 7}};
    sim::SimHarness sim(options, 0);
    for (int address : {3, 7})
        sim.Sim().SetRegisters(address, 4288, {0x0300, 0x0000}); // level H
    ASSERT_EQ(RunOn(sim, {"show", "--address", "3", "--page", "1900"}), 0) << output;
    EXPECT_NE(Line(" 0xFFFFFFFF").find("Channels allowed at level H"), std::string::npos) << output;
    EXPECT_NE(Line("Tiny 8x").find(" 8.05"), std::string::npos) << output;
    EXPECT_NE(Line("Measurement parameter").find(" 0x41200000"), std::string::npos) << output;

    ASSERT_EQ(RunOn(sim, {"set", "--address", "3", "--page", "1900", "--tag", "areaNumber", "--value", "3"}), 0) << output;
    EXPECT_TRUE(Says("\"areaNumber\" is now \"3\"")) << output;
    EXPECT_NE(Line("Highest resistance").find(" 400"), std::string::npos) << output;
    ASSERT_EQ(RunOn(sim, {"set", "--address", "3", "--page", "1900", "--tag", "Rmax", "--value", "450", "--tag", "channelForW", "--value", "0x5"}),
              0)
        << output;
    auto log = sim.Sim().WriteLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].reg, 5472u);
    EXPECT_EQ(log[0].words, (std::vector<std::uint16_t>{3, 0}));
    // The masks and the area block go out whole, what was not edited as read.
    EXPECT_EQ(log[1].reg, 2050u);
    EXPECT_EQ(log[1].words, (std::vector<std::uint16_t>{3, 0, 3, 0, 7, 0, 0xF, 0, 0xFFFF, 0xFFFF, 5, 0, 2, 0}));
    EXPECT_EQ(log[2].reg, 5472u);
    EXPECT_EQ(log[2].words, (std::vector<std::uint16_t>{3, 0, 0x0000, 0x4080, 0x0000, 0x43E1, 0x0000, 0x4060, 0x0000, 0x4120}));
    sim.Sim().ClearWriteLog();

    // An area and an area's parameter in one command: the area is applied
    // first (its choice closes the parameters until then), and the
    // parameter goes into the area it brought onto the page.
    ASSERT_EQ(RunOn(sim, {"set", "--address", "3", "--page", "1900", "--tag", "Rmin", "--value", "2", "--tag", "areaNumber", "--value", "4"}), 0)
        << output;
    log = sim.Sim().WriteLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].reg, 5472u);
    EXPECT_EQ(log[0].words, (std::vector<std::uint16_t>{4, 0}));
    EXPECT_EQ(log[1].reg, 5472u);
    ASSERT_EQ(log[1].words.size(), 10u);
    EXPECT_EQ(std::vector<std::uint16_t>(log[1].words.begin(), log[1].words.begin() + 4), (std::vector<std::uint16_t>{4, 0, 0x0000, 0x4000}));
    EXPECT_TRUE(Says("\"Rmin\" is now \"2\"")) << output;
    sim.Sim().ClearWriteLog();
    // No area 11; the classic oxygen sensor has no areas.
    EXPECT_NE(RunOn(sim, {"set", "--address", "3", "--page", "1900", "--tag", "areaNumber", "--value", "11"}), 0);
    EXPECT_NE(RunOn(sim, {"set", "--address", "7", "--page", "1900", "--tag", "Rmin", "--value", "2"}), 0);
    EXPECT_NE(Failure().find("page 1900 of DTM1 has no field \"Rmin\""), std::string::npos) << output;
    // A mask that is no hexadecimal word is refused, not written as 0.
    EXPECT_EQ(RunOn(sim, {"set", "--address", "3", "--page", "1900", "--tag", "channelForE", "--value", "0xZZ"}), 1) << output;
    EXPECT_NE(Line("status: Edit refused").find("\"0xZZ\""), std::string::npos) << output;
    // Every edit is converted before the first write: a bad number in the
    // area block stops the masks edited beside it too.
    EXPECT_EQ(RunOn(sim, {"set", "--address", "3", "--page", "1900", "--tag", "channelForW", "--value", "0x7", "--tag", "tuning", "--value", "abc"}), 1)
        << output;
    EXPECT_NE(Line("status: Edit refused").find("\"abc\""), std::string::npos) << output;
    EXPECT_TRUE(sim.Sim().WriteLog().empty());
}

// The continuous measurement page: showing it starts the display sampling
// with the stored interval; an interval the page does not offer and a
// folder no folder name can be are refused before anything is saved.
TEST_F(BusCommands, ContinuousMeasurementPageStartsTheDisplayAndRefusesBadSettings)
{
    sim::SimHarness sim(TwoSensors(), 0);
    ASSERT_EQ(RunOn(sim, {"show", "--address", "1", "--page", "1030"}), 0) << output;
    EXPECT_NE(Line(" 87.3").find("%-sat"), std::string::npos) << output;
    EXPECT_TRUE(std::regex_search(Line("Trace state"), std::regex(" Show the values$"))) << output;

    ASSERT_EQ(RunOn(sim, {"set", "--address", "1", "--page", "1030", "--tag", "traceInterval", "--value", "30"}), 0) << output;
    EXPECT_TRUE(std::regex_search(Line("    Interval "), std::regex(" 30 seconds$"))) << output;
    EXPECT_NE(RunOn(sim, {"set", "--address", "1", "--page", "1030", "--tag", "traceInterval", "--value", "0"}), 0);
    EXPECT_NE(Failure().find("did not take \"0\" for \"traceInterval\""), std::string::npos) << output;
    EXPECT_EQ(RunOn(sim, {"set", "--address", "1", "--page", "1030", "--tag", "traceInterval", "--value", "60", "--tag", "tracePath", "--value",
                          "C:\\Traces?"}),
              1)
        << output;
    // Nothing saved: the interval is still the one stored before.
    EXPECT_TRUE(Says("status: The trace folder must not contain")) << output;
    EXPECT_NE(Failure().find("failed: \"Trace folder: The trace folder must not contain"), std::string::npos) << output;
    EXPECT_TRUE(std::regex_search(Line("    Interval "), std::regex(" 30 seconds$"))) << output;
}

// A recording of a sensor whose analog output 1 puts out the sensor current
// (in nA, as the output's page shows it): the unit line names each output's
// unit by its mode. The file goes to the folder the page shows afterwards,
// also when the folder field was cleared (the default folder, not the
// drive's root).
TEST_F(BusCommands, ATraceFileHasTheOutputsUnitsAndTheFolderThePageShows)
{
    namespace fs = std::filesystem;
    sim::SimulatorOptions options;
    options.sensors = {{"QJT-M", 1}};
    sim::SimHarness sim(options, 0);
    ASSERT_EQ(RunOn(sim, {"show", "--address", "1", "--page", "2200"}), 0) << output;
    EXPECT_TRUE(std::regex_search(Line("Set output"), std::regex(" nA$"))) << output;

    const fs::path drive = root.Path() / "drive_c";
    // The trace files right in a folder, by their contents.
    auto traces = [](const fs::path& folder) {
        std::vector<std::string> found;
        for (const auto& [name, content] : zeltest::FolderContent(folder))
            if (name.rfind("Trace_", 0) == 0)
                found.push_back(content);
        return found;
    };
    const struct {
        const char* value; // typed into the folder field
        const char* shown; // the folder the page shows afterwards
        fs::path folder;
    } cases[] = {
        {"C:\\tr", "C:\\tr", drive / "tr"},
        {"", "C:\\Talvoren\\TraceSensor", drive / "Talvoren" / "TraceSensor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        ASSERT_EQ(RunOn(sim, {"set", "--address", "1", "--page", "1030", "--tag", "tracePath", "--value", c.value, "--tag", "traceState",
                              "--value", "recordTrace"}),
                  0)
            << output;
        EXPECT_TRUE(Says("\"tracePath\" is now \"" + std::string(c.shown) + "\"")) << output;
        EXPECT_TRUE(traces(drive).empty()) << "a trace at the drive's root";
        const std::vector<std::string> files = traces(c.folder);
        ASSERT_EQ(files.size(), 1u) << output;
        // Two title lines, the column names, then the units.
        const std::string& trace = files[0];
        std::vector<std::string> lines;
        for (std::size_t start = 0, end; (end = trace.find("\r\n", start)) != std::string::npos; start = end + 2)
            lines.push_back(trace.substr(start, end - start));
        ASSERT_GE(lines.size(), 4u) << trace;
        EXPECT_TRUE(std::regex_search(lines[3], std::regex("\tnA\tnA\tmA\tmA\tnone$"))) << trace;
    }
}

} // namespace
