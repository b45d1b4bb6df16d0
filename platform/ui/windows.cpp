// Window geometry, visibility, z-order, the window tree, text and scroll
// bars.
#include "platform/kernel/thread.h"
#include "platform/ui/shell.h"
#include "platform/ui/uistate.h"

#include <algorithm>
#include <cwchar>

namespace platform::ui {

namespace {

// Answers the window calls for place, size, visibility, order, text and scroll bars. Rectangles
// and scroll data live in WindowState, relative to the parent's client area; styles and the parent
// chain are asked of the kernel, and screen coordinates are worked out by walking up the parents.
// Moving, sizing, showing and reordering go through SetWindowPos, which changes the state under
// UiMutex and sends its messages with the lock released. After a send the state must be fetched
// again, because a handler may have destroyed the window.
constexpr int kScrollBarSize = 17;

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// Both messages are worked out under the lock and sent after it is released. WM_SIZE carries the
// client size, WM_MOVE the client area's corner in the parent: a child at left 10 with a 2 pixel
// edge reports x = 12.
void SendSizeAndMove(HWND hwnd)
{
    RECT client{};
    GetClientRect(hwnd, &client);
    POINT origin{0, 0};
    {
        std::lock_guard<std::recursive_mutex> lock(UiMutex());
        auto* s = StateLocked(hwnd);
        if (!s)
            return;
        RECT insets = NonClientInsetsLocked(hwnd);
        origin = {s->rect.left + insets.left, s->rect.top + insets.top};
    }
    SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
}

// The kernel calls this for a new window. It puts a top-level window on top of the order, marks a
// visible one for a full repaint, and then tells the window its size and place.
void OnCreated(HWND hwnd)
{
    bool visible;
    {
        std::lock_guard<std::recursive_mutex> lock(UiMutex());
        auto* s = StateLocked(hwnd);
        if (!s)
            return;
        auto w = FindWindowObject(hwnd);
        if (!w || w->IsMessageOnly())
            return; // never shown: no place, no size
        if (!GetParent(hwnd)) {
            auto& tops = TopLevelWindowsLocked();
            // The search keeps a window from being listed twice.
            if (std::find(tops.begin(), tops.end(), hwnd) == tops.end())
                tops.insert(tops.begin(), hwnd);
        }
        visible = (StyleOf(hwnd) & WS_VISIBLE) != 0;
        // The window's full size covers at least the client area, so no border or scroll bar has
        // to be subtracted here.
        if (visible)
            s->hasUpdate = s->erase = true, s->update = {0, 0, Width(s->rect), Height(s->rect)};
    }
    SendSizeAndMove(hwnd);
    if (visible)
        SendMessageW(hwnd, WM_SHOWWINDOW, TRUE, 0);
}

// The stored rectangle is already in the parent's client coordinates, so it can be passed on
// unchanged. A top-level window has no parent to repaint.
void InvalidateParentArea(HWND hwnd)
{
    HWND parent = GetParent(hwnd);
    RECT r{};
    {
        std::lock_guard<std::recursive_mutex> lock(UiMutex());
        auto* s = StateLocked(hwnd);
        if (!s)
            return;
        r = s->rect;
    }
    if (parent)
        InvalidateRect(parent, &r, TRUE);
}

} // namespace

// Recursive, so a thread that holds it may call a function here that locks it again. It is made on
// the heap and not deleted, so it still exists while static objects are destroyed at exit.
std::recursive_mutex& UiMutex()
{
    static auto* m = new std::recursive_mutex;
    return *m;
}

// Dead windows are dropped on each call, so destroying a window needs no removal here. The erase
// can shift entries: do not keep iterators across a second call, nor the reference beyond the
// lock.
std::vector<HWND>& TopLevelWindowsLocked()
{
    static auto* list = new std::vector<HWND>;
    list->erase(std::remove_if(list->begin(), list->end(), [](HWND h) { return !IsWindow(h); }), list->end());
    return *list;
}

// The first call copies place, size and text from the creation data; later calls return the state
// as it has become since. With x = 10 and cx = 100 the rectangle starts as left 10, right 110.
WindowState* StateLocked(HWND hwnd)
{
    auto w = hwnd ? FindWindowObject(hwnd) : nullptr;
    if (!w)
        return nullptr;
    auto& s = w->Extension<WindowState>();
    if (!s.initialised) {
        s.initialised = true;
        // Replaced before the sums, as CW_USEDEFAULT is the lowest int and would put the window
        // far off. Negative sizes become 0 for the same line's right and bottom.
        auto coord = [](int v) { return v == CW_USEDEFAULT ? 0 : v; };
        s.rect = {coord(w->x), coord(w->y), coord(w->x) + std::max(0, coord(w->cx)), coord(w->y) + std::max(0, coord(w->cy))};
        s.text = w->text;
    }
    return &s;
}

// Worked example: a track of 200 pixels, range 0 to 99, page 25 and position 50 give a thumb of
// 200 * 25 / 100 = 50 pixels, starting at (200 - 50) * 50 / 75 = 100. At the last position, 75, it
// starts at 150 and ends flush with the track.
bool ScrollBarGeometry(HWND hwnd, int bar, const RECT& window, RECT& track, RECT& thumb)
{
    DWORD style = StyleOf(hwnd);
    if (!(style & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL)))
        return false;
    RECT insets;
    {
        std::lock_guard<std::recursive_mutex> lock(UiMutex());
        insets = NonClientInsetsLocked(hwnd);
    }
    RECT r = window;
    // The left and top insets hold the border alone, since scroll bars add only to right and
    // bottom; that is why these two serve for all four sides.
    InflateRect(&r, -insets.left, -insets.top); // the borders; the bars sit inside them
    // When both bars are shown, each stops 17 pixels short, which leaves the corner between them
    // to neither.
    track = bar == SB_VERT ? RECT{r.right - kScrollBarSize, r.top, r.right, r.bottom - ((style & WS_HSCROLL) ? kScrollBarSize : 0)}
                           : RECT{r.left, r.bottom - kScrollBarSize, r.right - ((style & WS_VSCROLL) ? kScrollBarSize : 0), r.bottom};
    thumb = RECT{};
    SCROLLINFO si{sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(hwnd, bar, &si);
    int length = bar == SB_VERT ? track.bottom - track.top : track.right - track.left;
    int range = si.nMax - si.nMin + 1;
    if (range <= 0 || si.nPage == 0)
        return true;
    // The product is taken in 64 bits because length times page can exceed an int. The thumb is
    // kept at 8 pixels or more, however long the range.
    int size = std::max(8, static_cast<int>(static_cast<long long>(length) * static_cast<int>(si.nPage) / range));
    // The divisor is the number of steps the position can take. The lower bound of 1 avoids a
    // division by zero when the page covers the whole range.
    int start = static_cast<int>(static_cast<long long>(length - size) * (si.nPos - si.nMin) / std::max(1, range - static_cast<int>(si.nPage)));
    thumb = bar == SB_VERT ? RECT{track.left + 2, track.top + start, track.right - 2, track.top + start + size}
                           : RECT{track.left + start, track.top + 2, track.left + start + size, track.bottom - 2};
    return true;
}

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)); }
DWORD ExStyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)); }

void SetStyleBits(HWND hwnd, DWORD bits, bool on)
{
    DWORD style = StyleOf(hwnd);
    SetWindowLongPtrW(hwnd, GWL_STYLE, static_cast<LONG_PTR>(on ? (style | bits) : (style & ~bits)));
}

// Borders count only for child windows; a top-level window has none. A child with WS_BORDER,
// WS_EX_CLIENTEDGE and WS_VSCROLL gets 3 on the left, top and bottom and 3 + 17 = 20 on the right.
RECT NonClientInsetsLocked(HWND hwnd)
{
    DWORD style = StyleOf(hwnd);
    DWORD ex = ExStyleOf(hwnd);
    int edge = 0;
    if (style & WS_CHILD) {
        if (style & WS_BORDER)
            edge += 1;
        if (ex & WS_EX_CLIENTEDGE)
            edge += 2;
        if (ex & WS_EX_STATICEDGE)
            edge += 1;
    }
    RECT r{edge, edge, edge, edge};
    if (style & WS_VSCROLL)
        r.right += kScrollBarSize;
    if (style & WS_HSCROLL)
        r.bottom += kScrollBarSize;
    return r;
}

// Adds up rectangle corner and border from the window to its top-level ancestor, whose rectangle
// is in screen coordinates. A child at (10, 20) with a 2 pixel edge, in a borderless window at
// (100, 50), gives (112, 72).
POINT ClientOriginLocked(HWND hwnd)
{
    POINT p{0, 0};
    for (HWND h = hwnd; h; h = GetParent(h)) {
        auto* s = StateLocked(h);
        if (!s)
            break;
        RECT insets = NonClientInsetsLocked(h);
        p.x += s->rect.left + insets.left;
        p.y += s->rect.top + insets.top;
    }
    return p;
}

std::vector<HWND> ChildrenOf(HWND hwnd) { return ChildWindows(hwnd); }

// The list includes the window itself. For a top-level window it is a copy taken under the lock,
// so the caller may change it or send messages while walking it.
std::vector<HWND> SiblingsOf(HWND hwnd)
{
    HWND parent = GetParent(hwnd);
    if (parent)
        return ChildrenOf(parent);
    std::lock_guard<std::recursive_mutex> lock(UiMutex());
    return TopLevelWindowsLocked();
}

// The present hooks are read first and three of them replaced, so the others keep their values.
// Nothing run inside may call EnsureInstalled again, because call_once must not be re-entered on
// the same flag.
void EnsureInstalled()
{
    static std::once_flag once;
    std::call_once(once, [] {
        UserInterfaceHooks hooks = GetUserInterfaceHooks();
        hooks.created = &OnCreated;
        hooks.retrieved = &OnMessageRetrieved;
        hooks.translate = &TranslateKeyMessage;
        SetUserInterfaceHooks(hooks);
        SetDefWindowProcExtension(&DefaultWindowMessage);
        RegisterStandardClasses();
        RegisterCommonControlsModule();
    });
}

// Installed when the platform library loads, so windows made before any
// call of this layer are shown windows too.
[[gnu::constructor]] static void InstallOnLoad() { EnsureInstalled(); }

} // namespace platform::ui

using namespace platform::ui;

BOOL SetRect(LPRECT r, int l, int t, int rr, int b)
{
    if (!r)
        return FALSE;
    *r = {l, t, rr, b};
    return TRUE;
}
BOOL SetRectEmpty(LPRECT r) { return SetRect(r, 0, 0, 0, 0); }
BOOL CopyRect(LPRECT d, const RECT* s)
{
    if (!d || !s)
        return FALSE;
    *d = *s;
    return TRUE;
}
// A null or inverted rectangle counts as empty, as does one with no width or no height.
BOOL IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }
// Right and bottom are outside: {0, 0, 10, 10} contains (9, 9) but not (10, 9). Adjoining windows
// therefore never both claim a point.
BOOL PtInRect(const RECT* r, POINT p) { return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom; }
BOOL OffsetRect(LPRECT r, int dx, int dy)
{
    if (!r)
        return FALSE;
    r->left += dx, r->right += dx, r->top += dy, r->bottom += dy;
    return TRUE;
}
// The amount applies to each side, so the width grows by 2 * dx. Negative values shrink, and
// nothing stops a small rectangle from being turned inside out.
BOOL InflateRect(LPRECT r, int dx, int dy)
{
    if (!r)
        return FALSE;
    r->left -= dx, r->right += dx, r->top -= dy, r->bottom += dy;
    return TRUE;
}
BOOL IntersectRect(LPRECT d, const RECT* a, const RECT* b)
{
    if (!d || !a || !b)
        return FALSE;
    // Built in a local first, so d may be the same rectangle as a or b. Rectangles that merely
    // touch give an empty result.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right), std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        SetRectEmpty(d);
        return FALSE;
    }
    *d = r;
    return TRUE;
}
BOOL UnionRect(LPRECT d, const RECT* a, const RECT* b)
{
    if (!d || !a || !b)
        return FALSE;
    // An empty operand is left out, so that a rectangle of zeros does not stretch the union to the
    // origin.
    if (IsRectEmpty(a))
        *d = IsRectEmpty(b) ? RECT{} : *b;
    else if (IsRectEmpty(b))
        *d = *a;
    else
        *d = {std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right), std::max(a->bottom, b->bottom)};
    return !IsRectEmpty(d);
}
BOOL EqualRect(const RECT* a, const RECT* b)
{
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

// Runs in a fixed order: fill in what the flags leave unchanged, ask the window, store the
// rectangle, reorder, set visibility, invalidate, report. Handlers run at the asking and reporting
// steps, so the lock is not held there.
BOOL SetWindowPos(HWND hWnd, HWND after, int X, int Y, int cx, int cy, UINT flags)
{
    EnsureInstalled();
    WINDOWPOS pos{hWnd, after, X, Y, cx, cy, flags};
    RECT old{};
    {
        std::lock_guard<std::recursive_mutex> lock(UiMutex());
        auto* s = StateLocked(hWnd);
        if (!s) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        old = s->rect;
        // The present values replace the ignored arguments, so the handler sees the real place and
        // size and the code below can use pos without looking at these flags.
        if (flags & SWP_NOMOVE)
            pos.x = old.left, pos.y = old.top;
        if (flags & SWP_NOSIZE)
            pos.cx = Width(old), pos.cy = Height(old);
    }
    // The handler may change pos. Its place, size and insert-after values are the ones used below.
    if (!(flags & SWP_NOSENDCHANGING))
        SendMessageW(hWnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    // Taken before the style changes, so that a window being hidden still has its old area
    // repainted in the parent.
    bool wasVisible = IsWindowVisible(hWnd);
    {
        std::lock_guard<std::recursive_mutex> lock(UiMutex());
        auto* s = StateLocked(hWnd);
        if (!s)
            return FALSE;
        s->rect = {pos.x, pos.y, pos.x + std::max(0, pos.cx), pos.y + std::max(0, pos.cy)};
        // The flags are rewritten to tell WM_WINDOWPOSCHANGED what really changed. A move from (0,
        // 0) to (5, 0) at the same size clears SWP_NOMOVE and sets SWP_NOSIZE, whatever the caller
        // passed.
        if (EqualRect(&s->rect, &old))
            pos.flags |= SWP_NOMOVE | SWP_NOSIZE;
        else {
            if (s->rect.left == old.left && s->rect.top == old.top)
                pos.flags |= SWP_NOMOVE;
            else
                pos.flags &= ~SWP_NOMOVE;
            if (Width(s->rect) == Width(old) && Height(s->rect) == Height(old))
                pos.flags |= SWP_NOSIZE;
            else
                pos.flags &= ~SWP_NOSIZE;
        }
    }
    if (!(flags & SWP_NOZORDER)) {
        auto siblings = SiblingsOf(hWnd);
        // Index 0 is the top, which also serves HWND_TOP and the two topmost values.
        std::size_t index = 0;
        if (pos.hwndInsertAfter == HWND_BOTTOM)
            index = siblings.size();
        else if (pos.hwndInsertAfter != HWND_TOP && pos.hwndInsertAfter != HWND_TOPMOST && pos.hwndInsertAfter != HWND_NOTOPMOST) {
            // The window is taken out first, because the index refers to the list without it.
            // Moving the first of three behind the third leaves two entries with the target at 1,
            // so the index is 2. An unknown target gives 0, the top.
            siblings.erase(std::remove(siblings.begin(), siblings.end(), hWnd), siblings.end());
            auto it = std::find(siblings.begin(), siblings.end(), pos.hwndInsertAfter);
            index = it == siblings.end() ? 0 : static_cast<std::size_t>(it - siblings.begin()) + 1;
        }
        if (GetParent(hWnd))
            platform::SetChildZOrder(hWnd, index);
        else {
            std::lock_guard<std::recursive_mutex> lock(UiMutex());
            auto& tops = TopLevelWindowsLocked();
            tops.erase(std::remove(tops.begin(), tops.end(), hWnd), tops.end());
            // The index is limited to the list's size: for HWND_BOTTOM it still counts the window
            // just removed, and the list may have changed since it was copied.
            tops.insert(tops.begin() + static_cast<std::ptrdiff_t>(std::min(index, tops.size())), hWnd);
        }
    }
    if (flags & SWP_SHOWWINDOW)
        SetStyleBits(hWnd, WS_VISIBLE, true);
    if (flags & SWP_HIDEWINDOW)
        SetStyleBits(hWnd, WS_VISIBLE, false);
    if (!(flags & SWP_NOREDRAW)) {
        // Two areas of the parent need repainting: the one the window left, here, and the one it
        // now covers, through InvalidateParentArea, which reads the new rectangle.
        if (wasVisible) {
            HWND parent = GetParent(hWnd);
            if (parent)
                InvalidateRect(parent, &old, TRUE);
        }
        InvalidateParentArea(hWnd);
        InvalidateRect(hWnd, nullptr, TRUE);
    }
    SendMessageW(hWnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    return TRUE;
}

BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint)
{
    return SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight, SWP_NOZORDER | SWP_NOACTIVATE | (bRepaint ? 0 : SWP_NOREDRAW));
}

BOOL BringWindowToTop(HWND hWnd) { return SetWindowPos(hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

// Adds the parent's client origin to the stored rectangle. A top-level rectangle is in screen
// coordinates already and is returned as it stands.
BOOL GetWindowRect(HWND hWnd, LPRECT lpRect)
{
    std::lock_guard<std::recursive_mutex> lock(UiMutex());
    auto* s = StateLocked(hWnd);
    if (!s || !lpRect) {
        SetLastError(s ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    POINT origin{0, 0};
    if (HWND parent = GetParent(hWnd))
        origin = ClientOriginLocked(parent);
    *lpRect = s->rect;
    OffsetRect(lpRect, origin.x, origin.y);
    return TRUE;
}

// The result starts at (0, 0). A window 100 wide with a 2 pixel edge and a vertical bar has 100 -
// 2 - 19 = 79 pixels of client width; a window smaller than its insets gets 0, not a negative
// size.
BOOL GetClientRect(HWND hWnd, LPRECT lpRect)
{
    std::lock_guard<std::recursive_mutex> lock(UiMutex());
    auto* s = StateLocked(hWnd);
    if (!s || !lpRect) {
        SetLastError(s ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    RECT insets = NonClientInsetsLocked(hWnd);
    *lpRect = {0, 0, std::max(0, Width(s->rect) - insets.left - insets.right), std::max(0, Height(s->rect) - insets.top - insets.bottom)};
    return TRUE;
}

BOOL ClientToScreen(HWND hWnd, LPPOINT p)
{
    std::lock_guard<std::recursive_mutex> lock(UiMutex());
    if (!StateLocked(hWnd) || !p)
        return FALSE;
    POINT o = ClientOriginLocked(hWnd);
    p->x += o.x, p->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hWnd, LPPOINT p)
{
    std::lock_guard<std::recursive_mutex> lock(UiMutex());
    if (!StateLocked(hWnd) || !p)
        return FALSE;
    POINT o = ClientOriginLocked(hWnd);
    p->x -= o.x, p->y -= o.y;
    return TRUE;
}

// A null window means the screen. Points move by the difference of the two client origins: from
// (100, 50) to (30, 20) that is (70, 30), so (5, 5) becomes (75, 35).
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count)
{
    std::lock_guard<std::recursive_mutex> lock(UiMutex());
    if ((from && !StateLocked(from)) || (to && !StateLocked(to))) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    POINT a = from ? ClientOriginLocked(from) : POINT{0, 0};
    POINT b = to ? ClientOriginLocked(to) : POINT{0, 0};
    int dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; points && i < count; ++i)
        points[i].x += dx, points[i].y += dy;
    // A result of 0 also means no displacement, so the error is cleared to let the caller tell
    // that from a failure.
    SetLastError(0);
    return static_cast<int>(MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy)));
}

// The edge widths must agree with NonClientInsetsLocked, or a child sized with this call gets a
// different client area than asked for. Scroll bars are not added, and a top-level rectangle stays
// as it is.
BOOL AdjustWindowRectEx(LPRECT lpRect, DWORD dwStyle, BOOL, DWORD dwExStyle)
{
    if (!lpRect)
        return FALSE;
    int edge = 0;
    if (dwStyle & WS_CHILD)
        edge = ((dwStyle & WS_BORDER) ? 1 : 0) + ((dwExStyle & WS_EX_CLIENTEDGE) ? 2 : 0) + ((dwExStyle & WS_EX_STATICEDGE) ? 1 : 0);
    InflateRect(lpRect, edge, edge);
    return TRUE;
}

// Returns whether the window was visible before, not whether the call worked. It looks at the
// window's own WS_VISIBLE bit, so a child of a hidden parent can count as shown. Asking for the
// present state sends nothing.
BOOL ShowWindow(HWND hWnd, int nCmdShow)
{
    EnsureInstalled();
    if (!IsWindow(hWnd))
        return FALSE;
    bool was = (StyleOf(hWnd) & WS_VISIBLE) != 0;
    bool show = nCmdShow != SW_HIDE;
    if (was == show)
        return was;
    SendMessageW(hWnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    SetWindowPos(hWnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    if (show && !GetParent(hWnd) && nCmdShow != SW_SHOWNA && nCmdShow != SW_SHOWNOACTIVATE)
        SetActiveWindow(hWnd);
    return was;
}

// The window and all its ancestors must have WS_VISIBLE.
BOOL IsWindowVisible(HWND hWnd)
{
    if (!IsWindow(hWnd))
        return FALSE;
    for (HWND h = hWnd; h; h = GetParent(h))
        if (!(StyleOf(h) & WS_VISIBLE))
            return FALSE;
    return TRUE;
}

// Returns whether the window was disabled before, so 0 is also the normal answer for an enabled
// window.
BOOL EnableWindow(HWND hWnd, BOOL bEnable)
{
    if (!IsWindow(hWnd))
        return FALSE;
    bool wasDisabled = (StyleOf(hWnd) & WS_DISABLED) != 0;
    if (wasDisabled == !bEnable)
        return wasDisabled;
    SetStyleBits(hWnd, WS_DISABLED, !bEnable);
    if (!bEnable) {
        // The focus is dropped when it is on the window or anywhere below it, so that keys do not
        // keep going to a disabled part of the tree.
        HWND focus = GetFocus();
        if (focus && (focus == hWnd || IsChild(hWnd, focus)))
            SetFocus(nullptr);
        if (GetCapture() == hWnd)
            ReleaseCapture();
    }
    SendMessageW(hWnd, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
    InvalidateRect(hWnd, nullptr, TRUE);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hWnd) { return IsWindow(hWnd) && !(StyleOf(hWnd) & WS_DISABLED); }

HWND GetWindow(HWND hWnd, UINT uCmd)
{
    if (!IsWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (uCmd == GW_CHILD) {
        auto children = ChildrenOf(hWnd);
        return children.empty() ? nullptr : children.front();
    }
    if (uCmd == GW_OWNER) {
        std::lock_guard<std::recursive_mutex> lock(UiMutex());
        auto* s = StateLocked(hWnd);
        // The owner may have been destroyed since it was stored, so its handle is checked before
        // it is given out.
        return s && IsWindow(s->owner) ? s->owner : nullptr;
    }
    auto siblings = SiblingsOf(hWnd);
    if (siblings.empty())
        return nullptr;
    // Siblings come top first, so GW_HWNDNEXT means the one below. The window may be absent if the
    // order changed meanwhile; next and previous then give null.
    auto it = std::find(siblings.begin(), siblings.end(), hWnd);
    switch (uCmd) {
    case GW_HWNDFIRST:
        return siblings.front();
    case GW_HWNDLAST:
        return siblings.back();
    case GW_HWNDNEXT:
        return it == siblings.end() || it + 1 == siblings.end() ? nullptr : *(it + 1);
    case GW_HWNDPREV:
        return it == siblings.end() || it == siblings.begin() ? nullptr : *(it - 1);
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
}

HWND GetTopWindow(HWND hWnd)
{
    if (!hWnd) {
        std::lock_guard<std::recursive_mutex> lock(UiMutex());
        auto& tops = TopLevelWindowsLocked();
        return tops.empty() ? nullptr : tops.front();
    }
    return GetWindow(hWnd, GW_CHILD);
}

HWND GetAncestor(HWND hwnd, UINT flags)
{
    if (!IsWindow(hwnd))
        return nullptr;
    if (flags == GA_PARENT)
        return GetParent(hwnd);
    HWND root = hwnd;
    while (HWND parent = GetParent(root))
        root = parent;
    // Goes on from the root through its owners, such as from a dialog to the window that owns it.
    if (flags == GA_ROOTOWNER)
        while (HWND owner = GetWindow(root, GW_OWNER))
            root = owner;
    return root;
}

// Keeps the top-level list in step with the tree: the window is removed first and put back on top
// only when it has no new parent. Null is returned on failure and also for a window that had no
// parent before.
HWND SetParent(HWND hWndChild, HWND hWndNewParent)
{
    EnsureInstalled();
    HWND old = GetParent(hWndChild);
    if (!IsWindow(hWndChild) || !platform::SetWindowParent(hWndChild, hWndNewParent)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> lock(UiMutex());
    auto& tops = TopLevelWindowsLocked();
    tops.erase(std::remove(tops.begin(), tops.end(), hWndChild), tops.end());
    if (!hWndNewParent)
        tops.insert(tops.begin(), hWndChild);
    return old;
}

// Starts at the parent, so a window is not its own child; a descendant at any depth counts.
BOOL IsChild(HWND hWndParent, HWND hWnd)
{
    if (!hWndParent)
        return FALSE;
    for (HWND h = GetParent(hWnd); h; h = GetParent(h))
        if (h == hWndParent)
            return TRUE;
    return FALSE;
}

HWND GetDlgItem(HWND hDlg, int id)
{
    // Only direct children are searched, and with duplicate ids the topmost wins.
    for (HWND child : ChildrenOf(hDlg))
        if (static_cast<int>(GetWindowLongPtrW(child, GWLP_ID)) == id)
            return child;
    SetLastError(1421); // ERROR_CONTROL_ID_NOT_FOUND
    return nullptr;
}

int GetDlgCtrlID(HWND hWnd) { return static_cast<int>(GetWindowLongPtrW(hWnd, GWLP_ID)); }

namespace {
// Visits each child before its own children. A false from the callback travels up through every
// level and ends the whole walk.
bool EnumTree(HWND parent, WNDENUMPROC proc, LPARAM lParam)
{
    for (HWND child : ChildrenOf(parent)) {
        // The callback may have destroyed windows that are still in the list.
        if (!IsWindow(child))
            continue;
        if (!proc(child, lParam) || !EnumTree(child, proc, lParam))
            return false;
    }
    return true;
}

// The deepest window at a point given in the client coordinates of
// `parent`, among its visible children; `parent` itself when none.
HWND DeepestAt(HWND parent, POINT screen, UINT skip)
{
    // The point stays in screen coordinates at every level, as GetWindowRect gives those. Children
    // come top first, so the first one that passes the tests is the one in front.
    for (HWND child : ChildrenOf(parent)) {
        DWORD style = StyleOf(child);
        if (!(style & WS_VISIBLE))
            continue;
        RECT r{};
        GetWindowRect(child, &r);
        if (!PtInRect(&r, screen))
            continue;
        // A disabled window is not hit: its parent takes the input.
        if (style & WS_DISABLED)
            continue;
        if ((skip & CWP_SKIPTRANSPARENT) && (ExStyleOf(child) & WS_EX_TRANSPARENT))
            continue;
        // A window that answers HTTRANSPARENT (a static text without
        // SS_NOTIFY, a group box) lets the mouse through; asked only on its
        // own thread.
        if (GetWindowThreadProcessId(child, nullptr) == GetCurrentThreadId() &&
            SendMessageW(child, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)) == HTTRANSPARENT)
            continue;
        // The choice is final: siblings further down are not tried, even if no deeper child is
        // found.
        return DeepestAt(child, screen, skip);
    }
    return parent;
}
} // namespace

BOOL EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam)
{
    if (!lpEnumFunc)
        return FALSE;
    // The callback's stop is not passed on; the result is TRUE either way.
    EnumTree(hWndParent, lpEnumFunc, lParam);
    return TRUE;
}

HWND WindowFromPoint(POINT pt)
{
    // A copy, because DeepestAt sends WM_NCHITTEST and the lock must be free by then.
    std::vector<HWND> tops;
    {
        std::lock_guard<std::recursive_mutex> lock(UiMutex());
        tops = TopLevelWindowsLocked();
    }
    for (HWND top : tops) {
        RECT r{};
        if (!(StyleOf(top) & WS_VISIBLE) || !GetWindowRect(top, &r) || !PtInRect(&r, pt))
            continue;
        if (ExStyleOf(top) & WS_EX_TRANSPARENT)
            continue; // a tip floating over the windows below it
        return DeepestAt(top, pt, CWP_SKIPTRANSPARENT);
    }
    return nullptr;
}

// Looks only at direct children and sends no hit test. A point outside the client area gives null,
// and one that hits no child gives the window itself.
HWND ChildWindowFromPointEx(HWND hwnd, POINT pt, UINT flags)
{
    RECT client{};
    if (!GetClientRect(hwnd, &client) || !PtInRect(&client, pt))
        return nullptr;
    ClientToScreen(hwnd, &pt);
    for (HWND child : ChildrenOf(hwnd)) {
        DWORD style = StyleOf(child);
        if ((flags & CWP_SKIPINVISIBLE) && !(style & WS_VISIBLE))
            continue;
        if ((flags & CWP_SKIPDISABLED) && (style & WS_DISABLED))
            continue;
        RECT r{};
        GetWindowRect(child, &r);
        if (PtInRect(&r, pt))
            return child;
    }
    return hwnd;
}

BOOL GetClassNameW(HWND hWnd, LPWSTR buffer, int max)
{
    auto w = platform::FindWindowObject(hWnd);
    if (!w || !buffer || max <= 0)
        return 0;
    std::wstring name = w->ClassName();
    // One place is kept for the terminator: with max = 4, "Button" is cut to "But" and 3 is
    // returned.
    int n = std::min<int>(static_cast<int>(name.size()), max - 1);
    std::wmemcpy(buffer, name.c_str(), static_cast<std::size_t>(n));
    buffer[n] = 0;
    return n;
}

BOOL SetWindowTextW(HWND hWnd, LPCWSTR text)
{
    if (!IsWindow(hWnd))
        return FALSE;
    return SendMessageW(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : L"")) ? TRUE : FALSE;
}

int GetWindowTextW(HWND hWnd, LPWSTR buffer, int max)
{
    if (!buffer || max <= 0)
        return 0;
    // Emptied first, so the caller has a terminated string even if the window does not answer
    // WM_GETTEXT.
    buffer[0] = 0;
    return static_cast<int>(SendMessageW(hWnd, WM_GETTEXT, static_cast<WPARAM>(max), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND hWnd) { return static_cast<int>(SendMessageW(hWnd, WM_GETTEXTLENGTH, 0, 0)); }

LRESULT SendDlgItemMessageW(HWND hDlg, int id, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    HWND item = GetDlgItem(hDlg, id);
    return item ? SendMessageW(item, Msg, wParam, lParam) : 0;
}

BOOL SetDlgItemTextW(HWND hDlg, int id, LPCWSTR text)
{
    HWND item = GetDlgItem(hDlg, id);
    return item ? SetWindowTextW(item, text) : FALSE;
}

UINT GetDlgItemTextW(HWND hDlg, int id, LPWSTR buffer, int max)
{
    HWND item = GetDlgItem(hDlg, id);
    if (!item) {
        if (buffer && max > 0)
            buffer[0] = 0;
        return 0;
    }
    return static_cast<UINT>(GetWindowTextW(item, buffer, max));
}

BOOL SetDlgItemInt(HWND hDlg, int id, UINT value, BOOL bSigned)
{
    // The same bits read two ways: 0xFFFFFFFF becomes "-1" when signed and "4294967295" when not.
    std::wstring text = bSigned ? std::to_wstring(static_cast<int>(value)) : std::to_wstring(value);
    return SetDlgItemTextW(hDlg, id, text.c_str());
}

UINT GetDlgItemInt(HWND hDlg, int id, BOOL* ok, BOOL bSigned)
{
    wchar_t buffer[64];
    GetDlgItemTextW(hDlg, id, buffer, 64);
    wchar_t* end = nullptr;
    const wchar_t* start = buffer;
    while (*start == L' ')
        ++start;
    // Read into 64 bits so that the range test sees the true value: 4294967295 passes only as
    // unsigned, -5 only as signed.
    long long v = std::wcstoll(start, &end, 10);
    // The number must reach the end of the text, so "12x" fails, and so does an empty field, where
    // end equals start. Failure returns 0, which only ok tells apart from a real 0.
    bool good = end != start && *end == 0 && (bSigned ? (v >= INT32_MIN && v <= INT32_MAX) : (v >= 0 && v <= UINT32_MAX));
    if (ok)
        *ok = good ? TRUE : FALSE;
    return good ? static_cast<UINT>(v) : 0;
}

BOOL CheckDlgButton(HWND hDlg, int id, UINT check)
{
    HWND item = GetDlgItem(hDlg, id);
    if (!item)
        return FALSE;
    SendMessageW(item, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND hDlg, int id) { return static_cast<UINT>(SendDlgItemMessageW(hDlg, id, BM_GETCHECK, 0, 0)); }

BOOL CheckRadioButton(HWND hDlg, int first, int last, int checked)
{
    // Both ends are included and ids without a control are passed over. If checked lies outside
    // the range, the whole group is cleared.
    for (int id = first; id <= last; ++id)
        CheckDlgButton(hDlg, id, id == checked ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

BOOL SetWindowContextHelpId(HWND hWnd, DWORD id)
{
    std::lock_guard<std::recursive_mutex> lock(UiMutex());
    auto* s = StateLocked(hWnd);
    if (!s)
        return FALSE;
    s->helpId = id;
    return TRUE;
}

DWORD GetWindowContextHelpId(HWND hWnd)
{
    std::lock_guard<std::recursive_mutex> lock(UiMutex());
    auto* s = StateLocked(hWnd);
    return s ? s->helpId : 0;
}

// Takes over the fields named in the mask, then brings page and position back into range. With
// range 0 to 99 and page 25 the last position is 99 - 24 = 75, so a request for 90 is stored and
// returned as 75.
int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO si, BOOL redraw)
{
    if (!si || (bar != SB_HORZ && bar != SB_VERT))
        return 0;
    bool show;
    int pos;
    {
        std::lock_guard<std::recursive_mutex> lock(UiMutex());
        auto* s = StateLocked(hwnd);
        if (!s)
            return 0;
        auto& sb = s->scroll[bar];
        if (si->fMask & SIF_RANGE)
            sb.info.nMin = si->nMin, sb.info.nMax = si->nMax;
        if (si->fMask & SIF_PAGE)
            sb.info.nPage = si->nPage;
        if (si->fMask & SIF_POS)
            sb.info.nPos = si->nPos;
        if (si->fMask & SIF_DISABLENOSCROLL)
            sb.disableNoScroll = true;
        int range = sb.info.nMax - sb.info.nMin + 1;
        sb.info.nPage = std::min<UINT>(sb.info.nPage, static_cast<UINT>(std::max(0, range)));
        int maxPos = sb.info.nMax - std::max(0, static_cast<int>(sb.info.nPage) - 1);
        // The upper bound is raised to nMin at least, because std::clamp needs its bounds in order
        // even when the range is empty.
        sb.info.nPos = std::clamp(sb.info.nPos, sb.info.nMin, std::max(sb.info.nMin, maxPos));
        pos = sb.info.nPos;
        // A bar is needed when the page is smaller than the range or, without a page, when there
        // is more than one position. SIF_DISABLENOSCROLL keeps it shown regardless.
        show = sb.disableNoScroll || (range > 0 && static_cast<int>(sb.info.nPage) < range && sb.info.nPage != 0) ||
               (sb.info.nPage == 0 && sb.info.nMax > sb.info.nMin);
    }
    // Called after the lock is released, because it may send WM_SIZE.
    ShowScrollBar(hwnd, bar, show);
    if (redraw)
        InvalidateRect(hwnd, nullptr, FALSE);
    return pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO si)
{
    std::lock_guard<std::recursive_mutex> lock(UiMutex());
    auto* s = StateLocked(hwnd);
    if (!s || !si || (bar != SB_HORZ && bar != SB_VERT))
        return FALSE;
    const auto& info = s->scroll[bar].info;
    if (si->fMask & SIF_RANGE)
        si->nMin = info.nMin, si->nMax = info.nMax;
    if (si->fMask & SIF_PAGE)
        si->nPage = info.nPage;
    if (si->fMask & SIF_POS)
        si->nPos = info.nPos;
    // No separate drag position is kept, so the tracking position is the current one.
    if (si->fMask & SIF_TRACKPOS)
        si->nTrackPos = info.nPos;
    return TRUE;
}

int SetScrollPos(HWND hWnd, int bar, int pos, BOOL redraw)
{
    int old = GetScrollPos(hWnd, bar);
    SCROLLINFO si{sizeof(si), SIF_POS, 0, 0, 0, pos, 0};
    SetScrollInfo(hWnd, bar, &si, redraw);
    return old;
}

int GetScrollPos(HWND hWnd, int bar)
{
    SCROLLINFO si{sizeof(si), SIF_POS, 0, 0, 0, 0, 0};
    return GetScrollInfo(hWnd, bar, &si) ? si.nPos : 0;
}

BOOL ShowScrollBar(HWND hWnd, int bar, BOOL show)
{
    if (!IsWindow(hWnd))
        return FALSE;
    DWORD bits = bar == SB_HORZ ? WS_HSCROLL : bar == SB_VERT ? WS_VSCROLL : bar == SB_BOTH ? (WS_HSCROLL | WS_VSCROLL) : 0;
    DWORD style = StyleOf(hWnd);
    // For SB_BOTH the two tests differ when just one bar is shown, and the call goes on. Returning
    // early when nothing changes also ends the cycle of a WM_SIZE handler that sets its scroll
    // range again.
    if (((style & bits) == bits) == (show != FALSE) && ((style & bits) == 0) == (show == FALSE))
        return TRUE;
    SetStyleBits(hWnd, bits, show != FALSE);
    {
        std::lock_guard<std::recursive_mutex> lock(UiMutex());
        if (auto* s = StateLocked(hWnd)) {
            if (bits & WS_HSCROLL)
                s->scroll[SB_HORZ].shown = show;
            if (bits & WS_VSCROLL)
                s->scroll[SB_VERT].shown = show;
        }
    }
    RECT client{};
    GetClientRect(hWnd, &client);
    // A bar takes its width from the client area, so the window must be told its new client size.
    SendMessageW(hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    InvalidateRect(hWnd, nullptr, TRUE);
    return TRUE;
}

// No pixels are copied: the children are moved and the whole client area is invalidated, to be
// painted at the new offset.
int ScrollWindowEx(HWND hWnd, int dx, int dy, const RECT*, const RECT*, HRGN, LPRECT prcUpdate, UINT flags)
{
    if (!IsWindow(hWnd))
        return 0;
    if (flags & SW_SCROLLCHILDREN) {
        for (HWND child : ChildrenOf(hWnd)) {
            RECT r{};
            {
                std::lock_guard<std::recursive_mutex> lock(UiMutex());
                auto* s = StateLocked(child);
                if (!s)
                    continue;
                r = s->rect;
            }
            // The children are moved without redrawing one by one; the invalidation below is left
            // to cover the area at once.
            SetWindowPos(child, nullptr, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
        }
    }
    RECT client{};
    GetClientRect(hWnd, &client);
    if (prcUpdate)
        *prcUpdate = client;
    if (flags & SW_INVALIDATE)
        InvalidateRect(hWnd, nullptr, (flags & SW_ERASE) ? TRUE : FALSE);
    return 2; // SIMPLEREGION
}

BOOL ScrollWindow(HWND hWnd, int dx, int dy, const RECT* rect, const RECT* clip)
{
    // Children move along only when the whole window scrolls; with a rectangle given they stay in
    // place.
    return ScrollWindowEx(hWnd, dx, dy, rect, clip, nullptr, nullptr, (rect ? 0 : SW_SCROLLCHILDREN) | SW_INVALIDATE | SW_ERASE) != 0;
}

int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXSCREEN:
        return 1280;
    case SM_CYSCREEN:
        return 1024;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
        // Must equal kScrollBarSize, or callers will lay out for a bar of another width than the
        // one subtracted from the client area.
        return 17;
    case SM_CYCAPTION:
        return 19;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXEDGE:
    case SM_CYEDGE:
        return 2;
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    default:
        return 0;
    }
}
