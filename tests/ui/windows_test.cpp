/*
 * Checks how windows are placed, shown, stacked, scrolled and focused, and how mouse and keyboard
 * input reaches them. The windows belong to the logging class, so what they receive ends up in one
 * process-wide log; a test usually clears it just before the action it checks and then filters it
 * by message. Simulated input waits in a queue until PumpMessages delivers it, so checks on
 * received input come after pumping, while the asynchronous key state can be read before. The
 * fixture resets input and log before a test and destroys the top-level windows after it.
 */
#include "uitest.h"

#include "platform/kernel/thread.h"
#include "platform/ui/wingdi.h"

#include <gtest/gtest.h>

using namespace uitest;
using platform::ui::PumpMessages;

namespace {

// Keeps the top-level windows in a list, so that they are destroyed even when a failed assertion
// leaves the test early.
class Windows : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::ui::ResetInputState();
        Log().clear();
    }
    void TearDown() override
    {
        // Destroying a top-level window takes its children with it, so those need no list. Pumping
        // afterwards empties the queue for the next test.
        for (HWND h : m_tops)
            DestroyWindow(h);
        PumpMessages();
    }
    HWND Top(int x, int y, int cx, int cy)
    {
        HWND h = Make(nullptr, x, y, cx, cy);
        m_tops.push_back(h);
        return h;
    }
    std::vector<HWND> m_tops;
};

TEST_F(Windows, GeometryFollowsParentsBordersAndMoves)
{
    HWND top = Top(100, 50, 400, 300);
    HWND panel = Make(top, 10, 20, 200, 100, WS_VISIBLE | WS_BORDER);
    HWND leaf = Make(panel, 5, 6, 50, 20);

    RECT r{};
    GetWindowRect(leaf, &r);
    // 100 + 10 + 1 (border) + 5 = 116; 50 + 20 + 1 + 6 = 77.
    EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{116, 77, 166, 97}));
    GetClientRect(panel, &r);
    EXPECT_EQ(r.right, 198);
    EXPECT_EQ(r.bottom, 98);

    POINT p{0, 0};
    // The return value packs the shift that was applied, x in the low word: 10 + 1 + 5 = 16 and 20
    // + 1 + 6 = 27.
    EXPECT_EQ(MapWindowPoints(leaf, top, &p, 1), static_cast<int>(MAKELONG(16, 27)));
    EXPECT_EQ(p.x, 16);
    EXPECT_EQ(p.y, 27);

    Log().clear();
    MoveWindow(leaf, 7, 8, 60, 25, TRUE);
    auto size = Only(WM_SIZE);
    auto move = Only(WM_MOVE);
    ASSERT_EQ(size.size(), 1u);
    // WM_SIZE carries the client size, equal to the window size here because the leaf has no
    // border. WM_MOVE carries the position in the parent's client area, (7, 8), not the screen
    // position (118, 79).
    EXPECT_EQ(size[0].lParam, MAKELPARAM(60, 25));
    ASSERT_EQ(move.size(), 1u);
    EXPECT_EQ(move[0].lParam, MAKELPARAM(7, 8));
    ASSERT_FALSE(Only(WM_WINDOWPOSCHANGING).empty());

    // The same place again: nothing moved, nothing sized.
    Log().clear();
    SetWindowPos(leaf, nullptr, 7, 8, 60, 25, SWP_NOZORDER);
    EXPECT_TRUE(Only(WM_SIZE).empty());
}

TEST_F(Windows, VisibilityCountsParentsAndZOrderChanges)
{
    HWND top = Top(0, 0, 200, 200);
    HWND a = Make(top, 0, 0, 10, 10);
    HWND b = Make(top, 0, 0, 10, 10);
    HWND c = Make(b, 0, 0, 5, 5);

    EXPECT_TRUE(IsWindowVisible(c));
    ShowWindow(b, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(c));
    // The child's own style bit stays set while its parent is hidden; IsWindowVisible also asks
    // the parents.
    EXPECT_TRUE(GetWindowLongPtrW(c, GWL_STYLE) & WS_VISIBLE);
    ShowWindow(b, SW_SHOW);

    // A new child goes below its siblings, so a is on top. HWND_TOP then gives the order b, a, and
    // inserting b after a restores a, b.
    EXPECT_EQ(GetWindow(top, GW_CHILD), a);
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
    SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(top, GW_CHILD), b);
    SetWindowPos(b, a, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(a, GW_HWNDLAST), b);

    EnableWindow(a, FALSE);
    EXPECT_FALSE(IsWindowEnabled(a));
    EXPECT_EQ(Only(WM_ENABLE).size(), 1u);
}

TEST_F(Windows, ScrollWindowExMovesChildrenAndScrollBarsShrinkTheClient)
{
    HWND top = Top(0, 0, 300, 200);
    HWND child = Make(top, 10, 40, 50, 20);
    ScrollWindowEx(top, 0, -30, nullptr, nullptr, nullptr, nullptr, SW_SCROLLCHILDREN | SW_INVALIDATE);
    RECT r{};
    GetWindowRect(child, &r);
    EXPECT_EQ(r.top, 10);

    SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 499, 200, 400, 0};
    EXPECT_EQ(SetScrollInfo(top, SB_VERT, &si, TRUE), 300); // clamped to max - page + 1
    GetClientRect(top, &r);
    EXPECT_EQ(r.right, 300 - GetSystemMetrics(SM_CXVSCROLL));
    // A page of 200 covers all 100 positions of this range, so nothing is left to scroll and the
    // bar gives its width back.
    si = {sizeof(si), SIF_RANGE | SIF_PAGE, 0, 99, 200, 0, 0};
    SetScrollInfo(top, SB_VERT, &si, TRUE);
    GetClientRect(top, &r);
    EXPECT_EQ(r.right, 300);
}

TEST_F(Windows, FocusMovesBeforeTheOldWindowIsTold)
{
    HWND top = Top(0, 0, 100, 100);
    HWND a = Make(top, 0, 0, 10, 10);
    HWND b = Make(top, 20, 0, 10, 10);
    SetFocus(a);
    Log().clear();

    // Static because the procedure below must be a lambda without captures to convert to a
    // function pointer.
    static HWND focusDuringKill;
    focusDuringKill = nullptr;
    SetWindowLongPtrW(a, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_KILLFOCUS)
            focusDuringKill = GetFocus();
        return LoggingProc(h, m, w, l);
    }));
    EXPECT_EQ(SetFocus(b), a);

    std::vector<std::pair<HWND, UINT>> seen;
    for (auto& l : Log())
        if (l.message == WM_KILLFOCUS || l.message == WM_SETFOCUS)
            seen.push_back({l.hwnd, l.message});
    EXPECT_EQ(seen, (std::vector<std::pair<HWND, UINT>>{{a, WM_KILLFOCUS}, {b, WM_SETFOCUS}}));
    EXPECT_EQ(focusDuringKill, b);
    EXPECT_EQ(Only(WM_SETFOCUS)[0].wParam, reinterpret_cast<WPARAM>(a));

    // Disabling the focus window takes the focus away.
    EnableWindow(b, FALSE);
    EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(Windows, ClickGoesToTheDeepestEnabledVisibleChildInItsCoordinates)
{
    HWND top = Top(100, 100, 300, 300);
    HWND outer = Make(top, 10, 10, 200, 200);
    HWND inner = Make(outer, 20, 20, 100, 100);
    HWND disabled = Make(inner, 0, 0, 30, 30, WS_VISIBLE | WS_DISABLED);
    HWND hidden = Make(inner, 50, 50, 30, 30, 0);
    (void)hidden;
    Log().clear();

    // Inner's client area starts at (130, 130) on the screen. The press lands at (55, 60) in it,
    // within the hidden child, and the release at (5, 5), within the disabled one.
    ASSERT_TRUE(platform::ui::MouseInput(WM_LBUTTONDOWN, {100 + 10 + 20 + 55, 100 + 10 + 20 + 60}));
    ASSERT_TRUE(platform::ui::MouseInput(WM_LBUTTONUP, {100 + 10 + 20 + 5, 100 + 10 + 20 + 5}));
    PumpMessages();
    auto downs = Only(WM_LBUTTONDOWN);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].hwnd, inner); // the hidden child is not hit
    EXPECT_EQ(downs[0].lParam, MAKELPARAM(55, 60));
    EXPECT_EQ(downs[0].wParam & MK_LBUTTON, static_cast<WPARAM>(MK_LBUTTON));
    auto ups = Only(WM_LBUTTONUP);
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(ups[0].hwnd, inner); // the disabled child is passed over for its parent
    (void)disabled;

    // Capture wins over the point.
    SetCapture(outer);
    Log().clear();
    platform::ui::MouseInput(WM_MOUSEMOVE, {0, 0});
    PumpMessages();
    ASSERT_EQ(Only(WM_MOUSEMOVE).size(), 1u);
    EXPECT_EQ(Only(WM_MOUSEMOVE)[0].hwnd, outer);
    // Outer starts at (110, 110), so the screen's origin lies above and left of it; each negative
    // coordinate is a signed 16-bit half of lParam.
    EXPECT_EQ(Only(WM_MOUSEMOVE)[0].lParam, MAKELPARAM(-110, -110));
    ReleaseCapture();
}

TEST_F(Windows, AsyncKeyStateReportsEachPressOnce)
{
    HWND top = Top(0, 0, 10, 10);
    SetFocus(top);
    // The low bit tells of a press since the last query, and reading it clears it; the high bit
    // tells whether the key is down now.
    EXPECT_EQ(GetAsyncKeyState(VK_RETURN) & 1, 0);
    platform::ui::KeyPress(VK_RETURN);
    EXPECT_EQ(GetAsyncKeyState(VK_RETURN) & 1, 1);
    EXPECT_EQ(GetAsyncKeyState(VK_RETURN) & 1, 0);
    platform::ui::KeyInput(VK_RETURN, true);
    EXPECT_NE(GetAsyncKeyState(VK_RETURN) & 0x8000, 0);
    platform::ui::KeyInput(VK_RETURN, false);
    EXPECT_EQ(GetAsyncKeyState(VK_RETURN), 0);
    PumpMessages();
}

TEST_F(Windows, KeyStateFollowsRetrievalAndTranslationUsesAUsLayout)
{
    HWND top = Top(0, 0, 10, 10);
    SetFocus(top);
    Log().clear();
    platform::ui::KeyInput(VK_SHIFT, true);
    platform::ui::KeyPress('A');
    platform::ui::KeyPress('1');
    platform::ui::KeyInput(VK_SHIFT, false);
    platform::ui::KeyPress(VK_OEM_2);
    EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0); // nothing retrieved yet
    PumpMessages();
    std::wstring typed;
    for (auto& l : Only(WM_CHAR))
        typed += static_cast<wchar_t>(l.wParam);
    // Shift is down for the first two keys, giving A and !, and up again for the last, giving /.
    EXPECT_EQ(typed, L"A!/");
    // The character comes right after its key-down.
    auto& log = Log();
    for (std::size_t i = 0; i + 1 < log.size(); ++i)
        if (log[i].message == WM_KEYDOWN && log[i].wParam == 'A') {
            EXPECT_EQ(log[i + 1].message, static_cast<UINT>(WM_CHAR));
        }
}

LRESULT CALLBACK SwallowTab(int code, WPARAM wParam, LPARAM lParam)
{
    auto* msg = reinterpret_cast<MSG*>(lParam);
    // A peek that leaves the message in the queue is let through unchanged. Blanking a removed one
    // makes it WM_NULL without a window, so no window gets the Tab.
    if (code >= 0 && wParam == PM_REMOVE && msg->message == WM_KEYDOWN && msg->wParam == VK_TAB)
        *msg = MSG{};
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(Windows, GetMessageHookSwallowsSyntheticTab)
{
    HWND top = Top(0, 0, 10, 10);
    SetFocus(top);
    HHOOK hook = SetWindowsHookExW(WH_GETMESSAGE, &SwallowTab, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    Log().clear();
    platform::ui::KeyPress(VK_TAB);
    platform::ui::KeyPress(VK_SPACE);
    PumpMessages();
    // Removed before the next assertions, since a failed ASSERT returns at once and would leave
    // the hook installed.
    UnhookWindowsHookEx(hook);
    auto downs = Only(WM_KEYDOWN);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].wParam, static_cast<WPARAM>(VK_SPACE));
    // The hook matches key-downs only, so the key-up of Tab arrives along with that of Space.
    EXPECT_EQ(Only(WM_KEYUP).size(), 2u);
}

TEST_F(Windows, TextAndFontAreKeptByTheDefaultProcedure)
{
    HWND top = Top(0, 0, 10, 10);
    SetWindowTextW(top, L"Hello");
    wchar_t buffer[4];
    // Room for four characters means three of text and the terminator; the length query still
    // reports all five.
    EXPECT_EQ(GetWindowTextW(top, buffer, 4), 3);
    EXPECT_STREQ(buffer, L"Hel");
    EXPECT_EQ(GetWindowTextLengthW(top), 5);
    HGDIOBJ font = GetStockObject(DEFAULT_GUI_FONT);
    SendMessageW(top, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    EXPECT_EQ(reinterpret_cast<HGDIOBJ>(SendMessageW(top, WM_GETFONT, 0, 0)), font);
    SetWindowContextHelpId(top, 4711);
    EXPECT_EQ(GetWindowContextHelpId(top), 4711u);
}

} // namespace
