// Invalidation, painting and the default procedure's share of window
// messages (text, font, position changes, background, control colours).
#include "platform/ui/gdistate.h"
#include "platform/ui/paintstate.h"
#include "platform/ui/uistate.h"

#include <algorithm>
#include <cwchar>
#include <map>

namespace platform::ui {

namespace {

// Collects what must be redrawn as one update rectangle per window and hands it out when the
// window paints. InvalidateRect grows the rectangle, UpdateWindow sends WM_PAINT if one is
// pending, and BeginPaint takes it and clears it. A window with an entry in the target map draws
// its entire client area to that surface instead. DefaultWindowMessage supplies the standard
// answers, including the background erase that BeginPaint asks for. Window state and target map
// are guarded by UiMutex, which is released before messages are sent.
std::map<HWND, PaintTarget>& Targets()
{
    static auto* targets = new std::map<HWND, PaintTarget>;
    return *targets;
}

// Null when the window is gone, its class is not found or the class has no brush; WM_ERASEBKGND
// then reports that nothing was erased.
HBRUSH ClassBackground(HWND hwnd)
{
    auto w = FindWindowObject(hwnd);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    if (!w || !GetClassInfoExW(w->Instance(), w->ClassName().c_str(), &wc))
        return nullptr;
    return wc.hbrBackground;
}

} // namespace

// Stores a copy of the target, which stays in force for each BeginPaint of the window until a null
// target removes it.
void SetPaintTarget(HWND hwnd, const PaintTarget* target)
{
    std::lock_guard<std::recursive_mutex> lock(UiMutex());
    if (target)
        Targets()[hwnd] = *target;
    else
        Targets().erase(hwnd);
}

// Returns true when the message is dealt with here, even if the answer is 0 because the window is
// gone; false means that it is not known here.
bool DefaultWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    EnsureInstalled();
    result = 0;
    switch (msg) {
    case WM_SETTEXT: {
        {
            std::lock_guard<std::recursive_mutex> lock(UiMutex());
            auto* s = StateLocked(hwnd);
            if (!s)
                return true;
            s->text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"";
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        result = TRUE;
        return true;
    }
    case WM_GETTEXT: {
        std::lock_guard<std::recursive_mutex> lock(UiMutex());
        auto* s = StateLocked(hwnd);
        auto* buffer = reinterpret_cast<LPWSTR>(lParam);
        // The zero test also keeps wParam - 1 from wrapping to a huge length.
        if (!s || !buffer || wParam == 0)
            return true;
        // wParam counts the terminator: "Hello" into a buffer of 4 gives "Hel" and the result 3.
        std::size_t n = std::min<std::size_t>(s->text.size(), wParam - 1);
        std::wmemcpy(buffer, s->text.c_str(), n);
        buffer[n] = 0;
        result = static_cast<LRESULT>(n);
        return true;
    }
    case WM_GETTEXTLENGTH: {
        std::lock_guard<std::recursive_mutex> lock(UiMutex());
        auto* s = StateLocked(hwnd);
        result = s ? static_cast<LRESULT>(s->text.size()) : 0;
        return true;
    }
    case WM_SETFONT: {
        {
            std::lock_guard<std::recursive_mutex> lock(UiMutex());
            auto* s = StateLocked(hwnd);
            if (!s)
                return true;
            // Only the handle is kept, so the font must outlive its use by the window.
            s->font = reinterpret_cast<HFONT>(wParam);
        }
        if (LOWORD(static_cast<DWORD_PTR>(lParam)))
            InvalidateRect(hwnd, nullptr, TRUE);
        return true;
    }
    case WM_GETFONT: {
        std::lock_guard<std::recursive_mutex> lock(UiMutex());
        auto* s = StateLocked(hwnd);
        result = s ? reinterpret_cast<LRESULT>(s->font) : 0;
        return true;
    }
    // WM_SIZE and WM_MOVE originate here, so a window procedure that does not pass this message on
    // gets neither from this code.
    case WM_WINDOWPOSCHANGED: {
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (!pos)
            return true;
        if (!(pos->flags & SWP_NOSIZE)) {
            RECT client{};
            GetClientRect(hwnd, &client);
            SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
        }
        if (!(pos->flags & SWP_NOMOVE)) {
            RECT window{};
            {
                std::lock_guard<std::recursive_mutex> lock(UiMutex());
                // Looked up only now, because the WM_SIZE handler may have destroyed the window.
                auto* s = StateLocked(hwnd);
                if (!s)
                    return true;
                // WM_MOVE reports the client area's corner, not the window's: a window at (10, 20)
                // with insets of 3 and 25 reports (13, 45).
                RECT insets = NonClientInsetsLocked(hwnd);
                window = s->rect;
                OffsetRect(&window, insets.left, insets.top);
            }
            SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(window.left, window.top));
        }
        return true;
    }
    case WM_ERASEBKGND: {
        HBRUSH brush = ClassBackground(hwnd);
        if (!brush)
            return true;
        RECT client{};
        GetClientRect(hwnd, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
        result = 1;
        return true;
    }
    // Draws nothing beyond the background, but the pair clears the pending update; otherwise
    // UpdateWindow would find it due again.
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return true;
    }
    default:
        break;
    }
    if (IsControlColorMessage(msg)) {
        HDC hdc = reinterpret_cast<HDC>(wParam);
        // Edit fields and lists get the window colour, the other controls the dialog face colour.
        // The brush returned belongs to the system and must not be deleted.
        bool field = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
        int background = field ? COLOR_WINDOW : COLOR_3DFACE;
        SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(hdc, GetSysColor(background));
        result = reinterpret_cast<LRESULT>(GetSysColorBrush(background));
        return true;
    }
    switch (msg) {
    // The parent's answer becomes this window's; a window that is not a child answers 0.
    case WM_HELP:
    case WM_CONTEXTMENU:
    case WM_MOUSEWHEEL:
        // Unhandled, they go on to the parent.
        if ((StyleOf(hwnd) & WS_CHILD) && GetParent(hwnd))
            result = SendMessageW(GetParent(hwnd), msg, msg == WM_CONTEXTMENU ? reinterpret_cast<WPARAM>(hwnd) : wParam, lParam);
        return true;
    case WM_MOUSEACTIVATE:
        result = 1; // MA_ACTIVATE
        return true;
    case WM_NCHITTEST:
        result = 1; // HTCLIENT
        return true;
    case WM_SETCURSOR: {
        // The parent may set the cursor for its child.
        HWND parent = GetParent(hwnd);
        // A parent that uses this default asks its own parent first, so the outermost willing
        // ancestor decides before any class cursor is used.
        if (parent && (StyleOf(hwnd) & WS_CHILD) && SendMessageW(parent, WM_SETCURSOR, wParam, lParam)) {
            result = TRUE;
            return true;
        }
        // The low word is the hit-test code; outside the client area the cursor is left alone.
        if (LOWORD(static_cast<DWORD_PTR>(lParam)) != HTCLIENT)
            return true;
        auto w = FindWindowObject(hwnd);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        if (w && GetClassInfoExW(w->Instance(), w->ClassName().c_str(), &wc) && wc.hCursor) {
            SetCursor(wc.hCursor);
            result = TRUE;
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace platform::ui

using namespace platform::ui;

BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase)
{
    std::lock_guard<std::recursive_mutex> lock(UiMutex());
    auto* s = StateLocked(hWnd);
    // A null handle succeeds without marking anything; an unknown window fails.
    if (!s)
        return hWnd ? FALSE : TRUE;
    RECT client{};
    GetClientRect(hWnd, &client);
    RECT r = client;
    if (lpRect)
        IntersectRect(&r, lpRect, &client);
    // A given rectangle outside the client area changes nothing, whereas a null one marks the
    // window even if its client area is empty.
    if (IsRectEmpty(&r) && lpRect)
        return TRUE;
    RECT old = s->update;
    // A single rectangle is kept, so it may cover untouched ground: (0,0)-(10,10) joined with
    // (20,20)-(30,30) becomes (0,0)-(30,30).
    if (s->hasUpdate)
        UnionRect(&s->update, &old, &r);
    else
        s->update = r;
    s->hasUpdate = true;
    // Once requested, the erase stays due until painting or validation, even if a later call
    // passes FALSE.
    s->erase = s->erase || bErase;
    platform::NoteWindowChange();
    return TRUE;
}

// The rectangle is not consulted: the entire pending update goes, along with the erase request.
BOOL ValidateRect(HWND hWnd, const RECT*)
{
    std::lock_guard<std::recursive_mutex> lock(UiMutex());
    auto* s = StateLocked(hWnd);
    if (!s)
        return FALSE;
    s->hasUpdate = s->erase = false;
    s->update = {};
    return TRUE;
}

BOOL GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL)
{
    std::lock_guard<std::recursive_mutex> lock(UiMutex());
    auto* s = StateLocked(hWnd);
    if (!s)
        return FALSE;
    if (lpRect)
        *lpRect = s->hasUpdate ? s->update : RECT{};
    return s->hasUpdate ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hWnd)
{
    if (!IsWindow(hWnd))
        return FALSE;
    bool due;
    {
        std::lock_guard<std::recursive_mutex> lock(UiMutex());
        auto* s = StateLocked(hWnd);
        due = s && s->hasUpdate;
    }
    // A hidden window keeps its update for a later call. The message is sent, so painting is
    // finished on return.
    if (due && IsWindowVisible(hWnd))
        SendMessageW(hWnd, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL RedrawWindow(HWND hWnd, const RECT* rect, HRGN, UINT flags)
{
    if (!IsWindow(hWnd))
        return FALSE;
    if (flags & RDW_INVALIDATE)
        InvalidateRect(hWnd, rect, (flags & RDW_ERASE) ? TRUE : FALSE);
    if (flags & RDW_VALIDATE)
        ValidateRect(hWnd, rect);
    // Children are marked over their full client area, without RDW_UPDATENOW, so that the whole
    // tree is marked before any of it paints.
    if (flags & RDW_ALLCHILDREN)
        for (HWND child : ChildrenOf(hWnd))
            RedrawWindow(child, nullptr, nullptr, flags & ~RDW_UPDATENOW);
    if (flags & RDW_UPDATENOW) {
        UpdateWindow(hWnd);
        // EnumChildWindows reaches descendants at every depth, so no recursion is needed;
        // returning TRUE keeps it going.
        if (flags & RDW_ALLCHILDREN)
            EnumChildWindows(
                hWnd, [](HWND child, LPARAM) -> BOOL { return UpdateWindow(child), TRUE; }, 0);
    }
    return TRUE;
}

HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT ps)
{
    if (!ps)
        return nullptr;
    *ps = PAINTSTRUCT{};
    PaintTarget target{};
    bool drawing = false;
    bool erase;
    RECT client{};
    if (!GetClientRect(hWnd, &client))
        return nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(UiMutex());
        auto* s = StateLocked(hWnd);
        if (!s)
            return nullptr;
        // Without a pending update the whole client area is to be painted.
        ps->rcPaint = s->hasUpdate ? s->update : client;
        erase = s->erase;
        // Cleared before the erase message goes out, so that anything invalidated during painting
        // counts as a new update.
        s->hasUpdate = s->erase = false;
        s->update = {};
        auto it = Targets().find(hWnd);
        if (it != Targets().end()) {
            target = it->second;
            drawing = true;
            ps->rcPaint = client;
        }
    }
    HDC hdc = drawing ? CreateSurfaceDC(target.surface, target.origin, target.clip, hWnd) : GetDC(hWnd);
    if (drawing) {
        // Asked by message, so a control that keeps its own font can answer.
        HFONT font = reinterpret_cast<HFONT>(SendMessageW(hWnd, WM_GETFONT, 0, 0));
        if (font)
            SelectObject(hdc, font);
        // A surface is erased at each painting, whatever the window had pending.
        erase = true;
    }
    ps->hdc = hdc;
    // fErase is TRUE only if the erase was due and the window answered 0, which leaves the
    // background to the caller.
    ps->fErase = erase ? !SendMessageW(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) : FALSE;
    return hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* ps)
{
    // Ends the DC from BeginPaint, whichever way it was made; ps->hdc must not be used afterwards.
    if (ps && ps->hdc)
        DeleteDC(ps->hdc);
    return TRUE;
}
