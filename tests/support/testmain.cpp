// The main of every test program: GoogleTest's, and a skipped test is told
// apart from a passed one (CTest counts a skip as a pass). Under CI
// (CI=true) a skip fails the program with its reason: a test that cannot
// run there is a fault of the setup, not a pass. Elsewhere a program whose
// tests were all skipped exits with kSkippedExitCode, which CTest reports as
// skipped (zel_test sets its SKIP_RETURN_CODE).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr int kSkippedExitCode = 77;

class SkipWatch : public testing::EmptyTestEventListener {
public:
    void OnTestEnd(const testing::TestInfo& test) override
    {
        const testing::TestResult& result = *test.result();
        if (!result.Skipped()) {
            ++m_others;
            return;
        }
        std::string reason;
        for (int i = 0; i < result.total_part_count(); ++i)
            if (result.GetTestPartResult(i).skipped())
                reason += result.GetTestPartResult(i).message();
        m_skipped.push_back(std::string(test.test_suite_name()) + "." + test.name() + ": " + (reason.empty() ? "(no reason given)" : reason));
    }

    const std::vector<std::string>& Skipped() const { return m_skipped; }
    int Others() const { return m_others; }

private:
    std::vector<std::string> m_skipped;
    int m_others = 0;
};

// A root folder of the program's own where the test run names none: what
// the system keeps below its root (the registry, the answers a port still
// owes) must never come from another test program run before or beside it,
// nor land in the user's own data folder.
class ProgramRoot {
public:
    ProgramRoot()
    {
        if (std::getenv("ZELDTM_ROOT"))
            return;
        std::error_code error;
        std::string pattern = (std::filesystem::temp_directory_path(error) / "zeldtm-program-XXXXXX").string();
        if (error || !mkdtemp(pattern.data()))
            return;
        m_path = pattern;
        setenv("ZELDTM_ROOT", m_path.c_str(), 1);
    }
    ~ProgramRoot()
    {
        if (m_path.empty())
            return;
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ProgramRoot(const ProgramRoot&) = delete;
    ProgramRoot& operator=(const ProgramRoot&) = delete;

private:
    std::string m_path;
};

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const ProgramRoot root;
    auto* watch = new SkipWatch; // the listeners own it
    testing::UnitTest::GetInstance()->listeners().Append(watch);
    const int code = RUN_ALL_TESTS();
    if (code != 0 || watch->Skipped().empty())
        return code;
    const char* ci = std::getenv("CI");
    if (ci && std::strcmp(ci, "true") == 0) {
        for (const auto& skipped : watch->Skipped())
            std::fprintf(stderr, "skipped under CI, which counts as a failure: %s\n", skipped.c_str());
        return 1;
    }
    return watch->Others() == 0 ? kSkippedExitCode : 0;
}
