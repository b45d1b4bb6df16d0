/*
 * Checks dialog behaviour: dialog-unit scaling, building windows from templates, tab order,
 * keyboard handling and resource lookup. Most tests fill a DLGTEMPLATEW from Item entries, create
 * the dialog with RecordingDialog as its procedure, then look at window state or at the command
 * log that procedure fills. Simulated keys go through Pump, which has to run before their effects
 * are checked. The log is static and outlives a test, so the fixture empties it at the start of
 * each one and destroys the dialog at the end.
 */
#include "uitest.h"

#include "platform/ui/resources.h"
#include "platform/ui/wingdi.h"

#include <gtest/gtest.h>

using namespace uitest;
using platform::ui::PumpMessages;

namespace {

// Holds pairs of control id and notification code in order of arrival. A dialog procedure is a
// plain function with no fixture at hand, so it reaches the log through this static.
std::vector<std::pair<int, int>>& Commands()
{
    static std::vector<std::pair<int, int>> c;
    return c;
}

// TRUE for WM_INITDIALOG lets the dialog manager choose the first focus, which the focus checks
// count on. WM_COMMAND is logged without ending the dialog, so the window is still there after
// Escape; FALSE for other messages asks for the default handling.
INT_PTR CALLBACK RecordingDialog(HWND, UINT msg, WPARAM wParam, LPARAM)
{
    if (msg == WM_COMMAND) {
        Commands().push_back({LOWORD(wParam), HIWORD(wParam)});
        return TRUE;
    }
    return msg == WM_INITDIALOG;
}

// Positions are in dialog units, not pixels, and the size is fixed at 50 by 14 units. WS_VISIBLE
// is added to whatever style is passed.
DLGITEMTEMPLATEW Item(const wchar_t* cls, WORD id, DWORD style, short x, short y, const wchar_t* text = L"")
{
    DLGITEMTEMPLATEW i;
    i.className = cls;
    i.text = text;
    i.id = id;
    i.style = style | WS_VISIBLE;
    i.x = x, i.y = y, i.cx = 50, i.cy = 14;
    return i;
}

// Runs the queue the way a dialog's message loop does.
void Pump(HWND dialog)
{
    MSG msg;
    // IsDialogMessageW must see each message first, since it takes the navigation keys. If
    // TranslateMessage ran before it, a Tab would become a character for the focused control.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        if (!IsDialogMessageW(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
}

class Dialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::ui::ResetInputState();
        Commands().clear();
    }
    void TearDown() override
    {
        // Null when a test made no dialog through the fixture. The queue is drained after the
        // destruction so that leftover messages do not reach the next test.
        if (m_dialog)
            DestroyWindow(m_dialog);
        PumpMessages();
    }
    HWND Create(DLGTEMPLATEW t)
    {
        m_dialog = CreateDialogIndirectParamW(nullptr, &t, nullptr, &RecordingDialog, 0);
        return m_dialog;
    }
    HWND m_dialog = nullptr;
};

TEST(DialogUnits, BaseUnitsAreSixByThirteen)
{
    // A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of the
    // base height: 640 * 6 / 4 = 960 and 480 * 13 / 8 = 780.
    EXPECT_EQ(GetDialogBaseUnits(), static_cast<LONG>(MAKELONG(6, 13)));
    RECT r{0, 0, 640, 480};
    MapDialogRect(nullptr, &r);
    EXPECT_EQ(r.right, 960);
    EXPECT_EQ(r.bottom, 780);
}

TEST_F(Dialogs, TemplateMakesControlsAndFocusesTheFirstTabItem)
{
    DLGTEMPLATEW t;
    t.style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
    t.cx = 200, t.cy = 100;
    t.fontFace = L"Tahoma";
    // The static comes first but has no WS_TABSTOP, so the first focus belongs to the edit field.
    t.items = {Item(L"Static", 10, SS_LEFT, 4, 4, L"Name"), Item(L"Edit", 11, WS_TABSTOP | WS_BORDER, 60, 4),
               Item(L"Button", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 60, 30, L"OK")};
    HWND dlg = Create(t);
    ASSERT_NE(dlg, nullptr);
    RECT r{};
    GetClientRect(dlg, &r);
    EXPECT_EQ(r.right, 300);
    EXPECT_EQ(r.bottom, 163); // 100 * 13 / 8, rounded
    HWND edit = GetDlgItem(dlg, 11);
    EXPECT_EQ(GetFocus(), edit);
    // Window rectangles are in screen coordinates, so the corner is converted before comparing: 60
    // * 6 / 4 = 90, and 4 * 13 / 8 = 6.5 rounds up to 7.
    GetWindowRect(edit, &r);
    POINT p{r.left, r.top};
    ScreenToClient(dlg, &p);
    EXPECT_EQ(p.x, 90);
    EXPECT_EQ(p.y, 7);
    EXPECT_NE(SendMessageW(edit, WM_GETFONT, 0, 0), 0);
}

TEST_F(Dialogs, TabOrderRecursesIntoControlParentsAndSkipsHiddenAndDisabled)
{
    HWND top = Make(nullptr, 0, 0, 300, 300);
    HWND first = Make(top, 0, 0, 10, 10, WS_VISIBLE | WS_TABSTOP, 0, 1);
    HWND group = Make(top, 0, 20, 100, 100, WS_VISIBLE, WS_EX_CONTROLPARENT, 2);
    HWND inner1 = Make(group, 0, 0, 10, 10, WS_VISIBLE | WS_TABSTOP, 0, 3);
    Make(group, 0, 20, 10, 10, WS_VISIBLE | WS_TABSTOP | WS_DISABLED, 0, 4);
    Make(group, 0, 40, 10, 10, WS_TABSTOP, 0, 5); // hidden
    HWND inner2 = Make(group, 0, 60, 10, 10, WS_VISIBLE | WS_TABSTOP, 0, 6);
    Make(top, 0, 130, 10, 10, WS_VISIBLE, 0, 7); // no tab stop
    // The child below is visible and a tab stop itself; only its hidden parent keeps it out of the
    // walk.
    HWND hiddenGroup = Make(top, 0, 150, 100, 20, 0, WS_EX_CONTROLPARENT, 8);
    Make(hiddenGroup, 0, 0, 10, 10, WS_VISIBLE | WS_TABSTOP, 0, 9);
    HWND last = Make(top, 0, 180, 10, 10, WS_VISIBLE | WS_TABSTOP, 0, 10);

    std::vector<HWND> forward;
    // A null start yields the first tab stop. Four windows qualify, so the fifth entry shows the
    // walk wrapping round to the start.
    HWND h = GetNextDlgTabItem(top, nullptr, FALSE);
    for (int i = 0; i < 5; ++i, h = GetNextDlgTabItem(top, h, FALSE))
        forward.push_back(h);
    EXPECT_EQ(forward, (std::vector<HWND>{first, inner1, inner2, last, first}));
    EXPECT_EQ(GetNextDlgTabItem(top, first, TRUE), last);
    EXPECT_EQ(GetNextDlgTabItem(top, inner2, TRUE), inner1);
    // From a window that is no tab stop the walk goes on from its place.
    EXPECT_EQ(GetNextDlgTabItem(top, GetDlgItem(top, 7), FALSE), last);
    DestroyWindow(top);
}

TEST_F(Dialogs, DialogMessagesMoveFocusAndPressTheDefaultButton)
{
    DLGTEMPLATEW t;
    t.style = WS_POPUP | WS_VISIBLE;
    t.cx = 200, t.cy = 100;
    // WS_GROUP on the first radio button opens the group and WS_GROUP on OK closes it, so the
    // arrow keys move between 20 and 21 only. Button 21 has no WS_TABSTOP of its own.
    t.items = {Item(L"Edit", 11, WS_TABSTOP, 4, 4), Item(L"Button", 20, BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 4, 20, L"One"),
               Item(L"Button", 21, BS_AUTORADIOBUTTON, 4, 36, L"Two"), Item(L"Button", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 100, 60),
               Item(L"Button", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 150, 60)};
    HWND dlg = Create(t);
    HWND edit = GetDlgItem(dlg, 11);
    ASSERT_EQ(GetFocus(), edit);
    Pump(dlg);

    platform::ui::TextInput(L"ab");
    platform::ui::KeyPress(VK_TAB);
    Pump(dlg);
    wchar_t text[8];
    GetWindowTextW(edit, text, 8);
    EXPECT_STREQ(text, L"ab"); // the TAB made no character
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 20));

    // An arrow key moves the focus within the group and also checks the button it reaches, which
    // clears the other one.
    platform::ui::KeyPress(VK_DOWN);
    Pump(dlg);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 21));
    EXPECT_EQ(IsDlgButtonChecked(dlg, 21), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(dlg, 20), static_cast<UINT>(BST_UNCHECKED));

    platform::ui::KeyPress(VK_TAB, true);
    Pump(dlg);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 20)); // the group's tab stop
    platform::ui::KeyPress(VK_TAB, true);
    Pump(dlg);
    EXPECT_EQ(GetFocus(), edit);

    // Typing and the radio buttons send WM_COMMAND notifications too, so the log is emptied before
    // the keys under test. The edit field has the focus, hence Return goes to the default button.
    Commands().clear();
    platform::ui::KeyPress(VK_RETURN);
    platform::ui::KeyPress(VK_ESCAPE);
    Pump(dlg);
    EXPECT_EQ(Commands(), (std::vector<std::pair<int, int>>{{IDOK, BN_CLICKED}, {IDCANCEL, BN_CLICKED}}));

    // Return on a push button presses that one; WM_NEXTDLGCTL by handle.
    SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, IDCANCEL)), TRUE);
    Commands().clear();
    platform::ui::KeyPress(VK_RETURN);
    Pump(dlg);
    EXPECT_EQ(Commands(), (std::vector<std::pair<int, int>>{{IDCANCEL, BN_CLICKED}}));
}

TEST_F(Dialogs, ModuleResourceTableServesDialogsStringsAndDataFiles)
{
    // A function's address serves as the module handle. The table found under it is the one that
    // CreateDialogParamW and LoadStringW search when given the same handle.
    HINSTANCE module = reinterpret_cast<HINSTANCE>(&Commands);
    auto* table = platform::ModuleResources(module);
    ASSERT_NE(table, nullptr);
    DLGTEMPLATEW t;
    t.style = WS_POPUP;
    t.cx = 40, t.cy = 16;
    t.items = {Item(L"Static", 5, SS_LEFT, 0, 0, L"x")};
    table->AddDialog(platform::ResourceKey::From(MAKEINTRESOURCEW(100)), t);
    table->AddString(7, L"Seven");
    // Stored in the fixture's member directly, so TearDown destroys this dialog as well.
    m_dialog = CreateDialogParamW(module, MAKEINTRESOURCEW(100), nullptr, &RecordingDialog, 0);
    ASSERT_NE(m_dialog, nullptr);
    EXPECT_NE(GetDlgItem(m_dialog, 5), nullptr);
    EXPECT_FALSE(IsWindowVisible(m_dialog));
    EXPECT_EQ(CreateDialogParamW(module, MAKEINTRESOURCEW(101), nullptr, &RecordingDialog, 0), nullptr);

    wchar_t buffer[4];
    // Four characters of room hold three letters and the terminator, so "Seven" is cut to "Sev"
    // and the count returned leaves out the terminator. An unknown id gives 0.
    EXPECT_EQ(LoadStringW(module, 7, buffer, 4), 3);
    EXPECT_STREQ(buffer, L"Sev");
    EXPECT_EQ(LoadStringW(module, 8, buffer, 4), 0);

    // The same container as a data file.
    platform::ResourceTable file;
    file.AddString(1, L"One");
    file.AddData(RT_GROUP_ICON, platform::ResourceKey::From(L"Help"), {1, 2, 3});
    platform::ResourceTable read;
    ASSERT_TRUE(read.Read(file.Write()));
    EXPECT_EQ(*read.String(1), L"One");
    // Added as "Help" and found as "HELP": names match without regard to case, also after the
    // round trip.
    EXPECT_EQ(*read.Data(RT_GROUP_ICON, platform::ResourceKey::From(L"HELP")), (std::vector<BYTE>{1, 2, 3}));
    // Losing a single byte at the end makes the read fail, and string 1 cannot be found in the
    // table afterwards.
    auto cut = file.Write();
    cut.resize(cut.size() - 1);
    platform::ResourceTable broken;
    EXPECT_FALSE(broken.Read(cut));
    EXPECT_EQ(broken.String(1), nullptr);
}

} // namespace
