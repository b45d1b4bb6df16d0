// The tests' main: a skipped test fails a run under CI with its reason, and
// elsewhere is reported to CTest as a skip rather than a pass.
#include "tests/support/temproot.h"

#include "platform/base/process.h"

#include <cstdlib>
#include <string>

namespace {

TEST(TestMain, ASkipFailsUnderCiWithItsReasonAndIsASkipElsewhere)
{
    const std::string probe = (zeltest::ProgramFolder() / "skip_probe").string();
    const char* before = std::getenv("CI");
    const std::string previous = before ? before : "";
    struct Case {
        const char* ci;
        const char* filter;
        int code;
        bool reason; // says which test skipped, and why
    };
    const Case cases[] = {
        {"true", "SkipProbe.Skips", 1, true},
        {"true", "SkipProbe.*", 1, true},
        {"", "SkipProbe.Skips", 77, false},
        {"", "SkipProbe.*", 0, false},
        {"true", "SkipProbe.Passes", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("CI=") + c.ci + " " + c.filter);
        setenv("CI", c.ci, 1);
        std::string output;
        EXPECT_EQ(platform::RunProcess({probe, std::string("--gtest_filter=") + c.filter}, 60000, &output), c.code) << output;
        EXPECT_EQ(output.find("skipped under CI, which counts as a failure: SkipProbe.Skips: the probe skips") != std::string::npos, c.reason)
            << output;
    }
    if (before)
        setenv("CI", previous.c_str(), 1);
    else
        unsetenv("CI");
}

} // namespace
