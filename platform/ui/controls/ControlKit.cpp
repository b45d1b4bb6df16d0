/*
 * These are the common services the control classes build on: class registration, messages to the
 * parent, text and font measuring, a paint context and popup placement. A control paints by
 * constructing ControlPaint, which sets up the font and colours, and reports events through
 * Command or Notify, which send synchronously, so the parent's handler has finished when they
 * return. Popups start hidden, get their owner recorded in the shared window state under UiMutex,
 * and are shown or hidden through PlacePopup.
 */
#include "platform/ui/controls/ControlKit.h"

namespace platform::ui {

void RegisterDialogClass();

void RegisterStandardClasses()
{
    RegisterDialogClass();
    controls::RegisterStatic();
    controls::RegisterButton();
    controls::RegisterEdit();
    controls::RegisterComboBox();
    controls::RegisterStatusBar();
    controls::RegisterToolbar();
    controls::RegisterTooltip();
    controls::RegisterTreeView();
    controls::RegisterTabControl();
    controls::RegisterProgress();
    controls::RegisterIPAddress();
    controls::RegisterGhostBar();
}

} // namespace platform::ui

namespace platform::ui::controls {

// The parent may change or even destroy the control before this returns, so callers should have
// their own state settled first. Without a parent the event is dropped.
void Command(HWND hwnd, WORD code)
{
    HWND parent = GetParent(hwnd);
    if (parent)
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code), reinterpret_cast<LPARAM>(hwnd));
}

// The send is synchronous, so hdr may live on the caller's stack and fields the parent writes into
// it can be read afterwards. Without a parent the answer is 0.
LRESULT Notify(HWND hwnd, NMHDR& hdr, UINT code)
{
    hdr.hwndFrom = hwnd;
    hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd));
    hdr.code = code;
    HWND parent = GetParent(hwnd);
    return parent ? SendMessageW(parent, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr)) : 0;
}

LRESULT Notify(HWND hwnd, UINT code)
{
    NMHDR hdr{};
    return Notify(hwnd, hdr, code);
}

std::wstring TextOf(HWND hwnd)
{
    // One extra character, because the count given to GetWindowTextW includes the closing null;
    // the resize then drops it again.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::size_t CopyText(const std::wstring& text, LPWSTR buffer, std::size_t room)
{
    if (!buffer || room == 0)
        return 0;
    // One place is kept for the null: 7 characters into a room of 5 copies 4, puts the null at
    // index 4 and answers 4.
    std::size_t n = std::min(text.size(), room - 1);
    std::copy_n(text.c_str(), n, buffer);
    buffer[n] = 0;
    return n;
}

LRESULT AnswerText(UINT msg, WPARAM wParam, LPARAM lParam, const std::wstring& text)
{
    if (msg == WM_GETTEXTLENGTH)
        return static_cast<LRESULT>(text.size());
    return static_cast<LRESULT>(CopyText(text, reinterpret_cast<LPWSTR>(lParam), static_cast<std::size_t>(wParam)));
}

HFONT FontOf(HWND hwnd)
{
    auto font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
    return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

SIZE Measure(HWND hwnd, const std::wstring& text)
{
    HDC dc = GetDC(hwnd);
    SelectObject(dc, FontOf(hwnd));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    ReleaseDC(hwnd, dc);
    return size;
}

// Relies on the extent of an empty text still having the font's height.
int LineHeight(HWND hwnd) { return Measure(hwnd, L"").cy; }

// The device context must have its font before the parent is asked, and the parent sets its
// colours on that same context. Grey text comes after the answer so that it overrides the parent's
// text colour. The brush is borrowed and is not deleted here.
ControlPaint::ControlPaint(HWND h, UINT colorMessage) : hwnd(h)
{
    hdc = BeginPaint(hwnd, &ps);
    SelectObject(hdc, FontOf(hwnd));
    GetClientRect(hwnd, &client);
    HWND parent = GetParent(hwnd);
    brush = parent ? reinterpret_cast<HBRUSH>(SendMessageW(parent, colorMessage, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(hwnd)))
                   : nullptr;
    if (!brush)
        brush = reinterpret_cast<HBRUSH>(DefWindowProcW(hwnd, colorMessage, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(hwnd)));
    if (!IsWindowEnabled(hwnd))
        SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
    SetBkMode(hdc, TRANSPARENT);
}

ControlPaint::~ControlPaint() { EndPaint(hwnd, &ps); }

void DrawArrow(HDC hdc, const RECT& box, int direction, COLORREF color)
{
    // direction: 0 down, 1 up, 2 right.
    int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    HBRUSH brush = CreateSolidBrush(color);
    // Four one-pixel strips shrink from 7 pixels to 1. For down with the centre at (10,10), the
    // first covers x 7 to 13 at y 8 and the last only x 10 at y 11.
    for (int i = 0; i < 4; ++i) {
        RECT r{};
        if (direction == 2)
            r = {cx - 1 + i, cy - 3 + i, cx + i, cy + 4 - i};
        else {
            int y = direction == 0 ? cy - 2 + i : cy + 1 - i;
            r = {cx - 3 + i, y, cx + 4 - i, y + 1};
        }
        FillRect(hdc, &r, brush);
    }
    DeleteObject(brush);
}

void RegisterControlClass(LPCWSTR name, WNDPROC proc, LPCWSTR cursor)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    // CS_DBLCLKS is what makes WM_LBUTTONDBLCLK arrive, and the edit control selects words with
    // it.
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
    wc.lpfnWndProc = proc;
    wc.hCursor = LoadCursorW(nullptr, cursor);
    wc.lpszClassName = name;
    RegisterClassExW(&wc);
}

HWND CreateOwnedPopup(LPCWSTR className, HWND owner)
{
    HWND popup = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, className, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (!popup)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(UiMutex());
    // The root ancestor is taken because the control itself may be nested several windows deep.
    if (auto* s = StateLocked(popup))
        s->owner = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
    return popup;
}

void AdoptAsPopup(HWND hwnd)
{
    // Read first, since SetParent below cuts this link and the owner is derived from it.
    HWND parent = GetParent(hwnd);
    SetWindowLongPtrW(hwnd, GWL_EXSTYLE, static_cast<LONG_PTR>(ExStyleOf(hwnd) | WS_EX_TOPMOST | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW));
    // Dropping WS_VISIBLE as well keeps the window hidden until it is placed.
    SetStyleBits(hwnd, WS_CHILD | WS_VISIBLE, false);
    SetStyleBits(hwnd, WS_POPUP, true);
    if (parent) {
        SetParent(hwnd, nullptr);
        std::lock_guard<std::recursive_mutex> lock(UiMutex());
        if (auto* s = StateLocked(hwnd))
            s->owner = GetAncestor(parent, GA_ROOT);
    }
}

namespace {
// The outline a splitter drags while the button is down.
LRESULT CALLBACK GhostBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE:
        AdoptAsPopup(hwnd);
        return 0;
    case WM_NCHITTEST:
        return HTTRANSPARENT;
    case WM_ERASEBKGND:
        // WM_PAINT fills the whole client area, so erasing first would only flicker.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        HDC hdc = BeginPaint(hwnd, &ps);
        RECT client{};
        GetClientRect(hwnd, &client);
        FillRect(hdc, &client, GetSysColorBrush(COLOR_3DSHADOW));
        EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}
} // namespace

void RegisterGhostBar() { RegisterControlClass(L"ZelGhostBar", &GhostBarProc); }

void PlacePopup(HWND popup, const RECT* screen)
{
    if (!IsWindow(popup))
        return;
    if (!screen) {
        SetWindowPos(popup, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
        return;
    }
    // A rectangle of {100,50,300,170} becomes 200 by 120 at (100,50). SWP_NOACTIVATE leaves the
    // focus with the control that opened the popup.
    SetWindowPos(popup, HWND_TOPMOST, screen->left, screen->top, screen->right - screen->left, screen->bottom - screen->top,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(popup, nullptr, TRUE);
}

} // namespace platform::ui::controls

// Nothing is registered here, and the requested class flags are not read; RegisterStandardClasses
// does the registering.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce) { return picce ? TRUE : FALSE; }
