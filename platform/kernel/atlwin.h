// The window framework: CWindow (a handle with member functions),
// CWindowImpl (a C++ object whose message map handles its window's
// messages) and the message-map macros.
//
//     class CDecoupler : public CWindowImpl<CDecoupler, CWindow, CNullTraits> {
//     public:
//         BEGIN_MSG_MAP(CDecoupler)
//             MESSAGE_HANDLER(WM_APP + 99, OnRelease)
//         END_MSG_MAP()
//         LRESULT OnRelease(UINT, WPARAM, LPARAM, BOOL& bHandled);
//         void OnFinalMessage(HWND) override { delete this; }
//     };
//
// A handler sets bHandled to FALSE to let the message go on to the next
// entry and finally to the default window procedure. OnFinalMessage runs
// exactly once after WM_NCDESTROY, and only when the outermost message
// handler running on this window has returned, so it may delete the object
// even when the window was destroyed from inside a handler.
#pragma once

#include "platform/kernel/window.h"
#include "platform/ui/winuser.h"

#include <cstdio>
#include <mutex>

// Holds a handle without owning the window: there is no destructor, copies share the handle, and
// the window outlives the object. The members reuse the names of the system functions, so their
// calls need the leading ::, without which they would find the member itself.
class CWindow {
public:
    HWND m_hWnd = nullptr;

    CWindow(HWND hWnd = nullptr) noexcept : m_hWnd(hWnd) {}
    // Only points the object at another window; the previous one is neither destroyed nor told.
    CWindow& operator=(HWND hWnd) noexcept
    {
        m_hWnd = hWnd;
        return *this;
    }
    // Lets the object stand wherever an HWND is expected. A test such as if (wnd) therefore only
    // compares the handle with null; IsWindow asks whether the window still exists.
    operator HWND() const noexcept { return m_hWnd; }

    void Attach(HWND hWnd) noexcept { m_hWnd = hWnd; }
    HWND Detach() noexcept
    {
        HWND h = m_hWnd;
        m_hWnd = nullptr;
        return h;
    }

    BOOL IsWindow() const { return ::IsWindow(m_hWnd); }
    // Leaves m_hWnd as it is. In a CWindowImpl, WindowProc is what clears it at the window's end.
    BOOL DestroyWindow() { return ::DestroyWindow(m_hWnd); }
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) { return ::SendMessageW(m_hWnd, message, wParam, lParam); }
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) { return ::PostMessageW(m_hWnd, message, wParam, lParam); }
    // Without a proc the timer arrives as WM_TIMER, which a message map can handle.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr) { return ::SetTimer(m_hWnd, id, elapse, proc); }
    BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
    LONG_PTR GetWindowLongPtr(int index) const { return ::GetWindowLongPtrW(m_hWnd, index); }
    LONG_PTR SetWindowLongPtr(int index, LONG_PTR value) { return ::SetWindowLongPtrW(m_hWnd, index, value); }
    HWND GetParent() const { return ::GetParent(m_hWnd); }

    // Shown windows (the user-interface layer).
    HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    BOOL SetWindowText(LPCWSTR text) { return ::SetWindowTextW(m_hWnd, text); }
    int GetWindowText(LPWSTR buffer, int max) const { return ::GetWindowTextW(m_hWnd, buffer, max); }
    int GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }
    BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
    BOOL MoveWindow(int x, int y, int cx, int cy, BOOL repaint = TRUE) { return ::MoveWindow(m_hWnd, x, y, cx, cy, repaint); }
    // right and bottom lie just outside the rectangle, so plain differences give the size: {10,
    // 20, 110, 70} becomes x 10, y 20, width 100, height 50.
    BOOL MoveWindow(LPCRECT r, BOOL repaint = TRUE) { return ::MoveWindow(m_hWnd, r->left, r->top, r->right - r->left, r->bottom - r->top, repaint); }
    BOOL SetWindowPos(HWND after, int x, int y, int cx, int cy, UINT flags) { return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags); }
    BOOL GetClientRect(LPRECT r) const { return ::GetClientRect(m_hWnd, r); }
    BOOL GetWindowRect(LPRECT r) const { return ::GetWindowRect(m_hWnd, r); }
    BOOL ScreenToClient(LPPOINT p) const { return ::ScreenToClient(m_hWnd, p); }
    // A RECT is laid out as two POINTs, hence the cast and the count of 2; the null source window
    // stands for the screen. The result of MapWindowPoints is the packed offset, which is 0 for a
    // window at the screen's origin, so TRUE is returned in its place.
    BOOL ScreenToClient(LPRECT r) const { return ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(r), 2), TRUE; }
    BOOL ClientToScreen(LPPOINT p) const { return ::ClientToScreen(m_hWnd, p); }
    int MapWindowPoints(HWND to, LPPOINT points, UINT count) const { return ::MapWindowPoints(m_hWnd, to, points, count); }
    int MapWindowPoints(HWND to, LPRECT r) const { return ::MapWindowPoints(m_hWnd, to, reinterpret_cast<LPPOINT>(r), 2); }
    BOOL Invalidate(BOOL erase = TRUE) { return ::InvalidateRect(m_hWnd, nullptr, erase); }
    BOOL InvalidateRect(LPCRECT r, BOOL erase = TRUE) { return ::InvalidateRect(m_hWnd, r, erase); }
    BOOL UpdateWindow() { return ::UpdateWindow(m_hWnd); }
    BOOL RedrawWindow(LPCRECT r = nullptr, HRGN rgn = nullptr, UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE)
    {
        return ::RedrawWindow(m_hWnd, r, rgn, flags);
    }
    HWND SetFocus() { return ::SetFocus(m_hWnd); }
    // The window does not take over the font: the caller keeps it alive while it is in use and
    // deletes it afterwards.
    void SetFont(HFONT font, BOOL redraw = TRUE) { SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw); }
    HFONT GetFont() const { return reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0)); }
    DWORD GetStyle() const { return static_cast<DWORD>(GetWindowLongPtr(GWL_STYLE)); }
    DWORD GetExStyle() const { return static_cast<DWORD>(GetWindowLongPtr(GWL_EXSTYLE)); }
    // Removes bits first and adds second, so a bit named in both ends up set: style 0x5 with
    // remove 0x1 and add 0x2 gives 0x6. FALSE means that the style was already as wanted, and then
    // flags are ignored too.
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0)
    {
        DWORD style = GetStyle(), next = (style & ~remove) | add;
        if (style == next)
            return FALSE;
        SetWindowLongPtr(GWL_STYLE, static_cast<LONG_PTR>(next));
        // The caller passes SWP_FRAMECHANGED here when the change affects the border or caption,
        // so that the frame is worked out again. The fixed flags make the zero position and size
        // count for nothing.
        if (flags)
            SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
        return TRUE;
    }
    // Works as ModifyStyle does, on the extended style word.
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0)
    {
        DWORD style = GetExStyle(), next = (style & ~remove) | add;
        if (style == next)
            return FALSE;
        SetWindowLongPtr(GWL_EXSTYLE, static_cast<LONG_PTR>(next));
        if (flags)
            SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
        return TRUE;
    }
    LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return ::SendDlgItemMessageW(m_hWnd, id, message, wParam, lParam);
    }
    BOOL SetDlgItemText(int id, LPCWSTR text) { return ::SetDlgItemTextW(m_hWnd, id, text); }
    UINT GetDlgItemText(int id, LPWSTR buffer, int max) const { return ::GetDlgItemTextW(m_hWnd, id, buffer, max); }
    BOOL CheckDlgButton(int id, UINT check) { return ::CheckDlgButton(m_hWnd, id, check); }
    UINT IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
    HWND GetWindow(UINT cmd) const { return ::GetWindow(m_hWnd, cmd); }
    // GA_ROOT follows parents but not owners, so a dialog owned by another window counts as its
    // own top level.
    HWND GetTopLevelParent() const { return ::GetAncestor(m_hWnd, GA_ROOT); }
    BOOL IsChild(HWND child) const { return ::IsChild(m_hWnd, child); }
    HWND SetParent(HWND parent) { return ::SetParent(m_hWnd, parent); }
    int SetScrollInfo(int bar, LPCSCROLLINFO si, BOOL redraw = TRUE) { return ::SetScrollInfo(m_hWnd, bar, si, redraw); }
    BOOL GetScrollInfo(int bar, LPSCROLLINFO si) const { return ::GetScrollInfo(m_hWnd, bar, si); }
    // The order differs from the system function's: flags come third here and last there, so that
    // the rectangles can have defaults.
    int ScrollWindowEx(int dx, int dy, UINT flags, LPCRECT scroll = nullptr, LPCRECT clip = nullptr, HRGN update = nullptr,
                       LPRECT updateRect = nullptr)
    {
        return ::ScrollWindowEx(m_hWnd, dx, dy, scroll, clip, update, updateRect, flags);
    }
    BOOL SetWindowContextHelpId(DWORD id) { return ::SetWindowContextHelpId(m_hWnd, id); }
    DWORD GetWindowContextHelpId() const { return ::GetWindowContextHelpId(m_hWnd); }
    HWND SetCapture() { return ::SetCapture(m_hWnd); }
    static HWND GetFocus() { return ::GetFocus(); }
};

namespace platform {
// Subclassing: ties a framework object to the window, puts `proc` in place
// and answers the procedure it replaced; Detach puts that one back.
inline WNDPROC AttachWindowProc(HWND hWnd, void* object, WNDPROC proc)
{
    // The object goes in before the procedure, because proc looks it up from the very first
    // message it receives.
    SetWindowFrameworkObject(hWnd, object);
    return reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
}
inline void DetachWindowProc(HWND hWnd, WNDPROC previous)
{
    // A window that has already been destroyed has no procedure left to put back.
    if (!::IsWindow(hWnd))
        return;
    ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    // Cleared after the procedure is back, the reverse of the order in AttachWindowProc, so that
    // the framework's procedure never runs here without its object.
    SetWindowFrameworkObject(hWnd, nullptr);
}
} // namespace platform

// The interface that BEGIN_MSG_MAP fills in. TRUE means that the message is dealt with and lResult
// is the answer; FALSE sends it on to the previous or default procedure.
class CMessageMap {
public:
    virtual BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult, DWORD dwMsgMapID = 0) = 0;

protected:
    // Protected and not virtual, so nobody can delete an object through a CMessageMap pointer.
    ~CMessageMap() = default;
};

// Supplies the styles for a Create call that gives none. A style of 0 means the default, and any
// other value replaces the default instead of adding to it: passing WS_CHILD with
// CControlWinTraits gives a window without WS_VISIBLE.
template <DWORD Style = 0, DWORD ExStyle = 0>
class CWinTraits {
public:
    static DWORD GetWndStyle(DWORD style) { return style == 0 ? Style : style; }
    static DWORD GetWndExStyle(DWORD exStyle) { return exStyle == 0 ? ExStyle : exStyle; }
};
using CNullTraits = CWinTraits<0, 0>;
using CControlWinTraits = CWinTraits<WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0>;
using CFrameWinTraits = CWinTraits<WS_OVERLAPPED | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0>;

// A window class registered on first use. Without a name, one unique to
// the class is made up; the class is private to the framework's window type,
// so two modules built from the same sources never share it.
struct CWndClassInfo {
    // The DECLARE_ macros initialise this struct by position, so the order of the fields must
    // match theirs.
    WNDCLASSEXW m_wc;
    ATOM m_atom = 0;
    // Holds a made-up name. m_wc.lpszClassName then points into this object, which therefore has
    // to stay in place; the macros keep it in a static.
    wchar_t m_name[64] = {};
    std::once_flag m_once;
    // Superclassing: the class copied (its procedure becomes the one the
    // new class's windows call for what they leave unhandled).
    LPCWSTR m_lpszOrigName = nullptr;
    // Stays null unless a class is copied; Create tests it to choose the procedure for unhandled
    // messages.
    WNDPROC pWndProc = nullptr;

    ATOM Register(WNDPROC startProc)
    {
        // Runs once even when several threads create their first window together; the others wait
        // for it. The early return for an unknown original class also counts as done, so m_atom
        // then stays 0 and each later Create returns null.
        std::call_once(m_once, [&] {
            if (m_lpszOrigName) {
                WNDCLASSEXW original{};
                original.cbSize = sizeof(original);
                if (!::GetClassInfoExW(nullptr, m_lpszOrigName, &original))
                    return;
                pWndProc = original.lpfnWndProc;
                // Kept aside because the copy on the next line overwrites the new class's own
                // name.
                LPCWSTR name = m_wc.lpszClassName;
                m_wc = original;
                m_wc.lpszClassName = name;
                // A copied system class may be global; without this bit the new class belongs to
                // the hInstance set below.
                m_wc.style &= ~CS_GLOBALCLASS;
            }
            m_wc.cbSize = sizeof(WNDCLASSEXW);
            m_wc.lpfnWndProc = startProc;
            // The address of this object serves only as a key that no other window type has.
            // Create passes the same value on, so the class is looked up under the key it was
            // registered with.
            m_wc.hInstance = reinterpret_cast<HINSTANCE>(this);
            if (!m_wc.lpszClassName) {
                std::swprintf(m_name, 64, L"ZelWnd:%p", static_cast<void*>(this));
                m_wc.lpszClassName = m_name;
            }
            m_atom = ::RegisterClassExW(&m_wc);
        });
        return m_atom;
    }
};

// Declares a class that copies OrigWndClassName. The style is left at 0 because Register takes it
// over from the original, along with the other settings.
#define DECLARE_WND_SUPERCLASS(WndClassName, OrigWndClassName)                                                      \
    static ::CWndClassInfo& GetWndClassInfo()                                                                             \
    {                                                                                                                     \
        static ::CWndClassInfo wc{{sizeof(WNDCLASSEXW), 0, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr,       \
                                   WndClassName, nullptr},                                                                \
                                  0, {}, {}, OrigWndClassName, nullptr};                                                  \
        return wc;                                                                                                        \
    }

// The static lives in the function of the class that uses the macro, so each such class gets its
// own registration. CS_DBLCLKS is needed for the window to receive double-click messages at all.
#define DECLARE_WND_CLASS(WndClassName)                                                                                  \
    static ::CWndClassInfo& GetWndClassInfo()                                                                             \
    {                                                                                                                     \
        static ::CWndClassInfo wc{{sizeof(WNDCLASSEXW), CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, nullptr, 0, 0, nullptr,        \
                                   nullptr, nullptr, nullptr, nullptr, WndClassName, nullptr}};                            \
        return wc;                                                                                                        \
    }

// Connects a window to a C++ object. The window's first message reaches StartWindowProc, which
// binds the object being created and switches the window to WindowProc. From then on WindowProc
// offers messages to the object's map and passes what is left to m_pfnSuperWindowProc.
// SubclassWindow reaches the same state for a window that already exists.
template <class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CWindowImplBaseT : public TBase, public CMessageMap {
public:
    virtual ~CWindowImplBaseT() = default;

    // Called once when the window is gone, after the outermost handler.
    virtual void OnFinalMessage(HWND) {}

    // Goes to the procedure that this object covers: the system default, the copied class's
    // procedure, or the one found by SubclassWindow.
    LRESULT DefWindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        return ::CallWindowProcW(m_pfnSuperWindowProc, this->m_hWnd, uMsg, wParam, lParam);
    }
    // For use inside a handler: repeats the default handling with the message's original
    // parameters, whatever the handler has done to its own copies. Outside a handler there is no
    // current message and the answer is 0.
    LRESULT DefWindowProc()
    {
        const MSG* msg = m_pCurrentMsg;
        return msg ? DefWindowProc(msg->message, msg->wParam, msg->lParam) : 0;
    }
    // Points to a local variable of WindowProc, so it is valid only until the handler returns and
    // must not be kept.
    const MSG* GetCurrentMessage() const { return m_pCurrentMsg; }

    // Takes over an existing window: its procedure becomes the one called
    // for what the message map leaves unhandled.
    BOOL SubclassWindow(HWND hWnd)
    {
        // One object serves one window at a time; a second window is refused until the first has
        // been given up.
        if (this->m_hWnd || !::IsWindow(hWnd))
            return FALSE;
        this->m_hWnd = hWnd;
        m_pfnSuperWindowProc = platform::AttachWindowProc(hWnd, this, &WindowProc);
        return TRUE;
    }
    // Gives the window back alive and returns its handle. WindowProc no longer sees its messages,
    // so OnFinalMessage does not follow when that window is destroyed later. The object can then
    // take another window.
    HWND UnsubclassWindow()
    {
        HWND hWnd = this->m_hWnd;
        if (!hWnd)
            return nullptr;
        platform::DetachWindowProc(hWnd, m_pfnSuperWindowProc);
        m_pfnSuperWindowProc = ::DefWindowProcW;
        this->m_hWnd = nullptr;
        return hWnd;
    }

protected:
    HWND CreateWithClass(ATOM atom, HWND hWndParent, const RECT& rect, LPCWSTR szWindowName, DWORD dwStyle, DWORD dwExStyle,
                         UINT_PTR nID, LPVOID lpCreateParam, HINSTANCE instance)
    {
        // An atom of 0 means that the class could not be registered.
        if (!atom || this->m_hWnd)
            return nullptr;
        // Messages arrive while CreateWindowExW is still running, before its result could be
        // stored. StartWindowProc finds the object here instead, which leaves lpCreateParam free
        // for the caller.
        s_creating = this;
        HWND hWnd = ::CreateWindowExW(TWinTraits::GetWndExStyle(dwExStyle), MAKEINTATOM(atom), szWindowName,
                                      TWinTraits::GetWndStyle(dwStyle), rect.left, rect.top, rect.right - rect.left,
                                      rect.bottom - rect.top, hWndParent, reinterpret_cast<HMENU>(nID), instance, lpCreateParam);
        // If creation failed before any message was sent, the pointer is still set and would be
        // bound to the next window by mistake.
        s_creating = nullptr;
        return hWnd;
    }

    // The class's procedure: ties the window to the object being created,
    // then hands over to WindowProc for good.
    static LRESULT CALLBACK StartWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        CWindowImplBaseT* self = s_creating;
        if (!self)
            return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
        // Used up at once, because a handler for this very message may create further windows of
        // the same base type.
        s_creating = nullptr;
        self->m_hWnd = hWnd;
        // The pointer must be stored as a CWindowImplBaseT*, since WindowProc casts it back from
        // void* to exactly that type. With several base classes, a pointer to the derived class
        // could be a different address.
        platform::SetWindowFrameworkObject(hWnd, self);
        ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowProc));
        // The first message is passed on too, so the map misses nothing that comes after the
        // binding.
        return WindowProc(hWnd, uMsg, wParam, lParam);
    }

    static LRESULT CALLBACK WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        auto* self = static_cast<CWindowImplBaseT*>(platform::GetWindowFrameworkObject(hWnd));
        if (!self)
            return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
        MSG msg{hWnd, uMsg, wParam, lParam, 0, {0, 0}};
        // Handlers can be nested, as when one sends a message to its own window. The outer message
        // is kept on the stack and put back afterwards; null marks the outermost level.
        const MSG* outer = self->m_pCurrentMsg;
        self->m_pCurrentMsg = &msg;
        LRESULT lResult = 0;
        BOOL handled = self->ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, 0);
        self->m_pCurrentMsg = outer;
        if (!handled)
            lResult = self->DefWindowProc(uMsg, wParam, lParam);
        if (uMsg == WM_NCDESTROY)
            self->m_destroyed = true;
        // Example: a handler calls DestroyWindow. WM_NCDESTROY arrives nested inside it with outer
        // set, so only the flag is noted; the handler's own level then finds outer null and goes
        // on to the final call.
        if (self->m_destroyed && !outer) {
            // The outermost handler has returned: the object may go now.
            self->m_destroyed = false;
            HWND gone = self->m_hWnd;
            // Cleared before OnFinalMessage, which gets the old handle as its argument, so the
            // object no longer refers to a window that is gone.
            self->m_hWnd = nullptr;
            self->OnFinalMessage(gone);
        }
        // A local value, as the object may have been deleted in OnFinalMessage just above.
        return lResult;
    }

    const MSG* m_pCurrentMsg = nullptr;
    bool m_destroyed = false;
    WNDPROC m_pfnSuperWindowProc = ::DefWindowProcW;

private:
    // One per thread, so two threads creating windows of the same type do not pick up each other's
    // object. This works because the first messages arrive on the creating thread.
    static inline thread_local CWindowImplBaseT* s_creating = nullptr;
};

// T is the class that derives from this one. Naming it lets Create call T's own GetWndClassInfo at
// compile time, so a DECLARE_WND_ macro in T takes the place of the one below.
template <class T, class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CWindowImpl : public CWindowImplBaseT<TBase, TWinTraits> {
public:
    // The null name makes Register invent one. Each T gives a separate instance of this template
    // and so a window class of its own.
    DECLARE_WND_CLASS(nullptr)

    // rect is the window's position and size (all 0 for a hidden helper
    // window). Returns the window, or null when it could not be created.
    HWND Create(HWND hWndParent, const RECT& rect = RECT{0, 0, 0, 0}, LPCWSTR szWindowName = nullptr, DWORD dwStyle = 0,
                DWORD dwExStyle = 0, UINT_PTR nID = 0, LPVOID lpCreateParam = nullptr)
    {
        auto& info = T::GetWndClassInfo();
        ATOM atom = info.Register(&CWindowImplBaseT<TBase, TWinTraits>::StartWindowProc);
        // Must be set before the window is created, since the copied class's procedure needs the
        // creation messages as well.
        if (info.pWndProc)
            this->m_pfnSuperWindowProc = info.pWndProc;
        return this->CreateWithClass(atom, hWndParent, rect, szWindowName, dwStyle, dwExStyle, nID, lpCreateParam,
                                     info.m_wc.hInstance);
    }
};

// Message maps. Handlers: LRESULT Handler(UINT, WPARAM, LPARAM, BOOL& bHandled).
// The map's function overrides CMessageMap's in a window class but stands
// alone in a mix-in that a map chains to, so it cannot say `override`;
// clang would ask for it in every window class that marks its others.
#if defined(__clang__)
#define ZEL_MSG_MAP_PUSH_ _Pragma("clang diagnostic push") _Pragma("clang diagnostic ignored \"-Winconsistent-missing-override\"")
#define ZEL_MSG_MAP_POP_ _Pragma("clang diagnostic pop")
#else
#define ZEL_MSG_MAP_PUSH_
#define ZEL_MSG_MAP_POP_
#endif
// Opens a function, a switch and its first case, which END_MSG_MAP closes, so the two must come as
// a pair. The entries between them rely on the names uMsg, wParam, lParam, lResult and bHandled
// declared here. Members that follow the map are public until the class says otherwise.
#define BEGIN_MSG_MAP(theClass)                                                                                     \
public:                                                                                                             \
    ZEL_MSG_MAP_PUSH_                                                                                               \
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult, DWORD dwMsgMapID = 0) \
    {                                                                                                               \
        ZEL_MSG_MAP_POP_                                                                                            \
        BOOL bHandled = TRUE;                                                                                       \
        (void)hWnd;                                                                                                 \
        (void)wParam;                                                                                               \
        (void)lParam;                                                                                               \
        (void)lResult;                                                                                              \
        (void)bHandled;                                                                                             \
        switch (dwMsgMapID) {                                                                                       \
        case 0:

// Starts a further map within the same function; the break keeps the entries above from running
// into it. WindowProc passes 0, so another map runs only when a caller gives its number.
#define ALT_MSG_MAP(msgMapID) \
    break;                    \
    case msgMapID:

// Entries are tried from top to bottom. With two entries for WM_SIZE, the second runs only if the
// first sets bHandled to FALSE, and it starts with TRUE again. If the last one declines as well,
// its lResult is replaced by that of the default procedure.
#define MESSAGE_HANDLER(msg, func)                              \
    if (uMsg == static_cast<UINT>(msg)) {                       \
        bHandled = TRUE;                                        \
        lResult = func(uMsg, wParam, lParam, bHandled);         \
        if (bHandled)                                           \
            return TRUE;                                        \
    }

// Both ends belong to the range: WM_APP to WM_APP + 9 covers ten messages.
#define MESSAGE_RANGE_HANDLER(msgFirst, msgLast, func)                                 \
    if (uMsg >= static_cast<UINT>(msgFirst) && uMsg <= static_cast<UINT>(msgLast)) {   \
        bHandled = TRUE;                                                               \
        lResult = func(uMsg, wParam, lParam, bHandled);                                \
        if (bHandled)                                                                  \
            return TRUE;                                                               \
    }

// The qualified name calls that class's own map and not the virtual override, which would come
// back to this map without end. No map number is passed, so the chained class uses its map 0.
#define CHAIN_MSG_MAP(theChainClass)                                                      \
    if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult))         \
        return TRUE;

// Reached when no entry took the message, or when dwMsgMapID names no map here; both return FALSE.
#define END_MSG_MAP() \
    break;            \
    default:          \
        break;        \
        }             \
        return FALSE; \
        }
