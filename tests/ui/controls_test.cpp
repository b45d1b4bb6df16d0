// The built-in controls (Edit, Static, Button, ComboBox) driven through
// synthetic input and the message loop; their parent logs what they send.
#include "uitest.h"

#include "platform/kernel/atlwin.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/render.h"

#include <gtest/gtest.h>

using namespace uitest;

namespace {

class Controls : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::ui::ResetInputState();
        m_top = Make(nullptr, 50, 40, 420, 300);
        SetFocus(m_top);
        PumpMessages();
        Log().clear();
    }
    void TearDown() override
    {
        DestroyWindow(m_top);
        PumpMessages();
    }
    static int PumpMessages() { return platform::ui::PumpMessages(); }
    HWND Child(const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y, int cx, int cy, int id, DWORD exStyle = 0)
    {
        HWND h = CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, m_top,
                                 reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), nullptr, nullptr);
        SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
        return h;
    }
    int Count(int id, int code)
    {
        auto c = Commands();
        return static_cast<int>(std::count(c.begin(), c.end(), std::pair<int, int>{id, code}));
    }
    HWND m_top = nullptr;
};

// A subclass that records the clipboard messages before the edit gets them.
std::vector<UINT>& Seen()
{
    static std::vector<UINT> seen;
    return seen;
}
WNDPROC g_editProc = nullptr;
LRESULT CALLBACK RecordingEdit(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_PASTE || msg == WM_COPY || msg == WM_CUT || msg == WM_UNDO || msg == WM_CLEAR)
        Seen().push_back(msg);
    return CallWindowProcW(g_editProc, hwnd, msg, wParam, lParam);
}

TEST_F(Controls, EditTypingLimitsAndModifyFlag)
{
    HWND edit = Child(L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, 10, 10, 150, 24, 11, WS_EX_CLIENTEDGE);
    SetFocus(edit);
    Log().clear();

    Type(L"abc");
    EXPECT_EQ(Text(edit), L"abc");
    EXPECT_TRUE(SendMessageW(edit, EM_GETMODIFY, 0, 0));
    EXPECT_EQ(Count(11, EN_CHANGE), 3); // one per character

    SetWindowTextW(edit, L"12");
    EXPECT_FALSE(SendMessageW(edit, EM_GETMODIFY, 0, 0)); // text set by the program
    DWORD lo = 9, hi = 9;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
    EXPECT_EQ(lo, 0u);
    EXPECT_EQ(hi, 0u);

    // A limit of 5 stops the sixth character and says so.
    SendMessageW(edit, EM_LIMITTEXT, 5, 0);
    SendMessageW(edit, EM_SETSEL, 2, 2);
    Log().clear();
    Type(L"3456");
    EXPECT_EQ(Text(edit), L"12345");
    EXPECT_EQ(Count(11, EN_MAXTEXT), 1);
    EXPECT_EQ(Count(11, EN_CHANGE), 3);

    // Keys: Home, Shift+End selects, Backspace deletes the selection.
    Press(VK_HOME);
    Press(VK_RIGHT);
    Press(VK_END, true);
    Press(VK_BACK);
    EXPECT_EQ(Text(edit), L"1");

    // Ctrl+Z gives the text back; a second Ctrl+Z redoes.
    Press('Z', false, true);
    EXPECT_EQ(Text(edit), L"12345");
    Press('Z', false, true);
    EXPECT_EQ(Text(edit), L"1");

    // Focus leaving tells the parent.
    Log().clear();
    SetFocus(m_top);
    EXPECT_EQ(Count(11, EN_KILLFOCUS), 1);
    EXPECT_TRUE(Snapshot(m_top, "edit"));
}

TEST_F(Controls, EditStylesAndClipboardThroughTheSubclass)
{
    struct Case {
        DWORD style;
        const wchar_t* typed;
        const wchar_t* pasted;
        const wchar_t* result;
    };
    const Case cases[] = {
        {0, L"ab", L"cd\r\nef", L"abcd"},         // one line: the paste stops at the line end
        {ES_UPPERCASE, L"ab", L"cd", L"ABCD"},    // typed and pasted letters upper-cased
        {ES_NUMBER, L"1a2", L"3x4", L"1234"},     // digits only
        {ES_READONLY, L"ab", L"cd", L"start"},    // nothing typed or pasted
    };
    for (const auto& c : cases) {
        HWND edit = Child(L"Edit", L"", c.style, 10, 10, 150, 24, 12);
        if (c.style & ES_READONLY)
            SetWindowTextW(edit, L"start");
        g_editProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordingEdit)));
        Seen().clear();
        SetFocus(edit);
        SendMessageW(edit, EM_SETSEL, 0, -1);
        if (c.style & ES_READONLY)
            SendMessageW(edit, EM_SETSEL, 5, 5);
        Type(c.typed);
        platform::SetClipboardText(c.pasted);
        Press('V', false, true); // Ctrl+V
        EXPECT_EQ(Text(edit), c.result) << c.style;
        EXPECT_EQ(Seen(), std::vector<UINT>{WM_PASTE}) << c.style;
        DestroyWindow(edit);
    }

    // A password is shown as its character and never copied out.
    HWND password = Child(L"Edit", L"", ES_PASSWORD, 10, 10, 150, 24, 13);
    SendMessageW(password, EM_SETPASSWORDCHAR, L'*', 0);
    SetFocus(password);
    Type(L"geheim");
    platform::SetClipboardText(L"before");
    Press('A', false, true);
    Press('C', false, true);
    EXPECT_EQ(platform::GetClipboardText(), L"before");
    EXPECT_EQ(SendMessageW(password, EM_GETPASSWORDCHAR, 0, 0), L'*');
    EXPECT_NE(platform::ui::DumpWindowTree(m_top).find(L"\"******\""), std::wstring::npos);
    EXPECT_TRUE(Snapshot(m_top, "edit_password"));
}

// A field built on the edit class, as the pages' text fields are.
class PasswordField : public CWindowImpl<PasswordField> {
public:
    DECLARE_WND_SUPERCLASS(L"ZelTestPasswordField", L"EDIT")
    BEGIN_MSG_MAP(PasswordField)
    END_MSG_MAP()
};

TEST_F(Controls, TheTextDumpHidesPasswordsOfClassesBuiltOnTheEdit)
{
    PasswordField field;
    RECT r{10, 10, 160, 34};
    ASSERT_TRUE(field.Create(m_top, r, L"", WS_CHILD | WS_VISIBLE | ES_PASSWORD | ES_READONLY));
    SetWindowTextW(field, L"secret");
    std::wstring dump = platform::ui::DumpWindowTree(m_top);
    EXPECT_EQ(dump.find(L"secret"), std::wstring::npos) << std::string(dump.begin(), dump.end());
    EXPECT_NE(dump.find(L"readonly \"******\""), std::wstring::npos);
    field.DestroyWindow();
}

TEST_F(Controls, ButtonsClickCheckAndGroupRadios)
{
    HWND push = Child(L"Button", L"Apply", BS_PUSHBUTTON | WS_TABSTOP, 10, 10, 100, 28, 1);
    HWND check = Child(L"Button", L"Check", BS_AUTOCHECKBOX | WS_TABSTOP, 10, 50, 100, 16, 2);
    HWND r1 = Child(L"Button", L"One", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 10, 80, 100, 16, 3);
    HWND r2 = Child(L"Button", L"Two", BS_AUTORADIOBUTTON, 10, 100, 100, 16, 4);
    HWND r3 = Child(L"Button", L"Three", BS_AUTORADIOBUTTON, 10, 120, 100, 16, 5);
    HWND other = Child(L"Button", L"Other", BS_AUTORADIOBUTTON | WS_GROUP, 10, 140, 100, 16, 6);
    SendMessageW(other, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(r1, BM_SETCHECK, BST_CHECKED, 0);
    EnableWindow(r1, FALSE); // a disabled member is unchecked all the same

    Click(r3, 5, 5);
    EXPECT_EQ(SendMessageW(r3, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(r1, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageW(r2, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageW(other, BM_GETCHECK, 0, 0), BST_CHECKED); // another group

    Click(check, 5, 5);
    EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), BST_CHECKED);
    // Space clicks the focused button; a press released outside does not.
    SetFocus(push);
    Log().clear();
    Press(VK_SPACE);
    EXPECT_EQ(Commands(), (std::vector<std::pair<int, int>>{{1, BN_CLICKED}}));
    POINT inside{5, 5}, outside{5, 200};
    ClientToScreen(push, &inside);
    ClientToScreen(push, &outside);
    for (auto [message, at] : {std::pair<UINT, POINT>{WM_LBUTTONDOWN, inside}, {WM_MOUSEMOVE, outside}, {WM_LBUTTONUP, outside}}) {
        platform::ui::MouseInput(message, at);
        PumpMessages();
    }
    EXPECT_EQ(Count(1, BN_CLICKED), 1);

    EXPECT_EQ(SendMessageW(push, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
    SendMessageW(push, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    EXPECT_EQ(SendMessageW(push, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
    EXPECT_EQ(SendMessageW(r2, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_RADIOBUTTON);
    EXPECT_EQ(SendMessageW(check, WM_GETDLGCODE, 0, 0), DLGC_BUTTON);
    EXPECT_TRUE(Snapshot(m_top, "buttons"));
}

TEST_F(Controls, StaticNotifiesOnlyWithNotifyAndTakesThePictureSize)
{
    HWND label = Child(L"Static", L"Label", 0, 10, 10, 100, 20, 7);
    HWND notify = Child(L"Static", L"Link", SS_NOTIFY, 10, 40, 100, 20, 8);
    Click(label, 5, 5);
    Click(notify, 5, 5);
    EXPECT_EQ(Commands(), (std::vector<std::pair<int, int>>{{8, STN_CLICKED}}));
    // The click on the plain label reached the parent.
    auto downs = Only(WM_LBUTTONDOWN);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].hwnd, m_top);

    std::vector<BYTE> pixels(40 * 12 * 4, 0x80);
    HBITMAP bitmap = CreateBitmap(40, 12, 1, 32, pixels.data());
    HWND picture = Child(L"Static", L"", SS_BITMAP | SS_NOTIFY, 200, 10, 5, 5, 9);
    SendMessageW(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
    RECT r{};
    GetClientRect(picture, &r);
    EXPECT_EQ(r.right, 40);
    EXPECT_EQ(r.bottom, 12);
    Child(L"Static", L"", SS_ETCHEDHORZ, 10, 70, 300, 2, 10);
    Child(L"Static", L"A long text that ends in an ellipsis somewhere", SS_ENDELLIPSIS, 10, 80, 120, 16, 11);
    Child(L"Static", L"A long text that wraps onto a second line", 0, 10, 100, 120, 32, 12);
    EXPECT_TRUE(Snapshot(m_top, "static"));
    DestroyWindow(picture);
    DeleteObject(bitmap);
}

// A parent that shows the hand over one of its children.
HWND g_linked = nullptr;
LRESULT CALLBACK HandOverLink(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_SETCURSOR && reinterpret_cast<HWND>(wParam) == g_linked) {
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
    }
    return LoggingProc(hwnd, msg, wParam, lParam);
}

TEST_F(Controls, TheParentChoosesTheCursorOverItsChildFirst)
{
    SetWindowLongPtrW(m_top, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HandOverLink));
    g_linked = Child(L"Static", L"Logo", SS_NOTIFY, 10, 10, 100, 20, 7);
    HWND edit = Child(L"Edit", L"", 0, 10, 40, 100, 20, 8);
    auto moveTo = [](HWND hwnd) {
        POINT p{5, 5};
        ClientToScreen(hwnd, &p);
        platform::ui::MouseInput(WM_MOUSEMOVE, p);
        platform::ui::PumpMessages();
    };
    moveTo(g_linked);
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
    moveTo(edit); // the edit's own class cursor
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_IBEAM));
}

// The parent of the combo box answers CBN_DROPDOWN as a field control does:
// the total height becomes seven field heights.
LRESULT CALLBACK DropDownParent(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COMMAND && HIWORD(wParam) == CBN_DROPDOWN) {
        auto combo = reinterpret_cast<HWND>(lParam);
        Log().push_back({hwnd, msg, wParam, SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0)});
        RECT r{};
        GetWindowRect(combo, &r);
        SetWindowPos(combo, nullptr, 0, 0, r.right - r.left, 7 * (r.bottom - r.top), SWP_NOMOVE | SWP_NOZORDER);
        return 0;
    }
    return LoggingProc(hwnd, msg, wParam, lParam);
}

TEST_F(Controls, ComboBoxSelectsSilentlyOrByTheUser)
{
    SetWindowLongPtrW(m_top, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DropDownParent));
    HWND combo = Child(L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 10, 10, 150, 24, 20);
    for (int i = 0; i < 20; ++i)
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>((L"Choice " + std::to_wstring(i)).c_str()));
    RECT r{};
    GetWindowRect(combo, &r);
    int field = r.bottom - r.top;
    EXPECT_EQ(field, SendMessageW(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));

    EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 2, 0), 2);
    EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 99, 0), CB_ERR);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), -1);
    SendMessageW(combo, CB_SETCURSEL, 2, 0);
    EXPECT_TRUE(Commands().empty());

    SetFocus(combo);
    Log().clear();
    Press(VK_DOWN);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 3);
    EXPECT_EQ(Commands(), (std::vector<std::pair<int, int>>{{20, CBN_SELCHANGE}}));
    Press(VK_HOME);
    Press(VK_HOME); // already there: nothing new
    EXPECT_EQ(Count(20, CBN_SELCHANGE), 2);
    EXPECT_EQ(Text(combo), L"Choice 0");
    Type(L"c"); // the next entry starting with the letter
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
    POINT inside{5, 5};
    ClientToScreen(combo, &inside);
    platform::ui::MouseInput(WM_MOUSEWHEEL, inside, -WHEEL_DELTA);
    PumpMessages();
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(Count(20, CBN_SELCHANGE), 4);
    SendMessageW(combo, CB_SETCURSEL, 0, 0);

    // A click opens the list after CBN_DROPDOWN, whose handler made the
    // dropped height seven field heights.
    Log().clear();
    Click(combo, 20, 5);
    ASSERT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
    auto commands = Only(WM_COMMAND);
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(HIWORD(commands[0].wParam), CBN_DROPDOWN);
    EXPECT_EQ(commands[0].lParam, FALSE); // not yet open while the parent is told
    RECT dropped{};
    SendMessageW(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
    EXPECT_EQ(dropped.bottom - dropped.top, 7 * field);
    EXPECT_TRUE(Snapshot(m_top, "combobox_open"));

    // A click on the fifth row picks "Choice 4".
    int item = static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
    Log().clear();
    Click(combo, 20, field + 1 + 4 * item + item / 2);
    EXPECT_FALSE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 4);
    EXPECT_EQ(Count(20, CBN_SELCHANGE), 1);
    EXPECT_EQ(Count(20, CBN_CLOSEUP), 1);

    // Opened and closed outside: no change.
    Click(combo, 20, 5);
    Log().clear();
    Click(m_top, 300, 250);
    EXPECT_FALSE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(Count(20, CBN_SELCHANGE), 0);
    EXPECT_TRUE(Snapshot(m_top, "combobox"));
}

// The open list takes the width asked of it, leftwards where the top-level
// window ends: its rows can be picked beyond the field's own edges.
TEST_F(Controls, ComboBoxListIsAsWideAsAskedAndStaysInsideTheWindow)
{
    HWND combo = Child(L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_TABSTOP, 300, 10, 100, 200, 21);
    for (const wchar_t* choice : {L"Short", L"A choice far wider than the field"})
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(choice));
    EXPECT_EQ(SendMessageW(combo, CB_GETDROPPEDWIDTH, 0, 0), 100) << "the field's width";
    EXPECT_EQ(SendMessageW(combo, CB_SETDROPPEDWIDTH, 250, 0), 250);
    RECT field{};
    GetWindowRect(combo, &field);
    const int height = field.bottom - field.top;
    const int item = static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
    Click(combo, 20, 5);
    ASSERT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
    // The window ends 120 pixels right of the field's left edge: the list
    // reaches 130 pixels left of it; a click there picks the second row.
    Click(combo, -120, height + 1 + item + item / 2);
    EXPECT_FALSE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
}

// Input comes in faster than the window handles it (a busy program, a
// quick person): keys and text behind a click go to the window the click
// gives the focus, as they would had the click been handled first. (Sent
// to the window focused before, Escape left the list open, and the next
// click, meant for another window, only closed it.)
TEST_F(Controls, KeysAndTextBehindAClickGoToTheWindowItFocuses)
{
    HWND edit = Child(L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, 10, 10, 150, 24, 11, WS_EX_CLIENTEDGE);
    HWND combo = Child(L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_TABSTOP, 10, 50, 150, 200, 20);
    for (const wchar_t* choice : {L"select ...", L"search", L"1"})
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(choice));
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    SetFocus(edit);
    PumpMessages();
    // Press and release, not yet handled.
    const auto click = [](HWND hwnd) {
        POINT p{5, 5};
        ClientToScreen(hwnd, &p);
        platform::ui::MouseInput(WM_LBUTTONDOWN, p);
        platform::ui::MouseInput(WM_LBUTTONUP, p);
    };

    click(combo);
    platform::ui::KeyPress(VK_ESCAPE);
    platform::ui::KeyPress(VK_DOWN);
    PumpMessages();
    EXPECT_EQ(GetFocus(), combo);
    EXPECT_FALSE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(Text(combo), L"search");
    EXPECT_EQ(Text(edit), L"");

    click(edit);
    platform::ui::TextInput(L"12");
    PumpMessages();
    EXPECT_EQ(GetFocus(), edit);
    EXPECT_EQ(Text(edit), L"12");
    EXPECT_EQ(Text(combo), L"search");
}

// The dump names, below the window that shows it, each text painted cut
// short with "...", and whether the tooltip over it shows it whole (a tip
// of its own, or the status bar's part showing its cut text).
TEST_F(Controls, TheDumpNamesEveryTextShownCutShort)
{
    const std::wstring whole = L"A text far too long for the field it stands in";
    HWND fits = Child(L"Static", L"Fits", SS_ENDELLIPSIS, 10, 10, 200, 20, 1);
    HWND cut = Child(L"Static", whole.c_str(), SS_ENDELLIPSIS, 10, 40, 120, 20, 2);
    HWND tipped = Child(L"Static", whole.c_str(), SS_ENDELLIPSIS, 10, 70, 120, 20, 3);
    HWND combo = Child(L"COMBOBOX", L"", CBS_DROPDOWNLIST, 10, 100, 120, 200, 4);
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(whole.c_str()));
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    HWND tip = CreateWindowExW(0, TOOLTIPS_CLASSW, L"", 0, 0, 0, 0, 0, m_top, nullptr, nullptr, nullptr);
    TTTOOLINFOW tool{sizeof(tool)};
    tool.uFlags = TTF_IDISHWND;
    tool.hwnd = m_top;
    tool.uId = reinterpret_cast<UINT_PTR>(tipped);
    tool.lpszText = const_cast<LPWSTR>(whole.c_str());
    SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    HWND bar = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | SBARS_TOOLTIPS, 0, 0, 0, 0, m_top, nullptr, nullptr, nullptr);
    const int edges[] = {60, -1};
    SendMessageW(bar, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(edges));
    SendMessageW(bar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(whole.c_str()));
    SendMessageW(bar, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(L"Room enough"));

    const std::wstring dump = platform::ui::DumpWindowTree(m_top);
    // The whole line of the dump that holds a mark.
    const auto lineWith = [&](const std::wstring& mark) {
        const std::size_t at = dump.find(mark);
        const std::size_t start = dump.rfind(L'\n', at) + 1;
        return dump.substr(start, dump.find(L'\n', at) - start);
    };
    const auto line = [&](HWND w) { return lineWith(L" #" + std::to_wstring(GetDlgCtrlID(w)) + L" ("); };
    const std::wstring below = L"\n    cut \"" + whole + L"\"\n", belowTipped = L"\n    cut tip \"" + whole + L"\"\n";
    EXPECT_EQ(dump.find(line(fits) + L"\n  "), dump.find(line(fits))) << "nothing cut: the next window follows";
    EXPECT_NE(dump.find(line(cut) + below), std::wstring::npos) << std::string(dump.begin(), dump.end());
    EXPECT_NE(dump.find(line(tipped) + belowTipped), std::wstring::npos) << std::string(dump.begin(), dump.end());
    EXPECT_NE(dump.find(line(combo) + below), std::wstring::npos) << std::string(dump.begin(), dump.end());
    // The bar's cut part shows its text as its tip; the part with room
    // has nothing cut.
    EXPECT_NE(dump.find(lineWith(L"msctls_statusbar32 #") + belowTipped), std::wstring::npos)
        << std::string(dump.begin(), dump.end());

    const auto cuts = platform::ui::FindCutTexts(m_top);
    ASSERT_EQ(cuts.size(), 4u) << "the static that fits and the bar's part with room are not cut";
    EXPECT_EQ(cuts[0].window, cut);
    EXPECT_EQ(cuts[0].text, whole);
    EXPECT_EQ(cuts[0].tip, L"");
    EXPECT_EQ(cuts[1].tip, whole);
    DestroyWindow(tip);
}

} // namespace
