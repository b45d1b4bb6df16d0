/*
 * Loads user information documents into CUserInfo and checks the number it derives from the
 * userLevel word, first with the schemas validating and then without them. Schemas and texts are
 * loaded once for the whole suite, and the last test holds a SchemasDetached object while it runs.
 */
#include "FdtEnumTexts.h"
#include "UserInfo.h"

#include "DocumentsSupport.h"

#include <gtest/gtest.h>

using namespace documentstest;

namespace {

// The level goes into the text unescaped, so it must not contain a single quote or markup.
std::wstring UserInformation(const wchar_t* level)
{
    return std::wstring(L"<FDT xmlns='x-schema:FDTUserInformationSchema.xml'><UserInformation userLevel='") + level +
           L"'/></FDT>";
}

class UserInfoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadSchemasAndTexts(); }
};

} // namespace

TEST_F(UserInfoTest, LevelsByTheirWords)
{
    CUserInfo user;
    EXPECT_EQ(user.GetUserLevel(), 0);
    const struct {
        const wchar_t* word;
        LONG level;
    } cases[] = {{L"observer", 0}, {L"operator", 1}, {L"maintenance", 2}, {L"planningEngineer", 3}};
    for (const auto& c : cases) {
        // One user takes the four documents in turn, so each load must replace the level before
        // it. A new user already has level 0, so the observer case alone would not show that
        // loading works.
        user.LoadFromXML(UserInformation(c.word).c_str());
        EXPECT_EQ(user.GetUserLevel(), c.level) << c.word;
        EXPECT_EQ(UserLevelToString(user.GetUserLevel()).str(), c.word);
    }
}

// A refused text leaves the user as before: the schemas refuse an unknown
// word, the namespace check a document of another kind.
TEST_F(UserInfoTest, RefusedDocumentsChangeNothing)
{
    CUserInfo user;
    // Starts from 2, which is neither the initial 0 nor the 1 of the refused operator texts, so a
    // partly applied load would show.
    user.LoadFromXML(UserInformation(L"maintenance").c_str());
    // In turn: a word in the wrong case, a missing namespace and a missing end tag. The three are
    // expected to raise the same code, 526.
    const std::wstring refused[] = {
        UserInformation(L"Maintenance"),
        L"<FDT><UserInformation userLevel='operator'/></FDT>",
        L"<FDT xmlns='x-schema:FDTUserInformationSchema.xml'><UserInformation userLevel='operator'>",
    };
    for (const std::wstring& text : refused) {
        EXPECT_EQ(CodeOf([&] { user.LoadFromXML(text.c_str()); }), 526) << text;
        EXPECT_EQ(user.GetUserLevel(), 2) << text;
    }
}

// Where nothing validates, the words still count exactly as written and
// the first userLevel of the document wins.
TEST_F(UserInfoTest, WithoutSchemasWordsMatchExactly)
{
    SchemasDetached unvalidated;
    // "Maintenance" now loads without an error but counts as 0, like a missing attribute. With
    // operator before planningEngineer the result is 1, not 3.
    const struct {
        std::wstring text;
        LONG level;
    } cases[] = {
        {UserInformation(L"maintenance"), 2},
        {UserInformation(L"Maintenance"), 0},
        {L"<FDT xmlns='x-schema:FDTUserInformationSchema.xml'><UserInformation userLevel='operator'/>"
         L"<UserInformation userLevel='planningEngineer'/></FDT>",
         1},
        {L"<FDT xmlns='x-schema:FDTUserInformationSchema.xml'><UserInformation/></FDT>", 0},
    };
    for (const auto& c : cases) {
        // A new user per case, so that no earlier level carries over into those expecting 0.
        CUserInfo user;
        user.LoadFromXML(c.text.c_str());
        EXPECT_EQ(user.GetUserLevel(), c.level) << c.text;
    }
}
