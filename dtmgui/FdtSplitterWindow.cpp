/*
 * Lays out two windows side by side with a bar between them. The shared state is m_position, the
 * bar's left edge: SetSplitterPos clamps it, OnSize rescales it and UpdateSplitterLayout places
 * the panes from it. During a drag only m_dragPosition follows the mouse, so the panes move once,
 * on release. In single-pane mode the bar is ignored and one pane fills the client area.
 */
#include "FdtSplitterWindow.h"

#include <algorithm>

namespace {

// The west-east sizing cursor, loaded once per process.
HCURSOR SizeCursor()
{
    static HCURSOR cursor = LoadCursorW(nullptr, IDC_SIZEWE);
    return cursor;
}

} // namespace

void CFdtSplitterWindow::SetSplitterPane(int pane, HWND window)
{
    if (pane != kLeftPane && pane != kRightPane)
        return;
    m_panes[pane] = window;
    UpdateSplitterLayout();
}

HWND CFdtSplitterWindow::GetSplitterPane(int pane) const
{
    return pane == kLeftPane || pane == kRightPane ? m_panes[pane] : nullptr;
}

void CFdtSplitterWindow::SetSplitterPos(int position, bool update)
{
    RECT client{};
    if (m_hWnd)
        GetClientRect(&client);
    const int width = client.right - client.left;
    // A negative position asks for the middle: a client width of 404 gives (404 - 4) / 2 = 200.
    if (position < 0)
        position = (width - kBarWidth) / 2;
    // std::clamp needs an upper bound not below the lower one, hence the max for windows narrower
    // than the bar.
    m_position = std::clamp(position, 0, std::max(0, width - kBarWidth));
    if (update)
        UpdateSplitterLayout();
}

void CFdtSplitterWindow::SetSinglePaneMode(int pane)
{
    m_singlePane = pane == kLeftPane || pane == kRightPane ? pane : kPaneNone;
    UpdateSplitterLayout();
}

void CFdtSplitterWindow::UpdateSplitterLayout()
{
    if (!IsWindow())
        return;
    RECT client{};
    GetClientRect(&client);
    const int width = client.right, height = client.bottom;
    if (m_singlePane != kPaneNone) {
        HWND shown = m_panes[m_singlePane];
        // Swaps index 0 and 1; kPaneNone must be ruled out first, as it would index outside the
        // array.
        HWND other = m_panes[1 - m_singlePane];
        if (::IsWindow(other))
            ::ShowWindow(other, SW_HIDE);
        if (::IsWindow(shown))
            ::MoveWindow(shown, 0, 0, width, height, TRUE);
        return;
    }
    if (::IsWindow(m_panes[kLeftPane]))
        ::MoveWindow(m_panes[kLeftPane], 0, 0, m_position, height, TRUE);
    if (::IsWindow(m_panes[kRightPane]))
        ::MoveWindow(m_panes[kRightPane], m_position + kBarWidth, 0, std::max(0, width - m_position - kBarWidth), height, TRUE);
}

LRESULT CFdtSplitterWindow::OnSize(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    const int width = LOWORD(lParam);
    // Proportional resizing: the bar keeps its share of the width.
    if (m_position < 0 || m_width <= 0)
        SetSplitterPos(-1, false);
    else if (width != m_width)
        SetSplitterPos(static_cast<int>(static_cast<long long>(m_position) * width / m_width), false);
    // The base for the next rescaling: position 200 at width 800 becomes 300 at width 1200. After
    // a width of 0 the next WM_SIZE centres the bar instead.
    m_width = width;
    UpdateSplitterLayout();
    return 0;
}

bool CFdtSplitterWindow::OverBar(int x) const
{
    return m_singlePane == kPaneNone && x >= m_position && x < m_position + kBarWidth;
}

LRESULT CFdtSplitterWindow::OnButtonDown(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    const int x = static_cast<short>(LOWORD(lParam));
    if (OverBar(x)) {
        m_dragging = true;
        // A click without a move then ends at the unchanged position.
        m_dragPosition = m_position;
        SetCapture();
    }
    return 0;
}

LRESULT CFdtSplitterWindow::OnMouseMove(UINT, WPARAM, LPARAM lParam, BOOL&)
{
    // The captured mouse can be left of the window, and the cast to short keeps such coordinates
    // negative. Half the bar width centres the bar on the pointer: 300 gives 298.
    if (m_dragging)
        m_dragPosition = static_cast<short>(LOWORD(lParam)) - kBarWidth / 2;
    return 0;
}

LRESULT CFdtSplitterWindow::OnButtonUp(UINT, WPARAM, LPARAM, BOOL&)
{
    if (m_dragging) {
        m_dragging = false;
        ::ReleaseCapture();
        SetSplitterPos(m_dragPosition, true);
    }
    // Both panes repaint after a drag.
    ShowWindow(SW_HIDE);
    ShowWindow(SW_SHOW);
    return 0;
}

LRESULT CFdtSplitterWindow::OnSetCursor(UINT, WPARAM, LPARAM, BOOL& handled)
{
    POINT p{};
    GetCursorPos(&p);
    ScreenToClient(&p);
    if (OverBar(p.x)) {
        SetCursor(SizeCursor());
        return TRUE;
    }
    handled = FALSE;
    return 0;
}
