/*
 * Draws the line through a single path: OnPaint opens the paint cycle and sends WM_PRINTCLIENT to
 * its own window, and OnPrintClient paints into the device context it finds in wParam. Printing
 * the window into another context therefore gives the same picture.
 */
#include "Separator.h"

void CSeparator::DoPaint(HDC dc)
{
    RECT client;
    GetClientRect(&client);
    ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE));
    int width = client.right - client.left;
    // Centres the pair of lines: a client height of 10 gives y = 4, so they lie at 4 and 5.
    int y = (client.bottom - client.top - 1) / 2;
    int x = 2, length = width - 4;
    HPEN shadow = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNSHADOW));
    HPEN highlight = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    HGDIOBJ old = ::SelectObject(dc, shadow);
    ::MoveToEx(dc, x, y, nullptr);
    ::LineTo(dc, x + length, y);
    ::SelectObject(dc, highlight);
    ::MoveToEx(dc, x, y + 1, nullptr);
    ::LineTo(dc, x + length, y + 1);
    ::SelectObject(dc, old);
    ::DeleteObject(shadow);
    ::DeleteObject(highlight);
}

LRESULT CSeparator::OnPaint(UINT, WPARAM, LPARAM, BOOL&)
{
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    SendMessage(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), 0);
    ::EndPaint(m_hWnd, &ps);
    return 0;
}

LRESULT CSeparator::OnPrintClient(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    DoPaint(reinterpret_cast<HDC>(wParam));
    return 0;
}
