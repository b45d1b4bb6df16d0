// The communication DTM's operator (800), password (850) and device table
// (200) pages over a fake core: the level follows only a right password,
// no password ever reaches view data, the device table writes only what was
// changed and takes only what the child holds.
#include "FakeServices.h"

#include "ComOperatorView.h"
#include "ComPasswordView.h"
#include "DTMCoreImpl.h"
#include "DeviceTableView.h"
#include "FileHandler.h"
#include "LanguageSupport.h"
#include "Logger.h"
#include "PasswordHash.h"
#include "ViewManager.h"

#include "tests/documents/RecordingLogger.h"

#include "tests/support/temproot.h"

#include "platform/msxml/msxml.h"
#include "platform/ui/winuser.h"

#include <gtest/gtest.h>

#include <cwchar>

namespace {

// Expected messages are looked up by key in the same language table, so the tests hold for
// whatever wording or language is loaded.
std::wstring Text(const wchar_t* key) { return CLanguageSupport::GetInstance()->GetText(key).str(); }

// An attribute of a tag's entry in a view data document ("<none>" without
// the tag).
std::wstring ValueOf(const std::wstring& viewData, const wchar_t* tag, const wchar_t* attribute = L"value")
{
    IXMLDOMDocument2Ptr document;
    document.CreateInstance(__uuidof(DOMDocument30));
    if (document->loadXML(_bstr_t(viewData.c_str())) != VARIANT_TRUE)
        return L"<bad>";
    // The tag goes into the XPath literal unescaped, so it must not contain an apostrophe.
    IXMLDOMElementPtr entry = document->selectSingleNode((std::wstring(L"/ViewData/ControlData[@tag='") + tag + L"']").c_str());
    if (!entry)
        return L"<none>";
    // An absent attribute comes back as a variant that holds no string and is returned as "". A
    // test that expects "" therefore cannot tell an empty attribute from a missing one. The true
    // flag makes _bstr_t copy the string, because the variant still owns and frees its own.
    const _variant_t value = entry->getAttribute(attribute);
    return value.vt == VT_BSTR ? _bstr_t(value.bstrVal, true).str() : L"";
}

// GoogleTest builds a new fixture for each test, so the fake core and the view manager start fresh
// every time. Within one test they live on, and the table loops below have to reset what a case
// depends on.
class CommLogin : public zeltest::TempRootTest {
protected:
    // Every notification text so far, run together.
    std::wstring Everything()
    {
        // The lock is held for the whole walk, so the list cannot change under the loop for anyone
        // who takes the same lock. The line break after each text stops the end of one and the
        // start of the next from forming a false password match.
        std::lock_guard<std::mutex> guard(core.lock);
        std::wstring text;
        for (const auto& n : core.notifications)
            text += n.text + L"\n";
        return text;
    }
    // Sets the values in the order given and then applies once, as a user filling in the page
    // would. A refused value is recorded as a failure, but the apply still runs.
    void Apply(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> values)
    {
        for (const auto& [tag, value] : values)
            EXPECT_TRUE(views.SetValue(tag, value)) << platform::ToUtf8(tag);
        views.OnAction(AbstractView::kActionApply);
    }

    // The core must stay declared before the view manager: members are built in this order and
    // destroyed in reverse, so the reference given to views is valid for its whole life.
    FakeServices core{10};
    ViewManager views{core};
};

TEST_F(CommLogin, OperatorLevelFollowsOnlyARightPassword)
{
    // Created before the loop, so the check after the loop covers what every case logged.
    doctest::RecordingLogger log;
    // Each row gives the level at the start, the input, and the level expected afterwards. In the
    // H rows, answer 6 is agreement and 7 is refusal. Page 850 is expected exactly where the
    // resulting level is S.
    const struct {
        const char* what;
        const wchar_t* start;
        const wchar_t* level;
        const wchar_t* password;
        bool levelFile;
        LONG answer;
        bool entryForS;
        const wchar_t* after;
        const wchar_t* message; // key of the last message, "" for none
        bool offers850;
    } cases[] = {
        {"right password", L"U", L"S", L"58203174", false, 4, true, L"S", L"", true},
        {"wrong password", L"U", L"S", L"58203175", false, 4, true, L"U", L"ComOperatorViewCommit04", false},
        {"wrong password keeps the level in force", L"S", L"S", L"13579", false, 4, true, L"S", L"ComOperatorViewCommit04", true},
        {"no settings entry refuses even an empty password", L"U", L"S", L"", false, 4, false, L"U", L"ComOperatorViewCommit04", false},
        {"not digits", L"U", L"S", L"5820317a", false, 4, true, L"U", L"ComOperatorViewCommit04", false},
        {"H asked and agreed", L"U", L"H", L"91746035", true, 6, true, L"H", L"ComOperatorViewCommit02", false},
        {"H asked and declined", L"S", L"H", L"91746035", true, 7, true, L"S", L"ComOperatorViewCommit02", true},
        {"logout needs no password", L"S", L"U", L"x1", false, 4, true, L"U", L"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The H rows need this file before the page is created, since H is accepted as a level
        // only when the file was there at the last read. Removing a file that does not exist is no
        // error, so the order of the rows does not matter here.
        const auto levelFile = root.Path() / "drive_c" / "Talvoren" / "talvoren.xml";
        std::filesystem::create_directories(levelFile.parent_path());
        if (c.levelFile)
            zeltest::WriteFile(levelFile, "<Levels/>");
        else
            std::filesystem::remove(levelFile);
        // The map is rebuilt for each case, so an S entry from the previous row cannot survive
        // into the row that tests its absence.
        core.passwords = {{L"H", L"91746035"}};
        if (c.entryForS)
            core.passwords[L"S"] = L"58203174";
        core.operatorLevel = c.start;
        core.answer = c.answer;
        core.dialogs.clear();
        core.notifications.clear();
        // The counter runs on through all cases, so the check below compares the difference, not
        // the total.
        const int publications = core.publications;
        views.CreateView(ComOperatorView::kViewId);
        Apply({{L"setOperator", c.level}, {L"enterPass", c.password}});

        EXPECT_EQ(core.operatorLevel.str(), c.after);
        EXPECT_EQ(core.dialogs.empty() ? std::wstring() : core.dialogs.back(), *c.message ? Text(c.message) : L"");
        const auto entries = views.NavigationEntries();
        EXPECT_EQ(std::find(entries.begin(), entries.end(), 850) != entries.end(), c.offers850);
        EXPECT_EQ(ValueOf(core.Last(14), L"setOperator"), c.after) << "the page shows the level in force";
        // The entered password is blanked after every commit, whether it was accepted, refused or
        // not needed.
        EXPECT_EQ(ValueOf(core.Last(14), L"enterPass"), L"");
        // The length check also keeps out the empty password: find with an empty string returns 0,
        // never npos, so that row would fail every time.
        if (std::wcslen(c.password) >= 4) { // a short one shows up in any number
            EXPECT_EQ(Everything().find(c.password), std::wstring::npos) << "no password in any notification";
        }
        // Only a declined question leaves the publication count alone. A wrong password still
        // publishes once, although the level does not rise.
        const bool declined = c.answer == 7;
        EXPECT_EQ(core.publications - publications, declined ? 0 : 1);
        // The identification line ends with the level (sent on every commit
        // and on the page change).
        EXPECT_EQ(core.Last(50).substr(core.Last(50).size() - 1), c.after);
    }
    // A password typed into the page is logged nowhere.
    for (const wchar_t* typed : {L"58203174", L"58203175", L"91746035"})
        EXPECT_FALSE(log.Contains(typed)) << platform::ToUtf8(typed);
}

TEST_F(CommLogin, LevelFileOffersHAndFillsInThePassword)
{
    views.CreateView(ComOperatorView::kViewId);
    // Without the level file, H is missing from the layout and is also refused as a value two
    // lines further on.
    EXPECT_EQ(core.Last(12).find(L"tag=\"H\""), std::wstring::npos);
    EXPECT_NE(core.Last(12).find(L"isPassword"), std::wstring::npos);
    EXPECT_FALSE(views.SetValue(L"setOperator", L"H"));

    std::filesystem::create_directories(root.Path() / "drive_c" / "Talvoren");
    zeltest::WriteFile(root.Path() / "drive_c" / "Talvoren" / "talvoren.xml",
                       "<L><OperatorLevel operatorLevel='S'><Password password='58203174'/></OperatorLevel></L>");
    // With the list emptied, a layout found after the read must have been sent by that read and
    // not by CreateView.
    core.notifications.clear();
    views.OnAction(AbstractView::kActionRead);
    EXPECT_NE(core.Last(12), L"<none>") << "the changed level list is sent again";
    EXPECT_TRUE(views.SetValue(L"setOperator", L"H"));
    // Choosing S takes the password from the file. The focus goes to apply and the field in the
    // view data stays empty, yet the apply reaches S without this test typing a password.
    EXPECT_TRUE(views.SetValue(L"setOperator", L"S"));
    EXPECT_EQ(core.Last(70), L"false");
    EXPECT_EQ(ValueOf(core.Last(14), L"enterPass"), L"");
    views.OnAction(AbstractView::kActionApply);
    EXPECT_EQ(core.operatorLevel.str(), L"S");
}

TEST_F(CommLogin, PasswordChangeStoresOnlyWhatWasTypedTwice)
{
    // The "stored" row must stay last: the logins after the loop rely on 1234 still being the
    // password for S. In the H row both entries match, but there is no H entry to replace, so the
    // change is refused and S keeps its password.
    const struct {
        const char* what;
        const wchar_t* level;
        const wchar_t* password;
        const wchar_t* confirmation;
        const wchar_t* storedS; // afterwards
        const wchar_t* message; // "" for none
        const wchar_t* why;     // after the message: why it was not stored
    } cases[] = {
        {"confirmation only", L"S", L"", L"1234", L"58203174", L"", L""},
        {"mismatch", L"S", L"1234", L"1235", L"58203174", L"ComPasswordViewCommit02", L""},
        {"not digits", L"S", L"12a4", L"12a4", L"58203174", L"ComPasswordViewCommit04", L"ComPasswordViewCommit05"},
        {"no entry for the level in force", L"H", L"1234", L"1234", L"58203174", L"ComPasswordViewCommit04", L"ComPasswordViewCommit06"},
        {"stored", L"S", L"1234", L"1234", L"1234", L"ComPasswordViewCommit03", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        core.passwords = {{L"S", L"58203174"}};
        core.operatorLevel = c.level;
        core.dialogs.clear();
        core.notifications.clear();
        views.CreateView(ComPasswordView::kViewId);
        Apply({{L"newPass", c.password}, {L"confirmPass", c.confirmation}});
        EXPECT_EQ(core.passwords[L"S"], c.storedS);
        // The reason follows the message after one space. For "not digits" the expected dialog is
        // the Commit04 text, a space, then the Commit05 text.
        EXPECT_EQ(core.dialogs.empty() ? std::wstring() : core.dialogs.back(),
                  (*c.message ? Text(c.message) : L"") + (*c.why ? L" " + Text(c.why) : L""));
        EXPECT_EQ(ValueOf(core.Last(14), L"newPass"), L"");
        EXPECT_EQ(ValueOf(core.Last(14), L"confirmPass"), L"");
        if (std::wcslen(c.password) >= 4) { // a short one shows up in any number
            EXPECT_EQ(Everything().find(c.password), std::wstring::npos);
        }
    }
    // The next login at S needs the new password.
    core.operatorLevel = L"U";
    views.CreateView(ComOperatorView::kViewId);
    Apply({{L"setOperator", L"S"}, {L"enterPass", L"58203174"}});
    EXPECT_EQ(core.operatorLevel.str(), L"U");
    // The level is set again because a refused login puts the page back to the level in force,
    // here U.
    Apply({{L"setOperator", L"S"}, {L"enterPass", L"1234"}});
    EXPECT_EQ(core.operatorLevel.str(), L"S");
}

// The real core: "S" against the settings document, "H" against the
// shipped hash; anything else refuses.
TEST_F(CommLogin, CoreChecksPasswordsAgainstStoredHashes)
{
    CDTMCoreImpl real;
    // The settings file receives the hash, not the password. ASSERT ends the test here, since the
    // checks for S mean nothing without the entry.
    ASSERT_TRUE(FileHandler().UpdateSettingsFile(PasswordHash::Hash(L"4711")));
    EXPECT_TRUE(real.CheckOperatorPassword(L"S", L"4711"));
    EXPECT_FALSE(real.CheckOperatorPassword(L"S", L"4712"));
    // U and the unknown level A are refused whatever comes with them, even the password that is
    // right for S.
    EXPECT_FALSE(real.CheckOperatorPassword(L"U", L""));
    EXPECT_FALSE(real.CheckOperatorPassword(L"A", L"4711"));
    // The built-in hash may be empty. H is then refused even with the matching password, so the
    // expected result follows from whether the hash is there.
    const bool shipped = real.GetBuiltIns().Get(L"OperatorPassword").length() > 0;
    EXPECT_EQ(real.CheckOperatorPassword(L"H", L"91746035"), shipped);
    EXPECT_FALSE(real.CheckOperatorPassword(L"H", L"91746036"));
    ASSERT_TRUE(real.SetOperatorPassword(L"S", L"13579"));
    EXPECT_TRUE(real.CheckOperatorPassword(L"S", L"13579"));
    // The throw must come before anything is stored: the next check shows that 13579 is still in
    // force.
    EXPECT_THROW(real.SetOperatorPassword(L"S", L"1357x"), std::runtime_error);
    EXPECT_TRUE(real.CheckOperatorPassword(L"S", L"13579"));
}

// --- device table ----------------------------------------------------------------------------------

TEST_F(CommLogin, DeviceTableWritesOnlyChangedRowsThatTheChildTakes)
{
    // Rows are numbered from 1 in the order of this list, so DeviceAddress2 belongs to B, and each
    // row has one id in the 1000s and one in the 2000s.
    core.children = {L"A", L"B", L"C"};
    core.addresses = {{L"A", 1}, {L"B", 2}, {L"C", 3}};
    views.CreateView(DeviceTableView::kViewId);
    const std::wstring layout = core.Last(12);
    for (const wchar_t* id : {L"1001", L"1002", L"1003", L"2001", L"2002", L"2003"})
        EXPECT_NE(layout.find(std::wstring(L"\"") + id + L"\""), std::wstring::npos) << platform::ToUtf8(id);
    EXPECT_EQ(layout.find(L"\"1004\""), std::wstring::npos);
    EXPECT_NE(layout.find(L"Sensor B"), std::wstring::npos);
    EXPECT_NE(layout.find(L"tag=\"255\""), std::wstring::npos);
    EXPECT_EQ(layout.find(L"tag=\"0\""), std::wstring::npos);
    for (const wchar_t* row : {L"DeviceAddress1", L"DeviceAddress2", L"DeviceAddress3"})
        EXPECT_NE(ValueOf(core.Last(14), row), L"<none>");
    EXPECT_EQ(core.Last(30), L"false");

    EXPECT_FALSE(views.SetValue(L"DeviceAddress9", L"4")) << "no such row";
    EXPECT_TRUE(views.SetValue(L"DeviceAddress2", L"17"));
    EXPECT_EQ(core.Last(30), L"true");
    views.OnAction(AbstractView::kActionApply);
    EXPECT_EQ(core.childAddresses, (std::vector<std::wstring>{L"B=17"})) << "only the changed row";
    EXPECT_EQ(ValueOf(core.Last(14), L"DeviceAddress2"), L"17");
    EXPECT_EQ(core.Last(30), L"false");

    // A child that does not take the address keeps showing its own; a text
    // that is no address from 1 to 255 is written nowhere.
    core.childAddresses.clear();
    core.refusesAddress = {L"A"};
    EXPECT_TRUE(views.SetValue(L"DeviceAddress1", L"40"));
    // The page accepts 256 as an edit and drops it only on apply, so row 2 falls back to 17 from
    // the earlier apply.
    EXPECT_TRUE(views.SetValue(L"DeviceAddress2", L"256"));
    EXPECT_TRUE(views.SetValue(L"DeviceAddress3", L"255"));
    views.OnAction(AbstractView::kActionApply);
    // A=40 is listed because the fake records the attempt, although A refuses it. The refusal does
    // not stop the later rows: C=255 is still written.
    EXPECT_EQ(core.childAddresses, (std::vector<std::wstring>{L"A=40", L"C=255"}));
    EXPECT_EQ(ValueOf(core.Last(14), L"DeviceAddress1"), L"1");
    EXPECT_EQ(ValueOf(core.Last(14), L"DeviceAddress2"), L"17");
    EXPECT_EQ(ValueOf(core.Last(14), L"DeviceAddress3"), L"255");

    // When the read after the apply fails, a row whose child refused the
    // address still shows the edit as not applied.
    core.refusesAddress = {L"A"};
    EXPECT_TRUE(views.SetValue(L"DeviceAddress1", L"41"));
    // Only the read that follows the write is meant to fail, so the flag is set just before the
    // apply and cleared right after it.
    core.failChildren = true;
    views.OnAction(AbstractView::kActionApply);
    core.failChildren = false;
    // Row 3 already holds 255, so this edit brings no new address. The modified mark checked next
    // belongs to row 1, whose 41 was refused.
    EXPECT_TRUE(views.SetValue(L"DeviceAddress3", L"255"));
    EXPECT_EQ(ValueOf(core.Last(14), L"DeviceAddress1", L"modified"), L"1");
    EXPECT_EQ(core.Last(30), L"true");

    // A fourth child: the next read sends the layout with four rows.
    core.children.push_back(L"D");
    core.notifications.clear();
    views.OnAction(AbstractView::kActionRead);
    EXPECT_NE(core.Last(12).find(L"\"2004\""), std::wstring::npos);
}

TEST_F(CommLogin, DeviceTableListsNoMoreThan256Children)
{
    views.CreateView(DeviceTableView::kViewId);
    EXPECT_EQ(core.Last(14).find(L"ControlData"), std::wstring::npos) << "no children, no entries";
    EXPECT_EQ(core.Last(30), L"false");
    // 300 children go past the limit. Names count from 0 and rows from 1, so the last one listed
    // is Child255 in row 256, and Child256 gets no row.
    for (int i = 0; i < 300; ++i)
        core.children.push_back(L"Child" + std::to_wstring(i));
    views.OnAction(AbstractView::kActionRead);
    EXPECT_NE(ValueOf(core.Last(14), L"DeviceAddress256"), L"<none>");
    EXPECT_EQ(ValueOf(core.Last(14), L"DeviceAddress257"), L"<none>");
}

} // namespace

TEST_F(CommLogin, ReturnAfterAnEditMovesTheFocusToApplyOnEveryPage)
{
    // A value typed and confirmed with Return, also for a tag no control of
    // the page has, puts the focus on apply; the same edit without Return
    // leaves it where it is (the device table moves it after every address).
    core.operatorLevel = L"S";
    // Level S makes the password page available and child A gives the device table its first row.
    // Without them the IsOffered check or the DeviceAddress1 case would fail.
    core.children = {L"A"};
    core.addresses = {{L"A", 1}};
    const struct {
        LONG view;
        const wchar_t* tag;
        bool focusWithoutReturn;
    } cases[] = {
        {ComOperatorView::kViewId, L"enterPass", false},
        {ComPasswordView::kViewId, L"newPass", false},
        {ComPasswordView::kViewId, L"confirmPass", false},
        {DeviceTableView::kViewId, L"DeviceAddress1", true},
        {ComOperatorView::kViewId, L"noSuchTag", false},
        {ComPasswordView::kViewId, L"noSuchTag", false},
        {DeviceTableView::kViewId, L"noSuchTag", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.view) + " " + platform::ToUtf8(c.tag));
        ASSERT_TRUE(views.IsOffered(c.view));
        views.CreateView(c.view);
        // GetAsyncKeyState also reports a press since the previous call, and reading it clears
        // that report. Without this call, a Return left from an earlier case could move the focus
        // on the first edit.
        GetAsyncKeyState(VK_RETURN); // forget earlier presses
        core.notifications.clear();
        // The result is ignored because the rows with an unknown tag are about the focus, not
        // about whether the value is taken. The values 12, 13 and 14 differ so that each call is a
        // real edit.
        views.SetValue(c.tag, L"12");
        EXPECT_EQ(core.Last(70), c.focusWithoutReturn ? L"false" : L"<none>");

        core.notifications.clear();
        platform::ui::KeyPress(VK_RETURN);
        views.SetValue(c.tag, L"13");
        EXPECT_EQ(core.Last(70), L"false");

        // No key is pressed before this third edit. The second one used up the press, so the pages
        // that need Return must send no focus change now.
        core.notifications.clear();
        views.SetValue(c.tag, L"14");
        EXPECT_EQ(core.Last(70), c.focusWithoutReturn ? L"false" : L"<none>") << "one press moves the focus once";
    }
}
