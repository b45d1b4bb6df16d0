// The vertical splitter of the control: the navigation tree in the left
// pane, the current page in the right one, proportional resizing, a bar
// outline dragged instead of the panes. A double-click on the bar is
// swallowed (the position stays), and when the left mouse button is
// released in the splitter window it is hidden and shown again so that both
// panes are repainted. Notifications go back to the pane that sent them.
#pragma once

#include "platform/kernel/atlwin.h"
#include "platform/ui/atlui.h"

class CFdtSplitterWindow : public CWindowImpl<CFdtSplitterWindow> {
public:
    DECLARE_WND_CLASS(L"ZelFdtSplitter")

    enum { kLeftPane = 0, kRightPane = 1, kPaneNone = -1 };
    static constexpr int kBarWidth = 4;

    BEGIN_MSG_MAP(CFdtSplitterWindow)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
        MESSAGE_HANDLER(WM_LBUTTONDBLCLK, OnDoubleClick)
        MESSAGE_HANDLER(WM_LBUTTONDOWN, OnButtonDown)
        MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
        MESSAGE_HANDLER(WM_LBUTTONUP, OnButtonUp)
        MESSAGE_HANDLER(WM_SETCURSOR, OnSetCursor)
        MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
        MESSAGE_HANDLER(WM_NOTIFY, OnNotify)
    END_MSG_MAP()

    void SetSplitterPane(int pane, HWND window);
    HWND GetSplitterPane(int pane) const;
    // The bar's left edge in client pixels, kept inside the window. The
    // panes are laid out again at once when update is set.
    void SetSplitterPos(int position, bool update = true);
    int GetSplitterPos() const { return m_position; }
    // kPaneNone shows both panes.
    void SetSinglePaneMode(int pane);
    int GetSinglePaneMode() const { return m_singlePane; }
    void SetDefaultActivePane(int pane) { m_activePane = pane; }
    int GetDefaultActivePane() const { return m_activePane; }
    void SetFullDragging(bool full) { m_fullDrag = full; }
    void UpdateSplitterLayout();

private:
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDoubleClick(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
    LRESULT OnButtonDown(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnButtonUp(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSetCursor(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL&) { return 1; }
    // The navigation tree handles its own notifications (selection, right click).
    LRESULT OnNotify(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
    {
        return platform::atl::ReflectNotifications(m_hWnd, uMsg, wParam, lParam, bHandled);
    }
    bool OverBar(int x) const;

    HWND m_panes[2] = {nullptr, nullptr};
    int m_position = -1; // -1: the middle, once the window has a size
    int m_width = 0;
    int m_singlePane = kPaneNone;
    int m_activePane = kPaneNone;
    bool m_fullDrag = false;
    bool m_dragging = false;
    int m_dragPosition = 0;
};
