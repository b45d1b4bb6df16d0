// "Static": text (wrapped, one line, end ellipsis), icons and bitmaps that
// size the window to the picture, etched lines and frames, and STN_CLICKED
// with SS_NOTIFY.
#include "platform/ui/controls/ControlKit.h"

namespace platform::ui::controls {

namespace {

struct StaticState : WindowExtension {
    // The picture stays the caller's: the control does not delete it, and setting another one
    // hands the old handle back.
    HANDLE image = nullptr;
};

// The type is a single number within the style, not a set of flags, so it is compared with ==
// after masking.
DWORD TypeOf(HWND hwnd) { return StyleOf(hwnd) & SS_TYPEMASK; }

// A picture takes its own size unless it is to be centred in the window.
void FitToImage(HWND hwnd, HANDLE image)
{
    if (!image || (StyleOf(hwnd) & SS_CENTERIMAGE))
        return;
    int cx = 0, cy = 0;
    if (TypeOf(hwnd) == SS_BITMAP) {
        BITMAP bm{};
        // If the picture cannot be read, the window keeps its present size.
        if (!GetObjectW(image, sizeof(bm), &bm))
            return;
        cx = bm.bmWidth, cy = bm.bmHeight;
    } else {
        // GetIconInfo creates new bitmaps on each call, so they have to be deleted here once the
        // size is known.
        ICONINFO info{};
        if (!GetIconInfo(static_cast<HICON>(image), &info))
            return;
        BITMAP bm{};
        GetObjectW(info.hbmColor, sizeof(bm), &bm);
        cx = bm.bmWidth, cy = bm.bmHeight;
        DeleteObject(info.hbmColor); // the caller's copy
        if (info.hbmMask)
            DeleteObject(info.hbmMask);
    }
    RECT insets{};
    {
        // The lock covers only the reading of the insets. It is released before SetWindowPos,
        // which sends messages to the window.
        std::lock_guard<std::recursive_mutex> lock(UiMutex());
        insets = NonClientInsetsLocked(hwnd);
    }
    // SetWindowPos takes the outer size, so the insets are added: a 32 by 32 picture with insets
    // of 1 on each side needs a window of 34 by 34.
    SetWindowPos(hwnd, nullptr, 0, 0, cx + insets.left + insets.right, cy + insets.top + insets.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Paint(HWND hwnd)
{
    DWORD style = StyleOf(hwnd);
    DWORD type = style & SS_TYPEMASK;
    HANDLE image = StateOf<StaticState>(hwnd).image;
    ControlPaint p(hwnd, WM_CTLCOLORSTATIC);
    // Etched lines and transparent controls leave what is behind them in place; the other types
    // cover their whole client area here, as WM_ERASEBKGND does nothing.
    if (type != SS_ETCHEDHORZ && type != SS_ETCHEDVERT && !(ExStyleOf(hwnd) & WS_EX_TRANSPARENT))
        FillRect(p.hdc, &p.client, p.brush);
    RECT r = p.client;
    switch (type) {
    case SS_ICON:
        if (image) {
            int x = (style & SS_CENTERIMAGE) ? (r.right - 16) / 2 : 0, y = (style & SS_CENTERIMAGE) ? (r.bottom - 16) / 2 : 0;
            DrawIconEx(p.hdc, x, y, static_cast<HICON>(image), 0, 0, 0, nullptr, DI_NORMAL);
        }
        break;
    case SS_BITMAP:
        if (image) {
            BITMAP bm{};
            GetObjectW(image, sizeof(bm), &bm);
            HDC memory = CreateCompatibleDC(p.hdc);
            HGDIOBJ old = SelectObject(memory, image);
            // A bitmap larger than the window gets a negative offset, so its middle shows: 32
            // pixels in a width of 20 start at -6.
            int x = (style & SS_CENTERIMAGE) ? (r.right - bm.bmWidth) / 2 : 0;
            int y = (style & SS_CENTERIMAGE) ? (r.bottom - bm.bmHeight) / 2 : 0;
            BitBlt(p.hdc, x, y, bm.bmWidth, bm.bmHeight, memory, 0, 0, SRCCOPY);
            // The bitmap has to be taken out of the memory DC before that is deleted, since it
            // belongs to the caller and must remain usable elsewhere.
            SelectObject(memory, old);
            DeleteDC(memory);
        }
        break;
    case SS_ETCHEDHORZ:
        // The line is 2 pixels thick and sits at the top, however high the window is.
        r.bottom = r.top + 2;
        DrawEdge(p.hdc, &r, EDGE_ETCHED, BF_TOP | BF_BOTTOM);
        break;
    case SS_ETCHEDVERT:
        r.right = r.left + 2;
        DrawEdge(p.hdc, &r, EDGE_ETCHED, BF_LEFT | BF_RIGHT);
        break;
    case SS_ETCHEDFRAME:
        DrawEdge(p.hdc, &r, EDGE_ETCHED, BF_RECT);
        break;
    case SS_BLACKRECT:
    case SS_GRAYRECT:
    case SS_WHITERECT:
        // The colours come from the system scheme, so "black", "gray" and "white" follow the theme
        // and need not be those colours.
        FillRect(p.hdc, &r, GetSysColorBrush(type == SS_BLACKRECT ? COLOR_WINDOWFRAME : type == SS_GRAYRECT ? COLOR_BTNSHADOW : COLOR_WINDOW));
        break;
    case SS_BLACKFRAME:
        FrameRect(p.hdc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
        break;
    default: {
        // Types not handled above are drawn as text, left-aligned unless they ask for centre or
        // right.
        UINT format = type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT;
        format |= type == SS_LEFTNOWORDWRAP ? DT_SINGLELINE : DT_WORDBREAK;
        if (style & SS_NOPREFIX)
            format |= DT_NOPREFIX;
        // DT_VCENTER works only together with DT_SINGLELINE, so word wrapping is dropped for
        // vertically centred text.
        if (style & SS_CENTERIMAGE)
            format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
        // The ellipsis also forces a single line. Both styles may be set together; the result is
        // then one centred line that is cut with dots.
        if (style & SS_ENDELLIPSIS)
            format = (format & ~DT_WORDBREAK) | DT_END_ELLIPSIS | DT_SINGLELINE;
        std::wstring text = TextOf(hwnd);
        DrawTextW(p.hdc, text.c_str(), -1, &r, format);
    }
    }
}

LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_ERASEBKGND:
        return 1;
    case WM_NCHITTEST:
        // Without SS_NOTIFY the mouse passes through to the parent.
        return (StyleOf(hwnd) & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case STM_SETICON:
    case STM_SETIMAGE: {
        // STM_SETICON carries its handle in wParam, STM_SETIMAGE in lParam.
        HANDLE image = reinterpret_cast<HANDLE>(msg == STM_SETICON ? wParam : static_cast<WPARAM>(lParam));
        HANDLE old = StateOf<StaticState>(hwnd).image;
        // The new picture is stored before the window is resized, so a repaint caused by the
        // resize already draws it.
        StateOf<StaticState>(hwnd).image = image;
        FitToImage(hwnd, image);
        InvalidateRect(hwnd, nullptr, TRUE);
        // The caller gets the previous handle back and decides whether to free it.
        return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON:
    case STM_GETIMAGE:
        return reinterpret_cast<LRESULT>(StateOf<StaticState>(hwnd).image);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // The second press of a double click arrives as WM_LBUTTONDBLCLK and is reported as
        // STN_DBLCLK, so a double click sends one of each.
        if (StyleOf(hwnd) & SS_NOTIFY)
            Command(hwnd, msg == WM_LBUTTONDOWN ? STN_CLICKED : STN_DBLCLK);
        return 0;
    case WM_PAINT:
        Paint(hwnd);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

} // namespace

void RegisterStatic() { RegisterControlClass(L"Static", &StaticProc); }

} // namespace platform::ui::controls
