// The operator login (6100) and password (6200) pages against a sensor that
// grants a level only with its password: the level the DTM takes is the one
// the sensor reports back, a failed login hands nothing to the data logger,
// and no password ever shows in view data or the log.
#include "PagesCore.h"

#include "DataLogger.h"
#include "FileHandler.h"
#include "Logger.h"
#include "ModbusHandler.h"
#include "ViewManager.h"
#include "Views/SystemOperatorView.h"
#include "Views/SystemPasswordView.h"

#include "sim/OperatorLogin.h"
#include "tests/documents/RecordingLogger.h"
#include "tests/support/temproot.h"

#include "platform/ui/winuser.h"

#include <gtest/gtest.h>

#include <cwchar>

#include <algorithm>

using namespace pages;

namespace {

// Registers carry a 32-bit value low word first, so the words 1267 0000 give 0x1267, which is
// 4711. The cast before the shift keeps the upper word out of the sign bit of int.
std::uint32_t LongAt(const std::vector<std::uint16_t>& words, std::size_t i) { return words[i] | (std::uint32_t(words[i + 1]) << 16); }

// U has no entry because a logout needs no password; A has an entry whose password is 0, so a
// typed "0" is a real password here.
sim::LevelPasswords Passwords()
{
    sim::LevelPasswords passwords;
    passwords.byMask = {{sim::kMaskA, 0}, {sim::kMaskS, 4711}, {sim::kMaskD, 815}, {sim::kMaskH, 97531864}};
    return passwords;
}

// A sensor logged in at a level, a view manager and one page of the type.
template <class View>
class SystemPage : public zeltest::TempRootTest {
protected:
    explicit SystemPage() : viewManager(&core), login(Passwords())
    {
        // Stands in for the sensor's side of a write and captures this, so it works on the
        // fixture's own store and login. It returns true for the two registers it handles and
        // false for any other. The failure check comes first, so with writesFail set even a
        // correct login gets no answer and leaves the store untouched.
        core.access.onWrite = [this](int first, const std::vector<std::uint16_t>& words) {
            if (writesFail)
                throw devicefakes::CommunicationFailure();
            if (first == sim::kLoginRegister) {
                // Words 0 and 1 are the level mask asked for, words 2 and 3 the password. What
                // goes into the store is the mask Grant returns, not the one asked for, so whoever
                // reads the register back learns the sensor's decision.
                core.access.store.SetLong(sim::kLoginRegister, login.Grant(LongAt(words, 0), LongAt(words, 2)));
                return true;
            }
            if (first == sim::kPasswordRegister) {
                // The right to change a password depends on the level now held in the login
                // register, not on anything the page claims. A refusal reaches the page as a
                // failed write.
                if (!login.Change(core.access.store.GetLong(sim::kLoginRegister), LongAt(words, 0), LongAt(words, 2)))
                    throw devicefakes::CommunicationFailure(L"Exception 3", L"3");
                return true;
            }
            return false;
        };
    }

    // Puts the sensor at a level without a login, then opens a fresh page on it. Called again
    // within one test, it resets the level and the recordings but not the passwords held in login.
    void Start(const wchar_t* level)
    {
        const std::wstring levels = L"UASDH";
        const ULONG masks[] = {0x3, 0xC, 0x30, 0xC0, 0x300};
        // The two tables run in parallel, so the level must be one of the five letters. "S" is at
        // index 2 and gives 0x30.
        core.access.store.SetLong(4288, masks[levels.find(level)]);
        // The store alone changes nothing for the pages; verifying the sensor carries its level
        // over into core.identity.
        ModbusHandler(&core).VerifySensor(false);
        ASSERT_EQ(core.identity.operatorLevel, _bstr_t(level));
        page = std::make_unique<View>(viewManager);
        page->OnFirstShow(true);
        // Assigning instead of appending drops the notifications of an earlier Start. The calls
        // are cleared as well, so that Writes() afterwards tells what the apply wrote and not what
        // the first show did.
        all = core.Take();
        core.access.calls.clear();
    }
    // Sets the values, then applies as the control's button does.
    void Apply(const std::vector<std::pair<const wchar_t*, const wchar_t*>>& values)
    {
        // The edits must be accepted even when the value is bad, as with "47a1": such a value is
        // refused at apply, not while typing.
        for (const auto& [tag, value] : values)
            EXPECT_TRUE(page->OnValueChange(tag, value)) << tag;
        page->OnAction(AbstractView::kActionApply, true);
        const auto taken = core.Take();
        // Appended to those of the first show, so that a search for a password covers everything
        // since the page opened.
        all.insert(all.end(), taken.begin(), taken.end());
    }
    // The view ids the navigation offers now.
    std::wstring Navigation()
    {
        const std::wstring layout = viewManager.GetNavigationLayout().str();
        std::wstring ids;
        // The id is looked up with its quotes, single or double, so that digits inside a longer
        // number do not count. Each id found is followed by a blank, hence expectations such as
        // "6100 6200 ".
        for (LONG id : {6100, 6200})
            if (layout.find(L"'" + std::to_wstring(id) + L"'") != std::wstring::npos ||
                layout.find(L"\"" + std::to_wstring(id) + L"\"") != std::wstring::npos)
                ids += std::to_wstring(id) + L" ";
        return ids;
    }
    // What reached the notifications, every one run together.
    std::wstring AllNotifications() const
    {
        std::wstring text;
        for (const auto& n : all)
            text += n.second + L"\n";
        return text;
    }
    void WriteLevelFile(const std::string& content)
    {
        // The directory "drive_c" under the temporary root is what the code under test sees as C:,
        // and the folder has to exist before the file can be written.
        std::filesystem::create_directories(root.Path() / "drive_c" / "Talvoren");
        zeltest::WriteFile(root.Path() / "drive_c" / "Talvoren" / "talvoren.xml", content);
    }

    // The order of these members matters: viewManager takes the address of core and the page
    // refers to viewManager, so they are built in this order and destroyed in reverse.
    PagesCore core{"YVK-M"};
    ViewManager viewManager;
    sim::OperatorLogin login;
    std::unique_ptr<View> page;
    // Kind and text of each notification since the last Start, in the order sent.
    std::vector<std::pair<LONG, std::wstring>> all;
    bool writesFail = false; // the sensor stops answering writes
};

using OperatorLogin = SystemPage<SystemOperatorView>;
using OperatorPassword = SystemPage<SystemPasswordView>;

TEST_F(OperatorLogin, TheSensorDecidesTheLevel)
{
    // Created before the first login, so that the check after the loop covers the passwords of
    // every case.
    doctest::RecordingLogger log;
    // The expected writes are four words, mask then password, each low word first: 0030 0000 1267
    // 0000 is mask 0x30 (S) with 4711. A login without an answer still counts as written, as the
    // write is recorded although it fails. 4294967296 is the first value that no longer fits 32
    // bits and must stop before any write.
    const struct {
        const char* what;
        const wchar_t* start;
        const wchar_t* level;
        const wchar_t* password;
        bool sensorAnswers;
        LONG answer;
        const wchar_t* levelAfter;
        const wchar_t* loginWritten;  // the login register write, "" for none
        const wchar_t* relogin;       // what the data logger sends again, "" for nothing
        const wchar_t* message;       // the last message shown, "" for none
        const wchar_t* navigation;
    } cases[] = {
        {"right password", L"U", L"S", L"4711", true, IDeviceCorePageServices::kAnswerYes, L"S", L"0030000012670000", L"0030000012670000", L"", L"6100 6200 "},
        {"wrong password", L"U", L"S", L"4712", true, IDeviceCorePageServices::kAnswerYes, L"U", L"0030000012680000", L"", L"##SystemOperatorViewWriteRecord07",
         L"6100 "},
        {"wrong password at S: the sensor falls back to U", L"S", L"D", L"13579", true, IDeviceCorePageServices::kAnswerYes, L"U", L"00C00000350B0000", L"",
         L"##SystemOperatorViewWriteRecord07", L"6100 "},
        {"D asked and agreed", L"S", L"D", L"815", true, IDeviceCorePageServices::kAnswerYes, L"D", L"00C00000032F0000", L"00C00000032F0000", L"",
         L"6100 6200 "},
        {"D asked and declined", L"S", L"D", L"815", true, IDeviceCorePageServices::kAnswerNo, L"S", L"", L"", L"", L"6100 6200 "},
        {"no answer", L"S", L"A", L"0", false, IDeviceCorePageServices::kAnswerYes, L"S", L"000C000000000000", L"", L"##SystemOperatorViewWriteRecord06", L"6100 6200 "},
        {"not a number", L"U", L"S", L"47a1", true, IDeviceCorePageServices::kAnswerYes, L"U", L"", L"", L"##SystemOperatorViewWriteRecord06", L"6100 "},
        {"above 32 bits", L"U", L"S", L"4294967296", true, IDeviceCorePageServices::kAnswerYes, L"U", L"", L"", L"##SystemOperatorViewWriteRecord06", L"6100 "},
        {"logout needs no password", L"S", L"U", L"", true, IDeviceCorePageServices::kAnswerYes, L"U", L"0003000000000000", L"", L"", L"6100 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        core.answer = c.answer;
        core.dialogs.clear();
        core.logger.StopTrace(); // forgets the previous case's login
        Start(c.start);
        // Set after Start, so that the page opens on a sensor that answers, and taken back after
        // the apply because the re-login below has to be able to write.
        writesFail = !c.sensorAnswers;
        Apply({{L"syOpLev", c.level}, {L"syOpPas", c.password}});
        writesFail = false;

        EXPECT_EQ(core.identity.operatorLevel, _bstr_t(c.levelAfter));
        const auto writes = core.Writes();
        // Counted by register, since a granted login can write others too, such as the clock at
        // 8232. rfind with position 0 tests for the prefix.
        const auto loginWrites = std::count_if(writes.begin(), writes.end(), [](const std::wstring& w) { return w.rfind(L"Write 4288 ", 0) == 0; });
        EXPECT_EQ(loginWrites, *c.loginWritten ? 1 : 0);
        if (*c.loginWritten) {
            EXPECT_NE(std::find(writes.begin(), writes.end(), L"Write 4288 " + std::wstring(c.loginWritten)), writes.end());
        }
        // A recorded dialog holds several parts separated by bars, and the message is the last
        // one. No dialog at all counts as the empty message.
        EXPECT_EQ(core.dialogs.empty() ? std::wstring() : core.dialogs.back().substr(core.dialogs.back().rfind(L'|') + 1),
                  std::wstring(c.message));
        EXPECT_EQ(Navigation(), c.navigation);
        EXPECT_EQ(Entries(PagesCore::Last(all, 14)).at(L"syOpLev").value, c.levelAfter) << "the page shows the level granted";
        if (std::wcslen(c.password) >= 4) { // a short one shows up in any number
            EXPECT_EQ(AllNotifications().find(c.password), std::wstring::npos) << "the password is never sent back";
        }

        // The data logger's re-login repeats only a login the sensor granted.
        core.access.calls.clear();
        // Makes the logger send the login it holds. For a granted login these must be the same
        // four words the page wrote; after a refusal, a decline or a logout there must be no
        // write.
        core.logger.SetLastOperatorLevel();
        const auto relogin = core.Writes();
        EXPECT_EQ(relogin.empty() ? std::wstring() : relogin.front(), *c.relogin ? L"Write 4288 " + std::wstring(c.relogin) : L"");
    }
    // A password typed into the page is logged nowhere.
    for (const wchar_t* typed : {L"4711", L"4712"})
        EXPECT_FALSE(log.Contains(typed)) << platform::ToUtf8(typed);
}

TEST_F(OperatorLogin, ALoginTheSensorNeverConfirmedGrantsNothing)
{
    Start(L"U");
    // The sensor takes the login, then answers no more.
    const auto take = core.access.onWrite;
    // Wraps the copy of the fixture's handler, which this assignment replaces. The login itself
    // goes through and the store then holds S, but with the address at -1 the read back finds no
    // sensor, so the page cannot confirm the level.
    core.access.onWrite = [&](int first, const std::vector<std::uint16_t>& words) {
        const bool taken = take(first, words);
        core.sensorAddress = -1;
        return taken;
    };
    ASSERT_TRUE(page->OnValueChange(L"syOpLev", L"S"));
    ASSERT_TRUE(page->OnValueChange(L"syOpPas", L"4711"));
    EXPECT_FALSE(page->WriteRecord());
    EXPECT_EQ(core.identity.operatorLevel, _bstr_t(L"U"));
    // The sensor is reachable again, so a missing write below means that the logger holds no
    // login, not that sending one failed.
    core.sensorAddress = 1;
    core.access.calls.clear();
    core.logger.SetLastOperatorLevel();
    EXPECT_TRUE(core.Writes().empty()) << "nothing handed to the data logger";
}

TEST_F(OperatorLogin, TheDataLoggerForgetsTheLoginWhenAnotherSensorAnswers)
{
    Start(L"U");
    Apply({{L"syOpLev", L"S"}, {L"syOpPas", L"4711"}});
    ASSERT_EQ(core.identity.operatorLevel, _bstr_t(L"S"));
    // Another sensor of the same type at the address.
    core.access.store.SetText(1360, 8, "OTHER-PART-01");
    // The test leaves the login register at S, so the changed identity text is the difference that
    // has to make the logger drop the login.
    ModbusHandler(&core).VerifySensor(false);
    core.access.calls.clear();
    core.logger.SetLastOperatorLevel();
    EXPECT_TRUE(core.Writes().empty());
}

TEST_F(OperatorLogin, TheLevelFileOffersHAndFillsInThePassword)
{
    Start(L"U");
    // Collects the levels in a fixed order, whatever their order in the layout, and asks for a new
    // layout on each call, so a level file written in between takes effect.
    const auto choices = [&] {
        const std::wstring layout = page->GetAppLayout().str();
        std::wstring found;
        for (const wchar_t* level : {L"U", L"A", L"S", L"D", L"H"})
            if (layout.find(L"tag=\"" + std::wstring(level) + L"\"") != std::wstring::npos ||
                layout.find(L"tag='" + std::wstring(level) + L"'") != std::wstring::npos)
                found += level;
        return found;
    };
    EXPECT_EQ(choices(), L"UASD");
    EXPECT_FALSE(page->OnValueChange(L"syOpLev", L"H")) << "a level the list does not offer";
    EXPECT_NE(page->GetAppLayout().str().find(L"isPassword"), std::wstring::npos);

    // The level is written as a small "s" and must still match S. H is named nowhere in the file,
    // yet is offered once the file exists.
    WriteLevelFile("<Levels><OperatorLevel operatorLevel='s'><Password password='4711'/></OperatorLevel>"
                   "<OperatorLevel operatorLevel='A'/></Levels>");
    EXPECT_EQ(choices(), L"UASDH");
    // Discards what came before, so that the entries checked next stem from choosing S.
    core.Take();
    ASSERT_TRUE(page->OnValueChange(L"syOpLev", L"S"));
    const auto taken = core.Take();
    const auto entries = Entries(PagesCore::Last(taken, 14));
    EXPECT_EQ(entries.at(L"syOpPas").value, L"") << "filled in, but not sent";
    // The same notification that Return causes after an edit: with the password filled in, the
    // focus can go straight to apply.
    EXPECT_EQ(PagesCore::Last(taken, 70), L"false");
    EXPECT_EQ(PagesCore::Last(taken, 30), L"true");
    page->OnAction(AbstractView::kActionApply, true);
    // No password was typed, so reaching S shows that the page used the 4711 from the file,
    // although its view data showed the field empty.
    EXPECT_EQ(core.identity.operatorLevel, _bstr_t(L"S"));
}

TEST_F(OperatorLogin, ClockAndReportLine)
{
    Start(L"U");
    Apply({{L"syOpLev", L"S"}, {L"syOpPas", L"4711"}});
    const auto writes = core.Writes();
    EXPECT_TRUE(std::any_of(writes.begin(), writes.end(), [](const std::wstring& w) { return w.rfind(L"Write 8232 ", 0) == 0; }))
        << "a login at S sets the clock";
    // Without this the clock write of the login at S would still be in the list and fail the check
    // for A.
    core.access.calls.clear();
    Apply({{L"syOpLev", L"A"}, {L"syOpPas", L"0"}});
    for (const auto& w : core.Writes())
        EXPECT_NE(w.rfind(L"Write 8232 ", 0), 0u) << "not at A";

    Apply({{L"syOpLev", L"D"}, {L"syOpPas", L"815"}});
    FileHandler report;
    ASSERT_TRUE(report.OpenFile(L"C:\\Talvoren\\Doc", L"Doc_1.txt"));
    page->ExportDocumentation(report);
    // Closed before the file is read back, so that the whole line is on disk.
    EXPECT_TRUE(report.CloseFile());
    std::string line = zeltest::ReadFile(root.Path() / "drive_c" / "Talvoren" / "Doc" / "Doc_1.txt");
    // Carriage returns are dropped so that the comparison does not depend on the kind of line end.
    line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
    EXPECT_EQ(line, "##SystemViewGetAppLayout01: ##SystemOperatorViewGetAppLayout01\tD\n");
}

TEST_F(OperatorPassword, ChangesOnlyWhatWasTypedTwiceAndTheSensorTook)
{
    // A written value is the mask of the level to change, then the new password: 0030 0000 04D2
    // 0000 is S with 1234. The case at A is written and refused by the sensor, while a mismatch, a
    // letter or an empty entry stops in the page before any write.
    const struct {
        const char* what;
        const wchar_t* login;
        const wchar_t* level;
        const wchar_t* password;
        const wchar_t* confirmation;
        const wchar_t* written; // "" for nothing
        const wchar_t* message;
    } cases[] = {
        {"S changes its own", L"S", L"S", L"1234", L"1234", L"0030000004D20000", L"##SystemPasswordViewWriteRecord04"},
        {"zero", L"S", L"A", L"0", L"0", L"000C000000000000", L"##SystemPasswordViewWriteRecord04"},
        {"mismatch", L"S", L"S", L"1234", L"1235", L"", L"##SystemPasswordViewWriteRecord02"},
        {"confirmation only", L"S", L"S", L"", L"1234", L"", L"##SystemPasswordViewWriteRecord02"},
        {"nothing typed", L"S", L"S", L"", L"", L"", L"##SystemPasswordViewWriteRecord05"},
        {"a letter", L"S", L"S", L"12a4", L"12a4", L"", L"##SystemPasswordViewWriteRecord03"},
        {"the sensor refuses S at A", L"A", L"S", L"1234", L"1234", L"0030000004D20000", L"##SystemPasswordViewWriteRecord03"},
        {"D at H", L"H", L"D", L"99", L"99", L"00C0000000630000", L"##SystemPasswordViewWriteRecord04"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        core.dialogs.clear();
        // Sets the level anew for each case, but a password changed by one case stays changed for
        // those that follow.
        Start(c.login);
        Apply({{L"syOpLev", c.level}, {L"syOpNewPas", c.password}, {L"syOpConfPas", c.confirmation}});
        const auto writes = core.Writes();
        EXPECT_EQ(writes.empty() ? std::wstring() : writes.front(), *c.written ? L"Write 4292 " + std::wstring(c.written) : L"");
        ASSERT_FALSE(core.dialogs.empty());
        EXPECT_EQ(core.dialogs.back().substr(core.dialogs.back().rfind(L'|') + 1), c.message);
        const auto entries = Entries(PagesCore::Last(all, 14));
        // Both fields must be empty after the apply, whether the change succeeded or not.
        EXPECT_EQ(entries.at(L"syOpNewPas").value, L"");
        EXPECT_EQ(entries.at(L"syOpConfPas").value, L"");
        if (std::wcslen(c.password) >= 4) { // a short one shows up in any number
            EXPECT_EQ(AllNotifications().find(c.password), std::wstring::npos);
        }
    }
    // The changed password logs in; the old one no longer does.
    auto login = std::make_unique<SystemOperatorView>(viewManager);
    // The first case set S to 1234 and no later one replaced it. The old password goes first: it
    // drops the sensor from H, where the last case left it, to U, so the S that follows can only
    // come from the new password.
    for (const auto& [password, level] : {std::pair{L"4711", L"U"}, std::pair{L"1234", L"S"}}) {
        login->OnValueChange(L"syOpLev", L"S");
        login->OnValueChange(L"syOpPas", password);
        login->OnAction(AbstractView::kActionApply, true);
        EXPECT_EQ(core.identity.operatorLevel, _bstr_t(level)) << password;
    }
}

TEST_F(OperatorPassword, LevelsOfferedAndProposed)
{
    const struct {
        const wchar_t* login;
        const wchar_t* proposed;
        bool offersD;
    } cases[] = {{L"U", L"S", false}, {L"A", L"S", false}, {L"S", L"S", false}, {L"D", L"S", false}, {L"H", L"D", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, static_cast<char>(c.login[0])));
        Start(c.login);
        EXPECT_EQ(Entries(PagesCore::Last(all, 14)).at(L"syOpLev").value, c.proposed);
        const std::wstring layout = page->GetAppLayout().str();
        // The offer in the layout and the check on the edit must agree: below H, D is missing from
        // the list and is also refused when set directly.
        EXPECT_EQ(layout.find(L"tag=\"D\"") != std::wstring::npos || layout.find(L"tag='D'") != std::wstring::npos, c.offersD);
        EXPECT_EQ(page->OnValueChange(L"syOpLev", L"D"), c.offersD);
    }
    // After a change for "A" the page keeps proposing "A".
    Start(L"S");
    Apply({{L"syOpLev", L"A"}, {L"syOpNewPas", L"5"}, {L"syOpConfPas", L"5"}});
    page->OnAction(AbstractView::kActionRefresh, true);
    // Apply has already taken its own notifications, so this entry comes from the refresh and
    // shows that the choice outlasts it.
    EXPECT_EQ(Entries(PagesCore::Last(core.Take(), 14)).at(L"syOpLev").value, L"A");
}

} // namespace

TEST_F(OperatorLogin, ReturnAfterAnEditMovesTheFocusToApplyOnBothPages)
{
    // A password confirmed with Return puts the focus on apply, also for a
    // tag neither page has; the same edit without Return does not.
    Start(L"S");
    // Works on any page, and its parameter hides the fixture's page. It makes the same edit three
    // times: before a press, after one, and again without a new one.
    auto check = [this](AbstractView& page, const wchar_t* tag) {
        SCOPED_TRACE(platform::ToUtf8(tag));
        // The call reports a press since the previous call and clears it, so asking once here
        // keeps an old press from counting for the first edit.
        GetAsyncKeyState(VK_RETURN); // forget earlier presses
        page.OnValueChange(tag, L"4711");
        EXPECT_EQ(PagesCore::Last(core.Take(), 70), L"");
        platform::ui::KeyPress(VK_RETURN);
        page.OnValueChange(tag, L"4711");
        EXPECT_EQ(PagesCore::Last(core.Take(), 70), L"false");
        page.OnValueChange(tag, L"4711");
        EXPECT_EQ(PagesCore::Last(core.Take(), 70), L"") << "one press moves the focus once";
    };
    check(*page, L"syOpPas");
    check(*page, L"noSuchTag");
    // The fixture's own page is the login page, so the password page is made here. Its first
    // notifications are taken away before the checks, which expect none of kind 70 at the start.
    SystemPasswordView password(viewManager);
    password.OnFirstShow(true);
    core.Take();
    check(password, L"syOpNewPas");
    check(password, L"syOpConfPas");
    check(password, L"noSuchTag");
}
