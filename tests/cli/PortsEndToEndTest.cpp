// A person's lines and words end to end: fdtframe with the real DTMs
// registered in the test's root, against simulators on pseudo-terminals
// (in this process). A device path is one port in every command, and a
// folder that cannot be made is said with its own cause.
#include "tests/cli/BusCommands.h"

#include "platform/base/process.h"
#include "platform/base/text.h"
#include "platform/serial/portmap.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

using zeltest::BusCommands;

sim::SimulatorOptions SensorAt(const char* type, std::uint8_t address)
{
    sim::SimulatorOptions options;
    options.sensors = {{type, address}};
    return options;
}

// Waits until `count` processes wait for the lock on `file` (the kernel's
// /proc/locks lists each as "-> FLOCK ... major:minor:inode"), or a while.
void WaitForLockWaiters(const std::filesystem::path& file, int count)
{
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    char id[64];
    std::snprintf(id, sizeof id, " %02x:%02x:%lu ", ::major(st.st_dev), ::minor(st.st_dev), static_cast<unsigned long>(st.st_ino));
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(zeltest::kHangMs);
    while (std::chrono::steady_clock::now() < until) {
        std::ifstream locks("/proc/locks");
        int waiting = 0;
        for (std::string line; std::getline(locks, line);)
            waiting += line.find(" -> ") != std::string::npos && line.find(id) != std::string::npos;
        if (waiting >= count)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "fewer than " << count << " processes came to the lock";
}

// Two lines, each scanned into one project by its device path: each is a
// port of its own, in every later command, whether it is named by its
// path, by a link to it or by its COM name; the COM number a line got is
// the one it keeps.
TEST_F(BusCommands, TwoLinesScannedByTheirPathsStayTwoPortsOfOneProject)
{
    namespace fs = std::filesystem;
    sim::SimHarness a(SensorAt("YVK-M", 1), 0);
    sim::SimHarness b(SensorAt("QJT-M", 2), 0);
    const std::string project = (root.Path() / "plant").string();
    const std::string pathA = a.Sim().Path(), pathB = b.Sim().Path();
    ASSERT_EQ(RunOn(a, {"scan", "--project", project}), 0) << output;
    EXPECT_TRUE(Says("scan of COM1 (" + pathA + "): 1 sensor\n")) << output;
    ASSERT_EQ(RunOn(b, {"scan", "--project", project}), 0) << output;
    EXPECT_TRUE(Says("scan of COM2 (" + pathB + "): 1 sensor\n")) << output;
    EXPECT_FALSE(Says("not found")) << output;
    // A link to the first line's device (as /dev/serial/by-id/... names
    // one) is the same port, which it keeps as its own from then on; so is
    // its COM name, in a later process.
    const fs::path link = root.Path() / "by-id-line-a";
    fs::create_symlink(pathA, link);
    ASSERT_EQ(Run({"scan", "--port", link.string(), "--project", project, "--read-timeout", zeltest::kSimReadTimeout}), 0) << output;
    EXPECT_TRUE(Says("scan of COM1 (" + link.string() + "): 1 sensor\n")) << output;
    EXPECT_FALSE(Says("not found")) << output;
    ASSERT_EQ(Run({"open", "--project", project}), 0) << output;
    EXPECT_TRUE(Says(": 4 DTMs\n")) << output;
    EXPECT_TRUE(Says("\n  COM1  ZelCommDTM_Device.DTMCore.1\n    DTM1  ZelModbusDTM_Sensor.DTMCore.1  on COM1/")) << output;
    EXPECT_TRUE(Says("\n  COM2  ZelCommDTM_Device.DTMCore.1\n    DTM2  ZelModbusDTM_Sensor.DTMCore.1  on COM2/")) << output;

    // Each line's pages, by its path and by its COM name: each sensor on
    // its own line, and an address that holds none on a line asks no other.
    const struct {
        std::string port;
        const char* address;
        int exit;
        const char* said;
    } rows[] = {
        {pathA, "1", 0, "page 1010 of DTM"},
        {pathB, "2", 0, "page 1010 of DTM"},
        {"COM1", "1", 0, "page 1010 of DTM"},
        {"COM2", "2", 0, "page 1010 of DTM"},
        {pathA, "2", 1, "address 2 on COM1 ("},
        {pathB, "1", 1, "address 1 on COM2 ("},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.port + " address " + row.address);
        EXPECT_EQ(Run({"show", "--port", row.port, "--address", row.address, "--page", "1010", "--project", project, "--read-timeout",
                       zeltest::kSimReadTimeout}),
                  row.exit)
            << output;
        EXPECT_TRUE(Says(row.said)) << output;
    }
    ASSERT_EQ(Run({"open", "--project", project}), 0) << output;
    EXPECT_TRUE(Says(": 4 DTMs\n")) << output;
}

// Two converters plugged in again so that their kernel names swap (what a
// reboot or a re-plug does): links in a scratch folder stand for the kernel
// names and the by-id names. Line A was scanned by its kernel name, line B
// by its by-id link; after the swap the by-id link is still line B's port
// (COM2): its scan finds line B's sensor where the project keeps it and
// leaves line A's alone. The kernel name leads to line B's converter now,
// so it is line B's port, not the number line A was kept under.
TEST_F(BusCommands, AByIdLinkKeepsItsPortWhenTheConvertersArePluggedInAgain)
{
    namespace fs = std::filesystem;
    sim::SimHarness a(SensorAt("YVK-M", 1), 0);
    sim::SimHarness b(SensorAt("QJT-M", 2), 0);
    const fs::path dev = root.Path() / "dev";
    const fs::path byId = dev / "serial" / "by-id";
    fs::create_directories(byId);
    const fs::path usb0 = dev / "ttyUSB0", usb1 = dev / "ttyUSB1";
    const fs::path linkA = byId / "usb-Zel_A-if00-port0", linkB = byId / "usb-Zel_B-if00-port0";
    const auto plug = [&](sim::SimHarness& first, sim::SimHarness& second) {
        for (const auto& [link, target] : {std::pair{usb0, fs::path(first.Sim().Path())}, std::pair{usb1, fs::path(second.Sim().Path())},
                                           std::pair{&first == &a ? linkA : linkB, fs::path("../../ttyUSB0")},
                                           std::pair{&first == &a ? linkB : linkA, fs::path("../../ttyUSB1")}}) {
            fs::remove(link);
            fs::create_symlink(target, link);
        }
    };
    const std::string project = (root.Path() / "plant").string();
    const auto scan = [&](const fs::path& port) {
        return Run({"scan", "--port", port.string(), "--project", project, "--read-timeout", zeltest::kSimReadTimeout});
    };
    plug(a, b);
    ASSERT_EQ(scan(usb0), 0) << output;
    EXPECT_TRUE(Says("scan of COM1 (" + usb0.string() + "): 1 sensor\n")) << output;
    ASSERT_EQ(scan(linkB), 0) << output;
    EXPECT_TRUE(Says("scan of COM2 (" + linkB.string() + "): 1 sensor\n")) << output;

    plug(b, a); // the kernel names swap; each by-id link follows its converter
    ASSERT_EQ(scan(linkB), 0) << output;
    EXPECT_TRUE(Says("scan of COM2 (" + linkB.string() + "): 1 sensor\n")) << output;
    EXPECT_TRUE(Says("  DTM2  address 2  \"")) << output;
    EXPECT_FALSE(Says("not found")) << output;
    ASSERT_EQ(Run({"open", "--project", project}), 0) << output;
    EXPECT_TRUE(Says(": 4 DTMs\n")) << output;
    EXPECT_TRUE(Says("\n  COM1  ZelCommDTM_Device.DTMCore.1\n    DTM1  ZelModbusDTM_Sensor.DTMCore.1  on COM1/")) << output;
    EXPECT_TRUE(Says("\n  COM2  ZelCommDTM_Device.DTMCore.1\n    DTM2  ZelModbusDTM_Sensor.DTMCore.1  on COM2/")) << output;
    // Line B's sensor by its link and by its port's name.
    for (const std::string& port : {linkB.string(), std::string("COM2")}) {
        EXPECT_EQ(Run({"show", "--port", port, "--address", "2", "--page", "1010", "--project", project, "--read-timeout",
                       zeltest::kSimReadTimeout}),
                  0)
            << port << "\n" << output;
        EXPECT_TRUE(Says("(address 2 on COM2 (" + linkB.string() + "))")) << port << "\n" << output;
    }
    // The kernel name is line B's converter now: COM2.
    ASSERT_EQ(Run({"read", "--port", usb0.string(), "--address", "2", "--register", "2048", "--count", "1", "--read-timeout",
                   zeltest::kSimReadTimeout}),
              0)
        << output;
    EXPECT_TRUE(Says("at address 2 on COM2 (" + linkB.string() + ")")) << output;
}

// ZELDTM_COMn at odds with the registry: naming line B by the number the
// registry keeps for line A's kernel name is said in one line; line A, by
// that kernel name, is refused in one line rather than given a second
// number for good, and its simulator is asked nothing.
TEST_F(BusCommands, AZeldtmPortAtOddsWithTheRegistryIsSaidAndGivesNoDeviceASecondNumber)
{
    namespace fs = std::filesystem;
    sim::SimHarness a(SensorAt("YVK-M", 1), 0);
    sim::SimHarness b(SensorAt("QJT-M", 2), 0);
    const fs::path usb0 = root.Path() / "ttyUSB0", linkB = root.Path() / "usb-Zel_B-if00-port0";
    fs::create_symlink(a.Sim().Path(), usb0);
    fs::create_symlink(b.Sim().Path(), linkB);
    const auto read = [&](const fs::path& port, const char* address) {
        return RunApart({"read", "--port", port.string(), "--address", address, "--register", "2048", "--count", "1", "--read-timeout",
                         zeltest::kSimReadTimeout});
    };
    ASSERT_EQ(read(usb0, "1"), 0) << output << errors;
    EXPECT_NE(errors.find("on COM1 (" + usb0.string() + ")"), std::string::npos) << errors;
    ASSERT_EQ(setenv("ZELDTM_COM1", linkB.c_str(), 1), 0);
    struct Unset {
        ~Unset() { unsetenv("ZELDTM_COM1"); }
    } unset;
    ASSERT_EQ(read(linkB, "2"), 0) << output << errors;
    EXPECT_NE(errors.find("on COM1 (" + linkB.string() + ")"), std::string::npos) << errors;
    const std::string said = "ZELDTM_COM1 names " + linkB.string() + ", but the registry keeps COM1 for " + usb0.string() + ", another device";
    EXPECT_EQ(zeltest::LineWith(errors, "ZELDTM_COM1"), "warning: " + said) << errors;
    EXPECT_EQ(errors.find("ZELDTM_COM1", errors.find("ZELDTM_COM1") + 1), std::string::npos) << "said once\n" << errors;
    const std::uint64_t asked = a.Sim().RequestsSeen();
    EXPECT_EQ(read(usb0, "1"), 1) << output << errors;
    EXPECT_EQ(zeltest::LastLine(errors), "fdtframe: \"" + usb0.string() + "\" gets no COM port: its port is COM1 (kept for " + usb0.string() +
                                             "), but ZELDTM_COM1 names " + linkB.string() +
                                             "; a device gets no second number: unset ZELDTM_COM1 to use it")
        << errors;
    EXPECT_EQ(a.Sim().RequestsSeen(), asked);
    EXPECT_FALSE(platform::ResolveComPort(2));
}

// A path that is no serial device (a folder, the by-id folder itself, a
// FIFO, a file, /dev/null) fails the command, saying what it is, and keeps
// no COM number: the line named next gets the first.
TEST_F(BusCommands, APathThatIsNoSerialDeviceKeepsNoNumber)
{
    namespace fs = std::filesystem;
    sim::SimHarness sim(SensorAt("YVK-M", 1), 0);
    const fs::path byId = root.Path() / "dev" / "serial" / "by-id";
    fs::create_directories(byId);
    const fs::path fifo = root.Path() / "afifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path file = root.Path() / "afile";
    zeltest::WriteFile(file, "");
    const std::pair<std::string, const char*> rows[] = {
        {byId.string(), "a folder"},
        {byId.string() + "/", "a folder"},
        {fifo.string(), "a FIFO (a named pipe)"},
        {file.string(), "a file"},
        {"/dev/null", "a character device that is no terminal"},
    };
    const std::string project = (root.Path() / "plant").string();
    for (const auto& [path, what] : rows) {
        SCOPED_TRACE(path);
        EXPECT_EQ(RunApart({"scan", "--port", path, "--project", project}), 1) << output << errors;
        EXPECT_EQ(zeltest::LastLine(errors), "fdtframe: \"" + path + "\" is no serial device: it is " + what) << errors;
    }
    EXPECT_FALSE(fs::exists(project));
    ASSERT_EQ(RunOn(sim, {"scan", "--project", project}), 0) << output;
    EXPECT_TRUE(Says("scan of COM1 (" + sim.Sim().Path() + "): 1 sensor\n")) << output;
}

// A port the environment names for a device and the device's path are one
// port: a scan by either keeps one network in the project.
TEST_F(BusCommands, APortTheEnvironmentNamesAndItsDevicePathAreOnePort)
{
    sim::SimHarness sim(SensorAt("YVK-M", 1), 0);
    const std::string project = (root.Path() / "plant").string();
    ASSERT_EQ(setenv("ZELDTM_COM6", sim.Sim().Path().c_str(), 1), 0);
    struct Unset {
        ~Unset() { unsetenv("ZELDTM_COM6"); }
    } unset;
    ASSERT_EQ(Run({"scan", "--port", "COM6", "--project", project, "--read-timeout", zeltest::kSimReadTimeout}), 0) << output;
    ASSERT_EQ(RunOn(sim, {"scan", "--project", project}), 0) << output;
    EXPECT_TRUE(Says("scan of COM6 (" + sim.Sim().Path() + "): 1 sensor\n")) << output;
    EXPECT_FALSE(Says("not found")) << output;
    ASSERT_EQ(Run({"open", "--project", project}), 0) << output;
    EXPECT_TRUE(Says(": 2 DTMs\n")) << output;
    EXPECT_FALSE(Says("COM1")) << output;
}

// Two commands that start at once on two new device paths never give both
// one number: each takes the registry's writers' lock to read the port map
// and keep its number. Here both wait for the lock, held by the test, so
// that they read the map at once when they may (without the lock they
// would read it together, before either kept its number).
TEST_F(BusCommands, TwoCommandsAtOnceNeverGiveTwoDevicesOneNumber)
{
    sim::SimHarness a(SensorAt("YVK-M", 1), 0);
    sim::SimHarness b(SensorAt("YVK-M", 1), 0);
    const std::filesystem::path registry = root.Path() / "registry";
    const int lock = ::open((registry / "registry.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    std::string outputA, outputB;
    const auto read = [](sim::SimHarness& sim, std::string& said) {
        return platform::RunProcess({Bin() + "/fdtframe", "read", "--port", sim.Sim().Path(), "--address", "1", "--register", "2048", "--count", "1",
                                     "--read-timeout", zeltest::kSimReadTimeout},
                                    zeltest::kHangMs, &said);
    };
    int exitA = -1, exitB = -1;
    std::thread first([&] { exitA = read(a, outputA); });
    std::thread second([&] { exitB = read(b, outputB); });
    WaitForLockWaiters(registry / "registry.lock", 2);
    ::flock(lock, LOCK_UN);
    ::close(lock);
    first.join();
    second.join();
    EXPECT_EQ(exitA, 0) << outputA;
    EXPECT_EQ(exitB, 0) << outputB;
    const bool aFirst = outputA.find("COM1 (" + a.Sim().Path() + ")") != std::string::npos;
    EXPECT_NE((aFirst ? outputA : outputB).find("COM1 ("), std::string::npos) << outputA << outputB;
    EXPECT_NE((aFirst ? outputB : outputA).find("COM2 ("), std::string::npos) << outputA << outputB;
}

// Two commands that start at once on one new device path give it one
// number: the one that comes second to the lock finds the number the
// first kept (read again under the lock), and takes no second one.
TEST_F(BusCommands, TwoCommandsAtOnceOnOneNewPathGiveItOneNumber)
{
    sim::SimHarness sim(SensorAt("YVK-M", 1), 0);
    const std::filesystem::path registry = root.Path() / "registry";
    const int lock = ::open((registry / "registry.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    std::string outputs[2];
    int exits[2] = {-1, -1};
    std::vector<std::thread> commands;
    for (int i = 0; i < 2; ++i)
        commands.emplace_back([&, i] {
            exits[i] = platform::RunProcess({Bin() + "/fdtframe", "read", "--port", sim.Sim().Path(), "--address", "1", "--register", "2048",
                                             "--count", "1", "--read-timeout", zeltest::kSimReadTimeout},
                                            zeltest::kHangMs, &outputs[i]);
        });
    // Both wait for the lock (or, come later, find the number kept).
    WaitForLockWaiters(registry / "registry.lock", 2);
    ::flock(lock, LOCK_UN);
    ::close(lock);
    for (auto& command : commands)
        command.join();
    for (int i = 0; i < 2; ++i) {
        // One of them may find the port held by the other.
        EXPECT_TRUE(exits[i] == 0 || outputs[i].find("The serial port cannot be opened") != std::string::npos) << outputs[i];
        EXPECT_NE(outputs[i].find("COM1 (" + sim.Sim().Path() + ")"), std::string::npos) << outputs[i];
    }
    EXPECT_EQ(platform::ResolveComPort(1), sim.Sim().Path());
    EXPECT_FALSE(platform::ResolveComPort(2));
}

// A folder the system cannot make says why: a file in the way, a link on
// the path (a folder below the root is reached through none), for a folder
// typed into a page (traces, page 1030; reports, page 6500) and for a
// project folder. (A folder one may not write says "Access is denied.";
// the tests run as root, which may write any: FileUtilities' own test
// shows it.)
TEST_F(BusCommands, AFolderThatCannotBeMadeIsSaidWithItsOwnCause)
{
    namespace fs = std::filesystem;
    sim::SimHarness sim(SensorAt("YVK-M", 1), 0);
    const fs::path kept = root.Path() / "drive_c" / "kept";
    fs::create_directories(kept);
    zeltest::WriteFile(kept / "file", "a file, not a folder");
    fs::create_directories(root.Path() / "elsewhere");
    fs::create_symlink(root.Path() / "elsewhere", kept / "link");
    const std::string fileInTheWay = "C:\\kept\\file\\: A file stands where the path needs a folder.";
    const std::string linkOnThePath = ": A folder on the path is a symbolic link; the system refuses to follow it.";
    const struct {
        std::vector<std::string> arguments;
        std::string cause;
    } rows[] = {
        {{"--page", "6500", "--tag", "documentPath", "--value", "C:\\kept\\file\\reports", "--tag", "documentSensor", "--value", "record"},
         fileInTheWay},
        {{"--page", "6500", "--tag", "documentPath", "--value", "C:\\kept\\link\\reports", "--tag", "documentSensor", "--value", "record"},
         "C:\\kept\\link\\reports\\" + linkOnThePath},
        {{"--page", "1030", "--tag", "tracePath", "--value", "C:\\kept\\file\\traces", "--tag", "traceState", "--value", "recordTrace"},
         fileInTheWay},
        {{"--page", "1030", "--tag", "tracePath", "--value", "C:\\kept\\link\\traces", "--tag", "traceState", "--value", "recordTrace"},
         "C:\\kept\\link\\traces\\" + linkOnThePath},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.arguments[1] + " " + row.arguments[5]);
        std::vector<std::string> arguments = {"set", "--address", "1"};
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
        EXPECT_EQ(RunApart(On(sim, arguments)), 1) << output << errors;
        EXPECT_NE(errors.find(row.cause), std::string::npos) << errors;
        EXPECT_TRUE(zeltest::FolderContent(root.Path() / "elsewhere").empty());
    }

    // A project folder: a file in the way, a link to nothing on the path.
    fs::create_symlink(root.Path() / "nowhere", root.Path() / "gone");
    const struct {
        fs::path project;
        std::string cause;
    } projects[] = {
        {kept / "file" / "plant", (kept / "file").string() + " is a file, not a folder"},
        {root.Path() / "gone" / "plant", (root.Path() / "gone").string() + " is a symbolic link that leads to no folder"},
    };
    for (const auto& p : projects) {
        SCOPED_TRACE(p.project.string());
        EXPECT_EQ(RunApart(On(sim, {"scan", "--project", p.project.string()})), 1) << output << errors;
        EXPECT_EQ(zeltest::LastLine(errors), "fdtframe: cannot create the project folder " + p.project.string() + ": " + p.cause) << errors;
    }
}

// The scan a warning advises, pasted into a shell as it is printed, works:
// the port as given, the link, the project folder however it is written;
// the same set in that project then saves what it changes.
TEST_F(BusCommands, TheScanAWarningAdvisesWorksPastedAsPrinted)
{
    const std::pair<sim::AdapterKind, const char*> links[] = {{sim::AdapterKind::None, "serial"}, {sim::AdapterKind::Zigbee, "wireless"}};
    for (const auto& [kind, link] : links) {
        SCOPED_TRACE(link);
        sim::SimulatorOptions options = SensorAt("YVK-M", 1);
        options.adapter = kind;
        sim::SimHarness sim(options, 0);
        const std::string project = (root.Path() / ("my plant's $" + std::string(link))).string();
        const std::vector<std::string> set = On(sim, {"set", "--comm", "--page", "100", "--tag", "TimeOutRead", "--value", "400", "--link", link,
                                                      "--project", project});
        ASSERT_EQ(RunApart(set), 0) << output << errors;
        const std::string warning = zeltest::LineWith(errors, "warning: " + PortName(sim) + " changed, but it is in no project");
        const std::size_t from = warning.find("a scan (fdtframe scan "), to = warning.find(") keeps the port's DTMs");
        ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << errors;
        const std::string advised = warning.substr(from + std::strlen("a scan ("), to - from - std::strlen("a scan ("));
        EXPECT_EQ(advised.find(std::string(" --link ") + link) != std::string::npos, std::string(link) != "serial") << advised;
        // Pasted into a shell that finds fdtframe.
        output.clear();
        ASSERT_EQ(platform::RunProcess({"sh", "-c", "PATH=\"$0:$PATH\"; " + advised, Bin()}, zeltest::kHangMs, &output), 0) << advised << "\n" << output;
        EXPECT_TRUE(Says("scan of " + PortName(sim) + " (" + sim.Sim().Path() + "): 1 sensor\n")) << output;
        ASSERT_EQ(Run({"open", "--project", project}), 0) << output;
        EXPECT_TRUE(Says(": 2 DTMs\n")) << output;
        ASSERT_EQ(RunApart(set), 0) << output << errors;
        EXPECT_EQ(errors.find("warning"), std::string::npos) << errors;
        EXPECT_NE(errors.find("saved " + PortName(sim) + " in the project in " + project), std::string::npos) << errors;
    }
}

} // namespace
