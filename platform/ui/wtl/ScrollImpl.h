// The window library's scroll mix-in: a content size larger than the
// client area, scrolled by the window's scroll bars, the keyboard's scroll
// commands and the wheel. A line is a hundredth and a page a tenth of the
// content (at least one pixel) unless set otherwise; scrolling moves the
// child windows and erases the background. T may supply DoPaint(HDC), which
// draws in content coordinates.
//
//     class CPage : public CDialogImpl<CPage>, public CScrollImpl<CPage> {
//         BEGIN_MSG_MAP(CPage)
//             CHAIN_MSG_MAP(CScrollImpl<CPage>)
//         END_MSG_MAP()
//     };
#pragma once

#include "platform/ui/atlui.h"
#include "platform/ui/wingdi.h"

#include <algorithm>

// Keeps an offset into content larger than the window and turns scroll bar messages, wheel turns
// and commands into changes of it. They all go through DoScroll, which works out the wanted
// position, and SetScrollOffset, which bounds it, sets both bars and invalidates the window.
// OnPaint then shifts the device context by the offset, so T draws as if the whole content were
// visible. T must also derive from a window class that supplies m_hWnd, and the window must exist
// before SetScrollSize measures its client area.
#define SCRL_SCROLLCHILDREN 0x00000001
#define SCRL_ERASEBACKGROUND 0x00000002
#define SCRL_NOTHUMBTRACKING 0x00000004
#define SCRL_SMOOTHSCROLL 0x00000008
#define SCRL_DISABLENOSCROLLV 0x00000010
#define SCRL_DISABLENOSCROLLH 0x00000020
#define SCRL_DISABLENOSCROLL (SCRL_DISABLENOSCROLLV | SCRL_DISABLENOSCROLLH)

// These commands are handled in alternate map 1, so a window that wants them chains that map too,
// with CHAIN_MSG_MAP_ALT.
#define ID_SCROLL_UP 0xE140
#define ID_SCROLL_DOWN 0xE141
#define ID_SCROLL_PAGE_UP 0xE142
#define ID_SCROLL_PAGE_DOWN 0xE143
#define ID_SCROLL_TOP 0xE144
#define ID_SCROLL_BOTTOM 0xE145
#define ID_SCROLL_LEFT 0xE146
#define ID_SCROLL_RIGHT 0xE147
#define ID_SCROLL_PAGE_LEFT 0xE148
#define ID_SCROLL_PAGE_RIGHT 0xE149
#define ID_SCROLL_ALL_LEFT 0xE14A
#define ID_SCROLL_ALL_RIGHT 0xE14B

template <class T>
class CScrollImpl {
public:
    // The content point shown at the top left of the client area.
    POINT m_ptOffset{0, 0};
    SIZE m_sizeAll{0, 0};
    SIZE m_sizeLine{0, 0};
    SIZE m_sizePage{0, 0};
    SIZE m_sizeClient{0, 0};
    // Wheel movement not yet used up; between messages it stays below one notch in either
    // direction.
    int m_zDelta = 0;
    int m_nWheelLines = 3;
    // Derived from m_dwExtendedStyle by SetScrollExtendedStyle. Writing the style field directly
    // would leave these flags behind.
    UINT m_uScrollFlags = SW_INVALIDATE | SW_ERASE | SW_SCROLLCHILDREN;
    DWORD m_dwExtendedStyle = SCRL_SCROLLCHILDREN | SCRL_ERASEBACKGROUND;

    DWORD SetScrollExtendedStyle(DWORD style, DWORD mask = 0)
    {
        DWORD old = m_dwExtendedStyle;
        // A mask of 0 replaces the whole style. With the default 0x3, style 0x4 and mask 0x4 give
        // 0x7, while style 0x4 alone gives 0x4 and so turns off both child scrolling and erasing.
        m_dwExtendedStyle = mask == 0 ? style : ((m_dwExtendedStyle & ~mask) | (style & mask));
        m_uScrollFlags = SW_INVALIDATE | ((m_dwExtendedStyle & SCRL_ERASEBACKGROUND) ? SW_ERASE : 0) |
                         ((m_dwExtendedStyle & SCRL_SCROLLCHILDREN) ? SW_SCROLLCHILDREN : 0);
        return old;
    }
    DWORD GetScrollExtendedStyle() const { return m_dwExtendedStyle; }

    // Scrolls to a point of the content (kept inside the range).
    void SetScrollOffset(int x, int y, BOOL redraw = TRUE)
    {
        T* pT = static_cast<T*>(this);
        x = Bound(x, m_sizeAll.cx, m_sizeClient.cx);
        y = Bound(y, m_sizeAll.cy, m_sizeClient.cy);
        // Old minus new, because content moves against the offset: going from 0 down to 50 gives
        // dy = -50, which shifts the children up.
        int dx = m_ptOffset.x - x, dy = m_ptOffset.y - y;
        // Stored before the bars are set: showing or hiding a bar changes the client area, and the
        // WM_SIZE this sends reads the offset.
        m_ptOffset = {x, y};
        SetBar(SB_HORZ, m_sizeAll.cx, m_sizeClient.cx, x);
        SetBar(SB_VERT, m_sizeAll.cy, m_sizeClient.cy, y);
        if (dx || dy) {
            // SW_INVALIDATE is taken out since the whole client area is invalidated below when a
            // redraw is wanted. The children move even with redraw FALSE.
            if (m_uScrollFlags & SW_SCROLLCHILDREN)
                ::ScrollWindowEx(pT->m_hWnd, dx, dy, nullptr, nullptr, nullptr, nullptr, m_uScrollFlags & ~SW_INVALIDATE);
        }
        if (redraw)
            ::InvalidateRect(pT->m_hWnd, nullptr, (m_uScrollFlags & SW_ERASE) ? TRUE : FALSE);
    }
    void SetScrollOffset(POINT p, BOOL redraw = TRUE) { SetScrollOffset(p.x, p.y, redraw); }
    void GetScrollOffset(POINT& p) const { p = m_ptOffset; }

    // The content's size; the offset goes back to the start (unless told
    // not to), a line is a hundredth and a page a tenth of it.
    void SetScrollSize(int cx, int cy, BOOL redraw = TRUE, bool resetOffset = true)
    {
        T* pT = static_cast<T*>(this);
        // Done while the old offset is still known, so that the children return to their
        // unscrolled places before the new size applies.
        if (resetOffset)
            SetScrollOffset(0, 0, FALSE);
        m_sizeAll = {std::max(0, cx), std::max(0, cy)};
        // A content of 1000 by 50 gets lines of 10 by 1 and pages of 100 by 5. Both are
        // overwritten on each call, so SetScrollLine and SetScrollPage belong after SetScrollSize.
        m_sizeLine = {std::max<LONG>(1, m_sizeAll.cx / 100), std::max<LONG>(1, m_sizeAll.cy / 100)};
        m_sizePage = {std::max<LONG>(1, m_sizeAll.cx / 10), std::max<LONG>(1, m_sizeAll.cy / 10)};
        RECT client{};
        ::GetClientRect(pT->m_hWnd, &client);
        m_sizeClient = {client.right, client.bottom};
        UpdateBars();
        if (redraw)
            ::InvalidateRect(pT->m_hWnd, nullptr, TRUE);
    }
    void SetScrollSize(SIZE size, BOOL redraw = TRUE, bool resetOffset = true) { SetScrollSize(size.cx, size.cy, redraw, resetOffset); }
    void GetScrollSize(SIZE& size) const { size = m_sizeAll; }
    // At least one pixel, or a line command would not move at all.
    void SetScrollLine(int cx, int cy) { m_sizeLine = {std::max(1, cx), std::max(1, cy)}; }
    void GetScrollLine(SIZE& size) const { size = m_sizeLine; }
    void SetScrollPage(int cx, int cy) { m_sizePage = {std::max(1, cx), std::max(1, cy)}; }
    void GetScrollPage(SIZE& size) const { size = m_sizePage; }

    void ScrollLineDown() { DoScroll(SB_VERT, SB_LINEDOWN); }
    void ScrollLineUp() { DoScroll(SB_VERT, SB_LINEUP); }
    void ScrollPageDown() { DoScroll(SB_VERT, SB_PAGEDOWN); }
    void ScrollPageUp() { DoScroll(SB_VERT, SB_PAGEUP); }
    void ScrollTop() { DoScroll(SB_VERT, SB_TOP); }
    void ScrollBottom() { DoScroll(SB_VERT, SB_BOTTOM); }
    void ScrollLineRight() { DoScroll(SB_HORZ, SB_LINERIGHT); }
    void ScrollLineLeft() { DoScroll(SB_HORZ, SB_LINELEFT); }
    void ScrollPageRight() { DoScroll(SB_HORZ, SB_PAGERIGHT); }
    void ScrollPageLeft() { DoScroll(SB_HORZ, SB_PAGELEFT); }
    void ScrollAllLeft() { DoScroll(SB_HORZ, SB_LEFT); }
    void ScrollAllRight() { DoScroll(SB_HORZ, SB_RIGHT); }

    // Drawing of the content; nothing by default.
    void DoPaint(HDC) {}

    BEGIN_MSG_MAP(CScrollImpl)
        MESSAGE_HANDLER(WM_VSCROLL, OnVScroll)
        MESSAGE_HANDLER(WM_HSCROLL, OnHScroll)
        MESSAGE_HANDLER(WM_MOUSEWHEEL, OnMouseWheel)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
        MESSAGE_HANDLER(WM_PAINT, OnPaint)
        MESSAGE_HANDLER(WM_PRINTCLIENT, OnPaint)
    ALT_MSG_MAP(1)
        COMMAND_ID_HANDLER(ID_SCROLL_UP, OnScrollCommand)
        COMMAND_ID_HANDLER(ID_SCROLL_DOWN, OnScrollCommand)
        COMMAND_ID_HANDLER(ID_SCROLL_PAGE_UP, OnScrollCommand)
        COMMAND_ID_HANDLER(ID_SCROLL_PAGE_DOWN, OnScrollCommand)
        COMMAND_ID_HANDLER(ID_SCROLL_TOP, OnScrollCommand)
        COMMAND_ID_HANDLER(ID_SCROLL_BOTTOM, OnScrollCommand)
        COMMAND_ID_HANDLER(ID_SCROLL_LEFT, OnScrollCommand)
        COMMAND_ID_HANDLER(ID_SCROLL_RIGHT, OnScrollCommand)
        COMMAND_ID_HANDLER(ID_SCROLL_PAGE_LEFT, OnScrollCommand)
        COMMAND_ID_HANDLER(ID_SCROLL_PAGE_RIGHT, OnScrollCommand)
        COMMAND_ID_HANDLER(ID_SCROLL_ALL_LEFT, OnScrollCommand)
        COMMAND_ID_HANDLER(ID_SCROLL_ALL_RIGHT, OnScrollCommand)
    END_MSG_MAP()

    LRESULT OnVScroll(UINT, WPARAM wParam, LPARAM, BOOL&)
    {
        // The high word is a position for the two thumb codes only; DoScroll ignores it for the
        // others.
        DoScroll(SB_VERT, LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
        return 0;
    }
    LRESULT OnHScroll(UINT, WPARAM wParam, LPARAM, BOOL&)
    {
        DoScroll(SB_HORZ, LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
        return 0;
    }
    LRESULT OnMouseWheel(UINT, WPARAM wParam, LPARAM, BOOL&)
    {
        // A notch scrolls three lines; what is left of a notch is kept.
        m_zDelta += GET_WHEEL_DELTA_WPARAM(wParam);
        // The wheel moves the content sideways when its height already fits the window.
        bool vertical = m_sizeAll.cy > m_sizeClient.cy;
        int bar = vertical ? SB_VERT : SB_HORZ;
        // High-resolution wheels send parts of a notch: two messages of 60 add up to one notch of
        // 120 and scroll m_nWheelLines lines up. On the horizontal bar the same code means left.
        for (; m_zDelta >= WHEEL_DELTA; m_zDelta -= WHEEL_DELTA)
            for (int i = 0; i < m_nWheelLines; ++i)
                DoScroll(bar, SB_LINEUP);
        // A delta of -300 scrolls two notches down and keeps -60 for the next message.
        for (; m_zDelta <= -WHEEL_DELTA; m_zDelta += WHEEL_DELTA)
            for (int i = 0; i < m_nWheelLines; ++i)
                DoScroll(bar, SB_LINEDOWN);
        return 0;
    }
    LRESULT OnSize(UINT, WPARAM, LPARAM lParam, BOOL& handled)
    {
        m_sizeClient = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        UpdateBars();
        // A window grown past the content's end scrolls back.
        SetScrollOffset(m_ptOffset.x, m_ptOffset.y, TRUE);
        // Lets the map go on, so that later entries and the default handling also get WM_SIZE.
        handled = FALSE;
        return 1;
    }
    LRESULT OnPaint(UINT msg, WPARAM wParam, LPARAM, BOOL&)
    {
        T* pT = static_cast<T*>(this);
        // Here the caller supplies the device context in wParam, and there is no update region to
        // validate.
        if (msg == WM_PRINTCLIENT) {
            HDC hdc = reinterpret_cast<HDC>(wParam);
            ::SetViewportOrgEx(hdc, -m_ptOffset.x, -m_ptOffset.y, nullptr);
            // Called through T, so a DoPaint declared there hides the empty one without being
            // virtual.
            pT->DoPaint(hdc);
            return 0;
        }
        PAINTSTRUCT ps{};
        // BeginPaint also validates the update region; without it WM_PAINT would keep coming.
        HDC hdc = ::BeginPaint(pT->m_hWnd, &ps);
        ::SetViewportOrgEx(hdc, -m_ptOffset.x, -m_ptOffset.y, nullptr);
        pT->DoPaint(hdc);
        ::EndPaint(pT->m_hWnd, &ps);
        return 0;
    }
    LRESULT OnScrollCommand(WORD, WORD id, HWND, BOOL&)
    {
        switch (id) {
        case ID_SCROLL_UP: ScrollLineUp(); break;
        case ID_SCROLL_DOWN: ScrollLineDown(); break;
        case ID_SCROLL_PAGE_UP: ScrollPageUp(); break;
        case ID_SCROLL_PAGE_DOWN: ScrollPageDown(); break;
        case ID_SCROLL_TOP: ScrollTop(); break;
        case ID_SCROLL_BOTTOM: ScrollBottom(); break;
        case ID_SCROLL_LEFT: ScrollLineLeft(); break;
        case ID_SCROLL_RIGHT: ScrollLineRight(); break;
        case ID_SCROLL_PAGE_LEFT: ScrollPageLeft(); break;
        case ID_SCROLL_PAGE_RIGHT: ScrollPageRight(); break;
        case ID_SCROLL_ALL_LEFT: ScrollAllLeft(); break;
        case ID_SCROLL_ALL_RIGHT: ScrollAllRight(); break;
        default: break;
        }
        return 0;
    }

    // The entry point for bars, wheel and commands alike. It may compute a position outside the
    // content, since SetScrollOffset bounds it.
    void DoScroll(int bar, int code, int thumb = 0)
    {
        bool vertical = bar == SB_VERT;
        int pos = vertical ? m_ptOffset.y : m_ptOffset.x;
        int line = vertical ? m_sizeLine.cy : m_sizeLine.cx;
        int page = vertical ? m_sizePage.cy : m_sizePage.cx;
        int all = vertical ? m_sizeAll.cy : m_sizeAll.cx;
        // The horizontal codes have the same values as the vertical ones (SB_LINELEFT is
        // SB_LINEUP, SB_RIGHT is SB_BOTTOM), so one switch serves both bars.
        switch (code) {
        case SB_LINEUP: pos -= line; break;
        case SB_LINEDOWN: pos += line; break;
        case SB_PAGEUP: pos -= page; break;
        case SB_PAGEDOWN: pos += page; break;
        case SB_TOP: pos = 0; break;
        // Past the last valid offset on purpose: with a content of 1000 and a client size of 200,
        // Bound cuts it to 800.
        case SB_BOTTOM: pos = all; break;
        case SB_THUMBTRACK:
            // The content then stays put during the drag and jumps once, on SB_THUMBPOSITION.
            if (m_dwExtendedStyle & SCRL_NOTHUMBTRACKING)
                return;
            pos = thumb;
            break;
        case SB_THUMBPOSITION: pos = thumb; break;
        // SB_ENDSCROLL, for one, ends here and changes nothing.
        default: return;
        }
        if (vertical)
            SetScrollOffset(m_ptOffset.x, pos, TRUE);
        else
            SetScrollOffset(pos, m_ptOffset.y, TRUE);
    }

protected:
    // Content that fits the client area has 0 as its only offset; the inner max keeps the upper
    // limit from going negative.
    static int Bound(int v, int all, int client) { return std::max(0, std::min(v, std::max(0, all - client))); }
    void SetBar(int bar, int all, int client, int pos)
    {
        T* pT = static_cast<T*>(this);
        // With the style set, a bar that isn't needed is shown disabled instead of being hidden,
        // so the client area doesn't change size.
        bool disableNo = (m_dwExtendedStyle & (bar == SB_VERT ? SCRL_DISABLENOSCROLLV : SCRL_DISABLENOSCROLLH)) != 0;
        // The range is inclusive, hence all - 1. For a content of 1000 and a page of 200 the
        // largest position is 999 - 200 + 1 = 800, the same limit Bound uses.
        SCROLLINFO si{sizeof(si), SIF_ALL | (disableNo ? SIF_DISABLENOSCROLL : 0u), 0, std::max(0, all - 1),
                      static_cast<UINT>(std::max(0, client)), pos, 0};
        ::SetScrollInfo(pT->m_hWnd, bar, &si, TRUE);
    }
    void UpdateBars()
    {
        m_ptOffset.x = Bound(m_ptOffset.x, m_sizeAll.cx, m_sizeClient.cx);
        m_ptOffset.y = Bound(m_ptOffset.y, m_sizeAll.cy, m_sizeClient.cy);
        SetBar(SB_HORZ, m_sizeAll.cx, m_sizeClient.cx, m_ptOffset.x);
        SetBar(SB_VERT, m_sizeAll.cy, m_sizeClient.cy, m_ptOffset.y);
    }
};

// A window of its own class with the scroll mix-in.
template <class T, class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CScrollWindowImpl : public CWindowImpl<T, TBase, TWinTraits>, public CScrollImpl<T> {
public:
    using Scroll = CScrollImpl<T>;
    BEGIN_MSG_MAP(CScrollWindowImpl)
        MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
        CHAIN_MSG_MAP(Scroll)
    END_MSG_MAP()
    LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL& handled)
    {
        // Declined, so the search goes on and the background is left to the default handling.
        handled = FALSE;
        return 0;
    }
};
