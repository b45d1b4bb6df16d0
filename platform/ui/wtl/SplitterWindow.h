// The window library's splitter window: two panes side by side (vertical
// bar) or one above the other, the bar dragged with the mouse. With
// SPLIT_PROPORTIONAL the bar keeps its share of the width when the window
// is resized. Without full dragging (m_bFullDrag false) a ghost of the bar
// (a popup above the panes) follows the mouse and the bar moves when the
// button is released. In
// single-pane mode one pane fills the window and the other is hidden.
//
//     class CFrameSplitter : public CSplitterWindowImpl<CFrameSplitter, true> {
//     public:
//         BEGIN_MSG_MAP(CFrameSplitter)
//             MESSAGE_HANDLER(WM_LBUTTONDBLCLK, OnDoubleClick)
//             CHAIN_MSG_MAP(CSplitterWindowImpl<CFrameSplitter, true>)
//         END_MSG_MAP()
//     };
#pragma once

#include "platform/kernel/atlwin.h"
#include "platform/ui/wingdi.h"

#include <algorithm>

// Divides a rectangle between two panes and keeps one number, the bar's distance from the
// rectangle's start, from which the rectangles of panes and bar are computed. Mouse drags and
// callers change it through SetSplitterPos, which limits it and also remembers it as a share or as
// a distance from the far end. When the rectangle changes, SetSplitterRect restores the position
// from that memory and UpdateSplitterLayout places the panes. The host window must route its
// messages through the map here, and SetSplitterRect must run before positions mean anything.
#define SPLIT_PANE_LEFT 0
#define SPLIT_PANE_RIGHT 1
// Top and bottom reuse the left and right indexes, so the code below needs just one pair of names
// for both directions.
#define SPLIT_PANE_TOP SPLIT_PANE_LEFT
#define SPLIT_PANE_BOTTOM SPLIT_PANE_RIGHT
#define SPLIT_PANE_NONE (-1)
#define SPLIT_PROPORTIONAL 0x00000001
#define SPLIT_NONINTERACTIVE 0x00000002
#define SPLIT_RIGHTALIGNED 0x00000004
#define SPLIT_BOTTOMALIGNED SPLIT_RIGHTALIGNED

template <class T, bool t_bVertical = true>
class CSplitterImpl {
public:
    // Shares are kept in ten-thousandths: 2500 is a quarter.
    enum { m_nPanesCount = 2, m_nPropMax = 10000 };

    HWND m_hWndPane[m_nPanesCount] = {nullptr, nullptr};
    RECT m_rcSplitter{};
    int m_xySplitterPos = -1; // -1: the middle, once the rectangle is known
    // The pane that gets the focus when the splitter window itself receives it.
    int m_nDefActivePane = SPLIT_PANE_NONE;
    int m_cxySplitBar = 4;
    // The least size of a pane, applied at both ends of the bar's range.
    int m_cxyMin = 0;
    // Added to the bar's thickness; OnCreate sets it from the window's style.
    int m_cxyBarEdge = 0;
    bool m_bFullDrag = true;
    // Distance from the bar's position to the pointer when the button went down, so the bar
    // doesn't jump under the mouse.
    int m_cxyDragOffset = 0;
    int m_nProportionalPos = 0;
    // False for a single SetSplitterPos call, the one that restores a position after a resize.
    // Otherwise a position limited or rounded in a small window would replace the remembered one.
    bool m_bUpdateProportionalPos = true;
    DWORD m_dwExtendedStyle = SPLIT_PROPORTIONAL;
    int m_nSinglePane = SPLIT_PANE_NONE;
    bool m_bDragging = false;
    int m_xyGhost = -1; // where the ghost bar is while dragging without full drag
    HWND m_hWndGhost = nullptr;

    // The rectangle the panes share (the client area by default).
    void SetSplitterRect(const RECT* rect = nullptr, bool update = true)
    {
        T* pT = static_cast<T*>(this);
        if (rect)
            m_rcSplitter = *rect;
        else
            ::GetClientRect(pT->m_hWnd, &m_rcSplitter);
        // The position is restored without a layout, so the panes are placed once, below. When
        // both styles are set the proportional one wins.
        if (IsProportional())
            UpdateProportionalPos();
        else if (m_dwExtendedStyle & SPLIT_RIGHTALIGNED)
            UpdateRightAlignPos();
        if (update)
            UpdateSplitterLayout();
    }
    void GetSplitterRect(RECT* rect) const
    {
        if (rect)
            *rect = m_rcSplitter;
    }

    // -1 puts the bar in the middle. False when the position was already
    // the one asked for.
    bool SetSplitterPos(int xyPos = -1, bool update = true)
    {
        // With an extent of 404 and a bar of 4, the middle is 200.
        if (xyPos == -1)
            xyPos = (Extent() - m_cxySplitBar - m_cxyBarEdge) / 2;
        int high = Extent() - m_cxySplitBar - m_cxyBarEdge - m_cxyMin;
        // With an extent of 404, a bar of 4 and a minimum of 50, high is 350: asking for 380 gives
        // 350, asking for 10 gives 50. If both minimums can't be met, the first pane's wins
        // because max is applied last.
        xyPos = std::max(m_cxyMin, std::min(xyPos, high));
        if (xyPos < 0)
            xyPos = 0;
        bool changed = m_xySplitterPos != xyPos;
        m_xySplitterPos = xyPos;
        // The position is remembered even when it hasn't changed, so setting it again after a
        // change of style is enough to record it for the new style.
        if (m_bUpdateProportionalPos) {
            if (IsProportional())
                StoreProportionalPos();
            else if (m_dwExtendedStyle & SPLIT_RIGHTALIGNED)
                StoreRightAlignPos();
        } else
            m_bUpdateProportionalPos = true;
        if (update && changed)
            UpdateSplitterLayout();
        return changed;
    }
    int GetSplitterPos() const { return m_xySplitterPos; }

    bool SetSinglePaneMode(int pane = SPLIT_PANE_NONE)
    {
        if (pane != SPLIT_PANE_NONE && pane != SPLIT_PANE_LEFT && pane != SPLIT_PANE_RIGHT)
            return false;
        if (pane != SPLIT_PANE_NONE) {
            // Empty panes are allowed, so each handle is tested before use.
            if (::IsWindow(m_hWndPane[pane]) && !::IsWindowVisible(m_hWndPane[pane]))
                ::ShowWindow(m_hWndPane[pane], SW_SHOW);
            int other = pane == SPLIT_PANE_LEFT ? SPLIT_PANE_RIGHT : SPLIT_PANE_LEFT;
            if (::IsWindow(m_hWndPane[other]))
                ::ShowWindow(m_hWndPane[other], SW_HIDE);
            // Keeps a later WM_SETFOCUS from aiming at the pane just hidden.
            if (m_nDefActivePane != pane)
                m_nDefActivePane = pane;
        } else if (m_nSinglePane != SPLIT_PANE_NONE) {
            // Leaving the mode shows the pane that was hidden; this needs the old value of
            // m_nSinglePane, which is replaced only afterwards.
            int other = m_nSinglePane == SPLIT_PANE_LEFT ? SPLIT_PANE_RIGHT : SPLIT_PANE_LEFT;
            if (::IsWindow(m_hWndPane[other]))
                ::ShowWindow(m_hWndPane[other], SW_SHOW);
        }
        m_nSinglePane = pane;
        UpdateSplitterLayout();
        return true;
    }
    int GetSinglePaneMode() const { return m_nSinglePane; }

    DWORD SetSplitterExtendedStyle(DWORD style, DWORD mask = 0)
    {
        DWORD old = m_dwExtendedStyle;
        // Changes the flags only. The share or right-hand distance for a new style is recorded by
        // the next SetSplitterPos, so set the style before the position.
        m_dwExtendedStyle = mask == 0 ? style : ((m_dwExtendedStyle & ~mask) | (style & mask));
        return old;
    }
    DWORD GetSplitterExtendedStyle() const { return m_dwExtendedStyle; }

    // The panes should be children of the splitter window, since they are placed in its client
    // coordinates. Panes being replaced are neither hidden nor destroyed here.
    void SetSplitterPanes(HWND left, HWND right, bool update = true)
    {
        m_hWndPane[SPLIT_PANE_LEFT] = left;
        m_hWndPane[SPLIT_PANE_RIGHT] = right;
        if (update)
            UpdateSplitterLayout();
    }
    bool SetSplitterPane(int pane, HWND hwnd, bool update = true)
    {
        if (pane != SPLIT_PANE_LEFT && pane != SPLIT_PANE_RIGHT)
            return false;
        m_hWndPane[pane] = hwnd;
        if (update)
            UpdateSplitterLayout();
        return true;
    }
    HWND GetSplitterPane(int pane) const
    {
        return pane == SPLIT_PANE_LEFT || pane == SPLIT_PANE_RIGHT ? m_hWndPane[pane] : nullptr;
    }

    bool SetActivePane(int pane)
    {
        if (pane != SPLIT_PANE_LEFT && pane != SPLIT_PANE_RIGHT)
            return false;
        // The hidden pane can't take the focus in single-pane mode.
        if (m_nSinglePane != SPLIT_PANE_NONE && pane != m_nSinglePane)
            return false;
        ::SetFocus(m_hWndPane[pane]);
        m_nDefActivePane = pane;
        return true;
    }
    int GetActivePane() const
    {
        HWND focus = ::GetFocus();
        // The focus may be on the pane itself or on a window anywhere inside it. The test of focus
        // comes first because a null focus would equal the handle of an empty pane.
        for (int i = 0; i < m_nPanesCount; ++i)
            if (focus && (m_hWndPane[i] == focus || ::IsChild(m_hWndPane[i], focus)))
                return i;
        return SPLIT_PANE_NONE;
    }
    bool SetDefaultActivePane(int pane)
    {
        if (pane != SPLIT_PANE_LEFT && pane != SPLIT_PANE_RIGHT)
            return false;
        m_nDefActivePane = pane;
        return true;
    }
    bool SetDefaultActivePane(HWND hwnd)
    {
        for (int i = 0; i < m_nPanesCount; ++i)
            if (hwnd == m_hWndPane[i]) {
                m_nDefActivePane = i;
                return true;
            }
        return false;
    }
    int GetDefaultActivePane() const { return m_nDefActivePane; }

    // Places the panes (and repaints the bar).
    void UpdateSplitterLayout()
    {
        T* pT = static_cast<T*>(this);
        // Resolves the initial -1 as soon as there is room. Passing false for update keeps
        // SetSplitterPos from calling back into this method.
        if (m_nSinglePane == SPLIT_PANE_NONE && m_xySplitterPos == -1 && Extent() > 0)
            SetSplitterPos(-1, false);
        for (int i = 0; i < m_nPanesCount; ++i) {
            RECT r{};
            if (m_nSinglePane == SPLIT_PANE_NONE)
                r = PaneRect(i);
            else if (m_nSinglePane == i)
                r = m_rcSplitter;
            else
                continue;
            if (::IsWindow(m_hWndPane[i]))
                ::SetWindowPos(m_hWndPane[i], nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
        }
        ::InvalidateRect(pT->m_hWnd, nullptr, TRUE);
    }

    // The bar, in the splitter window's client coordinates.
    bool GetSplitterBarRect(RECT* rect) const
    {
        // Being false in single-pane mode switches off drawing, hit testing and dragging together,
        // as they all ask here.
        if (!rect || m_nSinglePane != SPLIT_PANE_NONE || m_xySplitterPos == -1)
            return false;
        *rect = BarAt(m_xySplitterPos);
        return true;
    }

    bool IsProportional() const { return (m_dwExtendedStyle & SPLIT_PROPORTIONAL) != 0; }
    bool IsInteractive() const { return (m_dwExtendedStyle & SPLIT_NONINTERACTIVE) == 0; }

    // What the splitter draws: the bar.
    void DrawSplitter(HDC hdc)
    {
        RECT bar{};
        if (GetSplitterBarRect(&bar))
            ::FillRect(hdc, &bar, ::GetSysColorBrush(COLOR_3DFACE));
    }

    BEGIN_MSG_MAP(CSplitterImpl)
        MESSAGE_HANDLER(WM_CREATE, OnCreate)
        MESSAGE_HANDLER(WM_PAINT, OnPaint)
        MESSAGE_HANDLER(WM_PRINTCLIENT, OnPaint)
        MESSAGE_HANDLER(WM_SETCURSOR, OnSetCursor)
        MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
        MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
        MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
        MESSAGE_HANDLER(WM_LBUTTONDBLCLK, OnLButtonDoubleClick)
        MESSAGE_HANDLER(WM_CAPTURECHANGED, OnCaptureChanged)
        MESSAGE_HANDLER(WM_KEYDOWN, OnKeyDown)
        MESSAGE_HANDLER(WM_SETFOCUS, OnSetFocus)
        MESSAGE_HANDLER(WM_MOUSEACTIVATE, OnMouseActivate)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    END_MSG_MAP()

    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL& handled)
    {
        T* pT = static_cast<T*>(this);
        // A window with a sunken edge gets a bar two pixels thicker.
        m_cxyBarEdge = (::GetWindowLongPtrW(pT->m_hWnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) ? 2 : 0;
        handled = FALSE;
        return 0;
    }
    LRESULT OnPaint(UINT msg, WPARAM wParam, LPARAM, BOOL&)
    {
        T* pT = static_cast<T*>(this);
        if (msg == WM_PRINTCLIENT) {
            // Called through T, so a derived class can draw its own bar by declaring DrawSplitter.
            pT->DrawSplitter(reinterpret_cast<HDC>(wParam));
            return 0;
        }
        PAINTSTRUCT ps{};
        HDC hdc = ::BeginPaint(pT->m_hWnd, &ps);
        pT->DrawSplitter(hdc);
        ::EndPaint(pT->m_hWnd, &ps);
        return 0;
    }
    LRESULT OnSetCursor(UINT, WPARAM wParam, LPARAM, BOOL& handled)
    {
        T* pT = static_cast<T*>(this);
        POINT p{};
        ::GetCursorPos(&p);
        ::ScreenToClient(pT->m_hWnd, &p);
        // wParam names the window under the pointer. When that is a pane, the pane's own cursor is
        // left alone.
        if (reinterpret_cast<HWND>(wParam) == pT->m_hWnd && IsOverBar(p) && IsInteractive()) {
            ::SetCursor(SizingCursor());
            // TRUE stops the default handling, which would put the class cursor back.
            return TRUE;
        }
        handled = FALSE;
        return 0;
    }
    LRESULT OnMouseMove(UINT, WPARAM wParam, LPARAM lParam, BOOL&)
    {
        T* pT = static_cast<T*>(this);
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // The capture is checked as well as the flag, so movement counts only while this window
        // owns the drag.
        if (m_bDragging && (wParam & MK_LBUTTON) && ::GetCapture() == pT->m_hWnd) {
            // For a bar at 200 gripped at 203 the offset is 3, and a pointer at 253 asks for 250.
            // The offset also absorbs a rectangle that doesn't start at 0, since position and
            // pointer count from different origins.
            int xy = (t_bVertical ? p.x : p.y) - m_cxyDragOffset;
            if (m_bFullDrag) {
                // Painted at once rather than when the queue is empty, so that the bar keeps up
                // with the mouse.
                if (pT->SetSplitterPos(xy, true))
                    ::UpdateWindow(pT->m_hWnd);
            } else {
                // Limited as SetSplitterPos would limit it, so the ghost shows where the bar will
                // land.
                m_xyGhost = Clamp(xy);
                MoveGhost();
            }
        } else if (IsOverBar(p) && IsInteractive())
            ::SetCursor(SizingCursor());
        return 0;
    }
    LRESULT OnLButtonDown(UINT, WPARAM, LPARAM lParam, BOOL& handled)
    {
        T* pT = static_cast<T*>(this);
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (::GetCapture() != pT->m_hWnd && IsOverBar(p) && IsInteractive()) {
            m_bDragging = true;
            ::SetCapture(pT->m_hWnd);
            ::SetCursor(SizingCursor());
            m_cxyDragOffset = (t_bVertical ? p.x : p.y) - m_xySplitterPos;
            // A release without any movement then puts the bar where it already is.
            m_xyGhost = m_xySplitterPos;
            if (!m_bFullDrag)
                MoveGhost();
            return 0;
        }
        handled = FALSE;
        return 0;
    }
    LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL& handled)
    {
        T* pT = static_cast<T*>(this);
        if (m_bDragging) {
            // Copied first, because RemoveGhost resets m_xyGhost to -1.
            int ghost = m_xyGhost;
            bool full = m_bFullDrag;
            // Cleared before the capture is released: the WM_CAPTURECHANGED that follows must not
            // be taken for a cancelled drag.
            m_bDragging = false;
            RemoveGhost();
            if (!full && ghost >= 0)
                pT->SetSplitterPos(ghost, true);
        }
        if (::GetCapture() == pT->m_hWnd)
            ::ReleaseCapture();
        handled = FALSE;
        return 0;
    }
    LRESULT OnLButtonDoubleClick(UINT, WPARAM, LPARAM, BOOL&)
    {
        static_cast<T*>(this)->SetSplitterPos(); // back to the middle
        return 0;
    }
    LRESULT OnCaptureChanged(UINT, WPARAM, LPARAM lParam, BOOL&)
    {
        T* pT = static_cast<T*>(this);
        // Losing the capture in mid-drag cancels it. The ghost goes and the bar stays at its last
        // set position, which under full dragging is where the mouse had brought it.
        if (m_bDragging && reinterpret_cast<HWND>(lParam) != pT->m_hWnd) {
            m_bDragging = false;
            RemoveGhost();
        }
        return 0;
    }
    LRESULT OnKeyDown(UINT, WPARAM wParam, LPARAM, BOOL& handled)
    {
        // Releasing the capture is all that's needed, since OnCaptureChanged then ends the drag.
        if (m_bDragging && wParam == VK_ESCAPE) {
            ::ReleaseCapture();
            return 0;
        }
        handled = FALSE;
        return 0;
    }
    LRESULT OnSetFocus(UINT, WPARAM, LPARAM, BOOL&)
    {
        // The splitter window passes the focus on. The visible pane comes first in single-pane
        // mode, whatever the default pane is.
        if (m_nSinglePane != SPLIT_PANE_NONE)
            SetActivePane(m_nSinglePane);
        else if (m_nDefActivePane == SPLIT_PANE_LEFT || m_nDefActivePane == SPLIT_PANE_RIGHT)
            SetActivePane(m_nDefActivePane);
        return 1;
    }
    // The value 1 is MA_ACTIVATE: the window is activated and the click still delivered.
    LRESULT OnMouseActivate(UINT, WPARAM, LPARAM, BOOL&) { return 1; }
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled)
    {
        m_bDragging = false;
        RemoveGhost(); // a popup: it would outlive the window
        handled = FALSE;
        return 0;
    }

protected:
    void MoveGhost()
    {
        T* pT = static_cast<T*>(this);
        // Created on the first move of a drag and reused until RemoveGhost. The window class named
        // here must be registered by then.
        if (!::IsWindow(m_hWndGhost))
            m_hWndGhost = ::CreateWindowExW(0, L"ZelGhostBar", L"", WS_POPUP, 0, 0, 0, 0, pT->m_hWnd, nullptr, nullptr, nullptr);
        // BarAt answers in client coordinates, while a popup is placed in screen coordinates,
        // hence the mapping of both corners.
        RECT r = BarAt(m_xyGhost);
        ::MapWindowPoints(pT->m_hWnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
        ::SetWindowPos(m_hWndGhost, HWND_TOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }
    void RemoveGhost()
    {
        if (::IsWindow(m_hWndGhost))
            ::DestroyWindow(m_hWndGhost);
        m_hWndGhost = nullptr;
        m_xyGhost = -1;
    }
    int Extent() const { return t_bVertical ? m_rcSplitter.right - m_rcSplitter.left : m_rcSplitter.bottom - m_rcSplitter.top; }
    // The same limits as in SetSplitterPos, so a change to one has to be made in the other.
    int Clamp(int xy) const
    {
        int high = Extent() - m_cxySplitBar - m_cxyBarEdge - m_cxyMin;
        return std::max(0, std::max(m_cxyMin, std::min(xy, high)));
    }
    // The bar covers its own size plus the edge, and PaneRect starts the second pane exactly
    // behind it: with a width of 404 and a position of 200, the panes take 0 to 200 and 204 to
    // 404.
    RECT BarAt(int xy) const
    {
        if (t_bVertical)
            return {m_rcSplitter.left + xy, m_rcSplitter.top, m_rcSplitter.left + xy + m_cxySplitBar + m_cxyBarEdge, m_rcSplitter.bottom};
        return {m_rcSplitter.left, m_rcSplitter.top + xy, m_rcSplitter.right, m_rcSplitter.top + xy + m_cxySplitBar + m_cxyBarEdge};
    }
    RECT PaneRect(int pane) const
    {
        RECT r = m_rcSplitter;
        if (pane == SPLIT_PANE_LEFT) {
            (t_bVertical ? r.right : r.bottom) = (t_bVertical ? r.left : r.top) + m_xySplitterPos;
        } else {
            (t_bVertical ? r.left : r.top) += m_xySplitterPos + m_cxySplitBar + m_cxyBarEdge;
        }
        return r;
    }
    bool IsOverBar(POINT p) const
    {
        RECT bar{};
        return GetSplitterBarRect(&bar) && ::PtInRect(&bar, p);
    }
    static HCURSOR SizingCursor()
    {
        // A system cursor is shared, so nobody has to destroy it.
        static HCURSOR cursor = ::LoadCursorW(nullptr, t_bVertical ? IDC_SIZEWE : IDC_SIZENS); // once per process
        return cursor;
    }
    void StoreProportionalPos()
    {
        // The total is the room for both panes without the bar. Position 100 of 400 is stored as
        // 2500, and an empty rectangle as 0.
        int total = Extent() - m_cxySplitBar - m_cxyBarEdge;
        m_nProportionalPos = total > 0 ? ::MulDiv(m_xySplitterPos, m_nPropMax, total) : 0;
    }
    void UpdateProportionalPos()
    {
        int total = Extent() - m_cxySplitBar - m_cxyBarEdge;
        if (total > 0 && m_xySplitterPos != -1) {
            // With a share of 2500 and a minimum of 50, shrinking the total from 400 to 100 asks
            // for 25 and gets 50. The share stays 2500, so growing back to 400 gives 100 again.
            m_bUpdateProportionalPos = false;
            SetSplitterPos(::MulDiv(m_nProportionalPos, total, m_nPropMax), false);
        }
    }
    int m_nRightAligned = 0;
    // Measured from the bar's start, so the bar's own thickness is included: at an extent of 404,
    // position 300 is stored as 104, and an extent of 504 later gives 400.
    void StoreRightAlignPos() { m_nRightAligned = Extent() - m_xySplitterPos; }
    void UpdateRightAlignPos()
    {
        if (m_xySplitterPos != -1 && Extent() > 0) {
            m_bUpdateProportionalPos = false;
            SetSplitterPos(Extent() - m_nRightAligned, false);
        }
    }
};

// A window of its own class holding the two panes.
template <class T, bool t_bVertical = true, class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CSplitterWindowImpl : public CWindowImpl<T, TBase, TWinTraits>, public CSplitterImpl<T, t_bVertical> {
public:
    using Splitter = CSplitterImpl<T, t_bVertical>;
    // ATL's macro includes CS_DBLCLKS in the class style; without it WM_LBUTTONDBLCLK would not
    // arrive.
    DECLARE_WND_CLASS(nullptr)

    BEGIN_MSG_MAP(CSplitterWindowImpl)
        MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
        CHAIN_MSG_MAP(Splitter)
    END_MSG_MAP()

    LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL&) { return 1; }
    LRESULT OnSize(UINT, WPARAM wParam, LPARAM, BOOL& handled)
    {
        // A minimized window has no client area to divide. Otherwise the client area replaces any
        // rectangle set by hand, so a class with its own rectangle has to set it again after each
        // resize.
        if (wParam != SIZE_MINIMIZED)
            this->SetSplitterRect();
        handled = FALSE;
        return 1;
    }
};

template <bool t_bVertical = true>
class CSplitterWindowT : public CSplitterWindowImpl<CSplitterWindowT<t_bVertical>, t_bVertical> {
public:
    // One name serves both directions' declarations; the direction itself comes from the template
    // argument, not from the window class.
    DECLARE_WND_CLASS(L"ZelSplitterWindow")
};

using CSplitterWindow = CSplitterWindowT<true>;
using CHorSplitterWindow = CSplitterWindowT<false>;
