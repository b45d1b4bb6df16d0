// The mends the platform advises for a place another user could change (the
// root folder, the registry): printed so that they paste into a shell as
// they read, whatever the path holds, and mend the place.
#include "platform/base/ownership.h"
#include "platform/base/process.h"
#include "platform/base/shellword.h"
#include "tests/support/temproot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using Ownership = zeltest::TempRootTest;

// Each mend, fed back through sh as printed, mends the place: a folder and a
// file whose paths hold blanks, a quote and a dollar, that their group or
// others may write, or (as root) that belong to another user; a link where
// none is followed; the real place of a followed link.
TEST_F(Ownership, EveryMendPrintedPastesIntoAShellAndMendsThePlace)
{
    const fs::path top = root.Path() / "my root's $HOME and `x`";
    const fs::path folder = top / "reg istry";
    const fs::path file = folder / "registry file.txt";
    fs::create_directories(folder);
    zeltest::WriteFile(file, "");
    const fs::path real = top / "real place";
    fs::create_directories(real);
    const fs::path linked = top / "linked root";
    fs::create_symlink(real, linked);
    const fs::path planted = top / "planted link";
    fs::create_symlink(folder, planted);
    struct Case {
        const char* what;
        fs::path path;
        bool folder, linkFollowed;
        fs::path changed; // the place made open to others
        fs::perms write;  // added (none: given to another user)
    };
    std::vector<Case> cases = {
        {"a folder others may write", top, true, true, top, fs::perms::others_write},
        {"a folder its group may write", folder, true, false, folder, fs::perms::group_write},
        {"a file", file, false, false, file, fs::perms::group_write | fs::perms::others_write},
        {"the real place of a followed link", linked, true, true, real, fs::perms::others_write},
        {"a link where none is followed", planted, true, false, {}, fs::perms::none},
    };
    if (::geteuid() == 0) {
        cases.push_back({"a folder of another user", folder, true, false, folder, fs::perms::none});
        cases.push_back({"a file of another user", file, false, false, file, fs::perms::none});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.changed.empty() && c.write == fs::perms::none)
            ASSERT_EQ(::chown(c.changed.c_str(), 65534, static_cast<gid_t>(-1)), 0);
        else if (!c.changed.empty())
            fs::permissions(c.changed, c.write, fs::perm_options::add);
        std::string problem, mend;
        ASSERT_NE(platform::CheckPlace(c.path.string(), c.folder, c.linkFollowed, problem, mend), platform::PlaceTrouble::None);
        ASSERT_FALSE(mend.empty()) << problem;
        std::string said;
        EXPECT_EQ(platform::RunProcess({"sh", "-c", mend}, 10000, &said), 0) << mend << "\n" << said;
        EXPECT_EQ(platform::CheckPlace(c.path.string(), c.folder, c.linkFollowed, problem, mend), platform::PlaceTrouble::None)
            << problem << ": " << mend;
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(planted)));
    EXPECT_TRUE(fs::is_directory(folder)); // the link went, not what it led to
}

// A word goes as it is where the shell reads nothing into it, else in
// single quotes; a shell gives back each word as it was.
TEST(ShellWord, AShellGivesBackEachWordAsItWas)
{
    const std::string words[] = {"plain/path-1.2_x+y,z:a=b@c%d", "two words", "it's", "$HOME", "`x`", "a\\b", "*", "", "\xc3\xa4 \xc3\xb6", "\"q\""};
    std::string line = "printf '%s\\n'";
    std::string expected;
    for (const std::string& word : words) {
        line += " " + platform::ShellWord(word);
        expected += word + "\n";
    }
    EXPECT_EQ(platform::ShellWord(std::string("plain/path-1.2")), "plain/path-1.2");
    EXPECT_EQ(platform::ShellWord(std::wstring(L"it's")), L"'it'\\''s'");
    std::string output;
    ASSERT_EQ(platform::RunProcess({"sh", "-c", line}, 10000, &output), 0) << line;
    EXPECT_EQ(output, expected);
}

} // namespace
