// fdtframe's project commands, run as the program against the fake DTM
// registered in the test's root (which the program inherits); the program
// is the build's, linked beside the fake DTM, as it loads code only from
// its own folder.
#include "FrameFixture.h"

#include "platform/base/process.h"

#include <filesystem>

namespace frametest {
namespace {

class Commands : public FrameFixture {
protected:
    // The program's exit code; its output (standard output and error) in
    // `output`.
    int Run(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), FAKEDTM_FOLDER "/fdtframe");
        arguments.push_back("--project");
        arguments.push_back((root.Path() / "project").string());
        output.clear();
        return platform::RunProcess(arguments, 20000, &output);
    }
    bool Says(const std::string& text) const { return output.find(text) != std::string::npos; }

    std::string output;
};

TEST_F(Commands, CreateOpenAndRemoveADtmOfTheProject)
{
    ASSERT_EQ(Run({"create", "--progid", "ZelTest.FakeDtm.1", "--device-type", "Fake Sensor"}), 0) << output;
    EXPECT_TRUE(Says("created DTM1 (ZelTest.FakeDtm.1) with the device type \"Fake Sensor\"\n")) << output;
    EXPECT_TRUE(Says("  DTM: Fake DTM 1.0, Zel Test, FDT 1.2\n")) << output;
    EXPECT_TRUE(Says("  device types: \"Fake Device\" \"Fake Sensor\"\n")) << output;
    EXPECT_TRUE(std::filesystem::exists(root.Path() / "project" / "DTM1.dataset"));

    ASSERT_EQ(Run({"create", "--progid", "ZelTest.FakeDtm.1", "--tag", "Second"}), 0) << output;
    ASSERT_EQ(Run({"open"}), 0) << output;
    EXPECT_TRUE(Says(": 2 DTMs\n  DTM1  ZelTest.FakeDtm.1\n  Second  ZelTest.FakeDtm.1\n")) << output;

    ASSERT_EQ(Run({"remove", "--tag", "DTM1"}), 0) << output;
    EXPECT_TRUE(Says("removed DTM1 from the project")) << output;
    EXPECT_FALSE(std::filesystem::exists(root.Path() / "project" / "DTM1.dataset"));
    ASSERT_EQ(Run({"open"}), 0) << output;
    EXPECT_TRUE(Says(": 1 DTM\n  Second  ZelTest.FakeDtm.1\n")) << output;
}

TEST_F(Commands, AFailureIsOneLineOnStandardErrorAndANonZeroExit)
{
    ASSERT_EQ(Run({"create", "--progid", "ZelTest.FakeDtm.1", "--tag", "T"}), 0) << output;
    struct Case {
        std::vector<std::string> arguments;
        const char* line;
    };
    const Case cases[] = {
        {{"create", "--progid", "ZelTest.FakeDtm.1", "--tag", "T"}, "fdtframe: the project has a DTM T already\n"},
        {{"create", "--progid", "ZelTest.Missing.1"}, "fdtframe: no class is registered as \"ZelTest.Missing.1\" (run fdtframe register first?)\n"},
        // A slip in the name of a class the registry has.
        {{"create", "--progid", "ZelTest.FakeDmt.1"}, "fdtframe: no class is registered as \"ZelTest.FakeDmt.1\": did you mean \"ZelTest.FakeDtm.1\"?\n"},
        {{"create", "--progid", "ZelTest.FakeDtm.1", "--device-type", "Toaster"}, "fdtframe: DTM1: the DTM has no device type \"Toaster\"\n"},
        {{"remove", "--tag", "Nobody"}, "fdtframe: the project has no DTM Nobody\n"},
    };
    for (const auto& c : cases) {
        EXPECT_NE(Run(c.arguments), 0);
        EXPECT_EQ(output, c.line);
    }
    ASSERT_EQ(Run({"open"}), 0) << output;
    EXPECT_TRUE(Says(": 1 DTM\n")) << output;
}

// A command that is refused or fails on a project leaves no lock file it
// made: the folder is as it found it.
TEST_F(Commands, ARefusedCommandLeavesNoLockFileItMade)
{
    const std::filesystem::path folder = root.Path() / "project";
    ASSERT_EQ(Run({"create", "--progid", "ZelTest.FakeDtm.1", "--tag", "T"}), 0) << output;
    const std::string dataSet = zeltest::ReadFile(folder / "T.dataset");
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        std::string damaged; // T's data set for the run, when given
    } cases[] = {
        {"create of a class nobody registered", {"create", "--progid", "ZelTest.Missing.1"}, ""},
        {"remove of a DTM the project lacks", {"remove", "--tag", "Nobody"}, ""},
        {"open of a data set that does not load", {"open"}, "nonsense"},
        {"remove from a project that does not load", {"remove", "--tag", "T"}, "nonsense"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(folder / "project.lock");
        if (!c.damaged.empty())
            zeltest::WriteFile(folder / "T.dataset", c.damaged);
        const auto before = zeltest::FolderContent(folder);
        EXPECT_EQ(Run(c.arguments), 1) << output;
        EXPECT_EQ(zeltest::FolderContent(folder), before) << output;
        zeltest::WriteFile(folder / "T.dataset", dataSet);
    }
}

} // namespace
} // namespace frametest
