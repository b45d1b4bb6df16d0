// A scan whose project cannot be written whole: the program itself with
// the real DTMs against the simulator, where no file may grow past a size
// (a write past it fails as on a full disk).
#include "tests/cli/BusCommands.h"
#include "tests/support/filesizelimit.h"

#include <filesystem>
#include <string>

namespace {

using zeltest::BusCommands;

// A first scan that fails at any of the project's files (the communication
// DTM's data set, which comes first, or a sensor's, after it) names the
// file and the reason and leaves nothing of the project, no folder it made
// either; the next scan there makes the project. Each file is an entry of
// its own: two scans each, which wait out the silent addresses.
class FirstScanRows : public BusCommands, public ::testing::WithParamInterface<int> {};

TEST_P(FirstScanRows, AFirstScanThatCannotWriteItsProjectLeavesNothingThatRefusesTheNext)
{
    sim::SimulatorOptions options;
    options.sensors = {{"YVK-M", 1}, {"QJT-M", 7}};
    sim::SimHarness sim(options, 0);
    const std::filesystem::path made = root.Path() / "new";
    const std::filesystem::path project = made / "project";
    // The line's port is kept before: the registry takes no more under the
    // limit either.
    const std::string port = PortName(sim);
    const struct {
        rlim_t limit;
        std::string file; // the one that fails
    } cases[] = {
        {1000, port + ".dataset"},
        // The communication DTM's data set (some 1.9 KB) whole, a sensor's
        // (some 3 KB) not.
        {2500, "DTM1.dataset"},
    };
    const auto& c = cases[GetParam()];
    SCOPED_TRACE(c.file);
    int code;
    {
        const zeltest::FileSizeLimit limit(c.limit);
        code = RunApart(On(sim, {"scan", "--project", project.string(), "-q"}), 60000);
    }
    EXPECT_EQ(code, 1) << output << errors;
    EXPECT_EQ(errors, "fdtframe: cannot write " + (project / c.file).string() +
                          ": The file would grow past the largest size a file may have here (a file size limit).\n");
    std::string left;
    for (const auto& [name, content] : zeltest::FolderContent(made))
        left += " " + name;
    EXPECT_FALSE(std::filesystem::exists(made)) << "left:" << left;

    ASSERT_EQ(RunOn(sim, {"scan", "--project", project.string()}), 0) << output;
    EXPECT_TRUE(Says("a new project in " + project.string())) << output;
}

INSTANTIATE_TEST_SUITE_P(BusCommands, FirstScanRows, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) { return info.param == 0 ? "PortsDataSet" : "SensorsDataSet"; });

} // namespace
