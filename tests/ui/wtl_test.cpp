// The window library's splitter, scroll mix-in, multi-pane status bar and
// edit commands, driven through messages and synthetic input.
#include "uitest.h"

#include "platform/ui/clipboard.h"
#include "platform/ui/wtl/EditCommands.h"
#include "platform/ui/wtl/MultiPaneStatusBarCtrl.h"
#include "platform/ui/wtl/ScrollImpl.h"
#include "platform/ui/wtl/SplitterWindow.h"

#include <gtest/gtest.h>

using namespace uitest;

namespace {

// Each test builds its control inside one 600 by 400 popup. The controls are local objects, so a
// test destroys the control's window itself at its end, before the object that handles the
// messages goes out of scope.
class Wtl : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::ui::ResetInputState();
        m_top = Make(nullptr, 40, 40, 600, 400);
        platform::ui::PumpMessages();
        Log().clear();
    }
    void TearDown() override
    {
        DestroyWindow(m_top);
        platform::ui::PumpMessages();
    }
    HWND m_top = nullptr;
};

// The outer left edge of a window in its parent's client coordinates, so the window's own border
// counts as part of it.
int Left(HWND hwnd)
{
    RECT r{};
    GetWindowRect(hwnd, &r);
    POINT p{r.left, r.top};
    ScreenToClient(GetParent(hwnd), &p);
    return p.x;
}

TEST_F(Wtl, SplitterDragMovesTheBarAndResizingKeepsTheRatio)
{
    CSplitterWindow splitter;
    RECT r{0, 0, 400, 300};
    ASSERT_TRUE(splitter.Create(m_top, r, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, WS_EX_CLIENTEDGE));
    // With full drag on, the panes would follow the mouse and there would be no ghost to check.
    splitter.m_bFullDrag = false;
    HWND left = Make(splitter, 0, 0, 10, 10, WS_VISIBLE | WS_BORDER);
    HWND right = Make(splitter, 0, 0, 10, 10, WS_VISIBLE | WS_BORDER);
    splitter.SetSplitterPanes(left, right);
    splitter.SetSplitterRect();
    int middle = splitter.GetSplitterPos();
    RECT client{};
    GetClientRect(splitter, &client);
    // The 4 and 2 pixels are not shared out between the panes. In a client area 396 wide, for
    // example, the middle is 195 and the right pane starts at 201.
    EXPECT_EQ(middle, (client.right - 4 - 2) / 2);
    EXPECT_EQ(Left(right), middle + 6);

    // A drag shows a ghost; the bar moves when the button is released.
    RECT bar{};
    ASSERT_TRUE(splitter.GetSplitterBarRect(&bar));
    POINT from{bar.left + 2, 100}, to{bar.left + 52, 100};
    ClientToScreen(splitter, &from);
    ClientToScreen(splitter, &to);
    // Each event is pumped before the next, so that the press has captured the mouse by the time
    // the move lands over the right pane.
    platform::ui::MouseInput(WM_LBUTTONDOWN, from);
    platform::ui::PumpMessages();
    platform::ui::MouseInput(WM_MOUSEMOVE, to);
    platform::ui::PumpMessages();
    EXPECT_EQ(splitter.GetSplitterPos(), middle);
    EXPECT_EQ(splitter.m_xyGhost, middle + 50);
    RECT ghost{};
    ASSERT_TRUE(IsWindowVisible(splitter.m_hWndGhost)); // above the panes
    GetWindowRect(splitter.m_hWndGhost, &ghost);
    POINT expected{middle + 50, 0};
    ClientToScreen(splitter, &expected);
    EXPECT_EQ(ghost.left, expected.x);
    EXPECT_TRUE(Snapshot(m_top, "splitter_drag"));
    platform::ui::MouseInput(WM_LBUTTONUP, to);
    platform::ui::PumpMessages();
    EXPECT_EQ(splitter.GetSplitterPos(), middle + 50);
    EXPECT_EQ(Left(right), middle + 56);
    EXPECT_EQ(splitter.m_hWndGhost, nullptr);

    // Twice as wide: the bar keeps its share.
    int before = splitter.GetSplitterPos();
    int total = client.right - 6;
    MoveWindow(splitter, 0, 0, 2 * 400 - 4 + 4, 300, TRUE);
    GetClientRect(splitter, &client);
    // The share is kept in ten-thousandths, so the expected value is rounded twice too. For
    // example, 245 of 390 gives 6282, and that share of 790 gives 496.
    EXPECT_EQ(splitter.GetSplitterPos(), MulDiv(MulDiv(before, 10000, total), client.right - 6, 10000));

    // One pane only: it fills the window, the other is hidden.
    splitter.SetSinglePaneMode(SPLIT_PANE_RIGHT);
    EXPECT_FALSE(IsWindowVisible(left));
    RECT pane{};
    GetClientRect(right, &pane);
    EXPECT_EQ(Left(right), 0);
    splitter.SetSinglePaneMode(SPLIT_PANE_NONE);
    EXPECT_TRUE(IsWindowVisible(left));
    EXPECT_TRUE(Snapshot(m_top, "splitter"));
    splitter.DestroyWindow();
}

// Adds only a window class name, so the test sees the scrolling of the base class alone.
class ScrollingView : public CScrollWindowImpl<ScrollingView> {
public:
    DECLARE_WND_CLASS(L"ZelTestScrollingView")
};

TEST_F(Wtl, ScrollingMovesChildrenByLinesAndPages)
{
    ScrollingView view;
    RECT r{0, 0, 300, 200};
    ASSERT_TRUE(view.Create(m_top, r, nullptr, WS_CHILD | WS_VISIBLE));
    HWND child = Make(view, 10, 0, 100, 20);
    // Its bottom edge is the end of the content: 1980 + 20 = 2000.
    HWND last = Make(view, 10, 1980, 100, 20);
    view.SetScrollSize(280, 2000);
    SIZE line{}, page{};
    view.GetScrollLine(line);
    view.GetScrollPage(page);
    // No line or page size was set, so a line is a hundredth of the content height and a page a
    // tenth.
    EXPECT_EQ(line.cy, 20);
    EXPECT_EQ(page.cy, 200);
    EXPECT_TRUE(GetWindowLongPtrW(view, GWL_STYLE) & WS_VSCROLL);
    EXPECT_FALSE(GetWindowLongPtrW(view, GWL_STYLE) & WS_HSCROLL);

    SendMessageW(view, WM_VSCROLL, SB_PAGEDOWN, 0);
    RECT c{};
    GetWindowRect(child, &c);
    POINT p{c.left, c.top};
    ScreenToClient(view, &p);
    EXPECT_EQ(p.y, -200); // a tenth of the content
    POINT offset{};
    view.GetScrollOffset(offset);
    EXPECT_EQ(offset.y, 200);
    EXPECT_EQ(GetScrollPos(view, SB_VERT), 200);

    // A wheel notch is three lines; the end of the content stops it.
    POINT inside{5, 5};
    ClientToScreen(view, &inside);
    SetFocus(view);
    // A negative turn scrolls towards the end: 200 + 3 * 20 = 260.
    platform::ui::MouseInput(WM_MOUSEWHEEL, inside, -WHEEL_DELTA);
    platform::ui::PumpMessages();
    view.GetScrollOffset(offset);
    EXPECT_EQ(offset.y, 260);
    SendMessageW(view, WM_VSCROLL, SB_BOTTOM, 0);
    view.GetScrollOffset(offset);
    // The largest offset is the content less the view, 1800. It puts the last child at 1980 - 1800
    // = 180, flush with the view's bottom edge.
    EXPECT_EQ(offset.y, 2000 - 200);
    GetWindowRect(last, &c);
    p = {c.left, c.top};
    ScreenToClient(view, &p);
    EXPECT_EQ(p.y, 180);

    // A press on the track below the thumb pages down, above it pages up.
    view.SetScrollOffset(0, 0);
    RECT window{};
    GetWindowRect(view, &window);
    // Taken from the window rectangle, because the scroll bar lies outside the client area.
    POINT track{window.right - 5, window.bottom - 5};
    platform::ui::MouseInput(WM_LBUTTONDOWN, track);
    platform::ui::MouseInput(WM_LBUTTONUP, track);
    platform::ui::PumpMessages();
    view.GetScrollOffset(offset);
    EXPECT_EQ(offset.y, 200);

    view.SetScrollOffset(0, 5000);
    view.GetScrollOffset(offset);
    EXPECT_EQ(offset.y, 1800);
    view.SetScrollSize(280, 1000); // back to the start
    view.GetScrollOffset(offset);
    EXPECT_EQ(offset.y, 0);
    // Going back to the start has to move the children as well as the offset, or this one would
    // stay 1800 pixels too high.
    GetWindowRect(child, &c);
    p = {c.left, c.top};
    ScreenToClient(view, &p);
    EXPECT_EQ(p.y, 0);
    EXPECT_TRUE(Snapshot(m_top, "scroll"));
    view.DestroyWindow();
}

// Takes the place of the logging procedure on the top window, so that the log gets click
// notifications and no others from it. The clicked pane is copied into the entry's wParam, since
// the structure behind lParam is good only during the call.
LRESULT CALLBACK ClickRecorder(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == NM_CLICK)
        Log().push_back({hwnd, WM_NOTIFY, reinterpret_cast<NMMOUSE*>(lParam)->dwItemSpec, 0});
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST_F(Wtl, MultiPaneStatusBarFindsPanesById)
{
    SetWindowLongPtrW(m_top, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ClickRecorder));
    CMultiPaneStatusBarCtrl bar;
    ASSERT_TRUE(bar.Create(m_top));
    int panes[] = {500, 501, 502, 503};
    ASSERT_TRUE(bar.SetPanes(panes, 4));
    int spacing = bar.Borders()[2];
    bar.SetParts({120, 120 + spacing + 24, 120 + 2 * (spacing + 24), -1});
    EXPECT_TRUE(bar.SetPaneWidth(501, 40)); // the panes right of it move along
    // The numbers are right edges. Widening pane 501 from 24 to 40 moves its edge and the next one
    // by 16, so 2 * 24 = 48 becomes 64; the -1 still means the end of the bar.
    EXPECT_EQ(bar.GetParts(), (std::vector<int>{120, 120 + spacing + 40, 120 + 2 * spacing + 64, -1}));
    bar.SetPaneText(500, L"Connected");
    bar.SetPaneText(503, L"Ready");
    bar.SetPaneTipText(502, L"Diagnosis");
    EXPECT_EQ(bar.GetPaneText(503), L"Ready");
    EXPECT_EQ(bar.GetPaneTipText(502), L"Diagnosis");
    EXPECT_EQ(bar.GetPaneIndexFromID(502), 2);
    EXPECT_EQ(bar.GetPaneIndexFromID(999), -1);

    RECT r{};
    ASSERT_TRUE(bar.GetPaneRect(502, &r));
    Click(bar, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    auto clicks = Only(WM_NOTIFY);
    ASSERT_EQ(clicks.size(), 1u);
    // The notification names the pane by its index, 2, not by its id, 502.
    EXPECT_EQ(clicks[0].wParam, 2u);
    EXPECT_TRUE(Snapshot(m_top, "multipane_statusbar"));
    bar.DestroyWindow();
}

class CommandEdit : public CWindowImpl<CommandEdit>, public CEditCommands<CommandEdit> {
public:
    DECLARE_WND_SUPERCLASS(L"ZelTestCommandEdit", L"EDIT")
    BEGIN_MSG_MAP(CommandEdit)
        MESSAGE_HANDLER(WM_PASTE, OnPaste)
        CHAIN_MSG_MAP_ALT(CEditCommands<CommandEdit>, 1)
    END_MSG_MAP()
    LRESULT OnPaste(UINT, WPARAM, LPARAM, BOOL& handled)
    {
        // The message is counted and then declined, so the EDIT procedure still does the pasting.
        // The count proves that the command arrives as WM_PASTE.
        ++pastes;
        handled = FALSE;
        return 0;
    }
    int pastes = 0;
};

TEST_F(Wtl, EditCommandsBecomeTheEditsOwnMessages)
{
    CommandEdit edit;
    RECT r{10, 10, 200, 34};
    ASSERT_TRUE(edit.Create(m_top, r, L"alpha", WS_CHILD | WS_VISIBLE));
    // The command goes to the edit itself, because the handlers for these ids sit in its own
    // chained message map.
    auto command = [&](WORD id) { SendMessageW(edit, WM_COMMAND, MAKEWPARAM(id, 0), 0); };
    EXPECT_FALSE(edit.CanCopy());
    command(ID_EDIT_SELECT_ALL);
    EXPECT_TRUE(edit.CanCopy());
    command(ID_EDIT_COPY);
    EXPECT_EQ(platform::GetClipboardText(), L"alpha");
    // Copying leaves the selection in place, so the cut takes the whole text.
    command(ID_EDIT_CUT);
    EXPECT_EQ(Text(edit), L"");
    command(ID_EDIT_UNDO);
    EXPECT_EQ(Text(edit), L"alpha");
    // Puts the caret at the end with nothing selected, so that the paste appends and replaces
    // nothing.
    SendMessageW(edit, EM_SETSEL, 5, 5);
    platform::SetClipboardText(L" beta");
    command(ID_EDIT_PASTE);
    EXPECT_EQ(Text(edit), L"alpha beta");
    EXPECT_EQ(edit.pastes, 1);
    command(ID_EDIT_CLEAR_ALL);
    EXPECT_EQ(Text(edit), L"");
    edit.DestroyWindow();
}

} // namespace
