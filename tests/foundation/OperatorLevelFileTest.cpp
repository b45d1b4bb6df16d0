// The operator-level file "C:\Talvoren\talvoren.xml": its presence, the
// password lookup by level, and a broken file that keeps what was loaded.
#include "Logger.h"
#include "OperatorLevelFile.h"

#include "tests/support/temproot.h"

namespace {

class OperatorLevelFileTest : public zeltest::TempRootTest {
protected:
    void Write(const std::string& content)
    {
        std::filesystem::create_directories(root.Path() / "drive_c" / "Talvoren");
        zeltest::WriteFile(root.Path() / "drive_c" / "Talvoren" / "talvoren.xml", content);
    }
};

TEST_F(OperatorLevelFileTest, LooksUpPasswordsByLevel)
{
    COperatorLevelFile file;
    EXPECT_FALSE(COperatorLevelFile::Exists());
    EXPECT_FALSE(file.Reload());
    _bstr_t password(L"stale");
    EXPECT_FALSE(file.GetPassword(L"S", password)) << "no document";
    EXPECT_EQ(password.str(), L"");

    Write("<Levels><Site><OperatorLevel operatorLevel='s'><Password password='4711'/></OperatorLevel></Site>"
          "<OperatorLevel operatorLevel='D'/>"
          "<OperatorLevel operatorLevel='D'><Password password='815'/></OperatorLevel>"
          "<OperatorLevel operatorLevel='S'><Password password='9'/></OperatorLevel>"
          "<OperatorLevel operatorLevel='H'><Password password='{NoSuchKey}'/></OperatorLevel></Levels>");
    EXPECT_TRUE(COperatorLevelFile::Exists());
    ASSERT_TRUE(file.Reload());

    const struct {
        const wchar_t* level;
        bool found;
        const wchar_t* password;
    } cases[] = {
        {L"S", true, L"4711"},  // lower case in the file, nested, the first one wins
        {L"D", true, L"815"},   // the entry without Password is passed over
        {L"A", false, L""},     // no entry
        {L"", false, L""},
        {L"H", true, L"##NoSuchKey"}, // a key in braces is translated
    };
    for (const auto& c : cases) {
        EXPECT_EQ(file.GetPassword(c.level, password), c.found) << c.level;
        EXPECT_EQ(password.str(), c.password) << c.level;
    }

    // A broken file keeps the document loaded before.
    Write("<Levels><OperatorLevel");
    EXPECT_TRUE(file.Reload());
    EXPECT_TRUE(file.GetPassword(L"S", password));
    EXPECT_EQ(password.str(), L"4711");
}

} // namespace
