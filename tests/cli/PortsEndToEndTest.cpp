// A person's lines and words end to end: fdtframe with the real DTMs
// registered in the test's root, against simulators on pseudo-terminals
// (in this process). A device path is one port in every command, and a
// folder that cannot be made is said with its own cause.
#include "tests/cli/BusCommands.h"

#include "platform/base/process.h"
#include "platform/base/text.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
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
    // one) is the same port; so is its COM name, in a later process.
    const fs::path link = root.Path() / "by-id-line-a";
    fs::create_symlink(pathA, link);
    ASSERT_EQ(Run({"scan", "--port", link.string(), "--project", project, "--read-timeout", zeltest::kSimReadTimeout}), 0) << output;
    EXPECT_TRUE(Says("scan of COM1 (" + pathA + "): 1 sensor\n")) << output;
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
    // Time for both to come to the lock; one that comes later finds the
    // other's number kept, as it would anyway.
    std::this_thread::sleep_for(std::chrono::seconds(2));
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
