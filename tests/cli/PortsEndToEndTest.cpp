// A person's lines and words end to end: fdtframe with the real DTMs
// registered in the test's root, against simulators on pseudo-terminals
// (in this process). A device path is one port in every command.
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

} // namespace
