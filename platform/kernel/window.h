// Window classes and windows: the core the user-interface layer builds on.
//
// A window belongs to the thread that created it; its procedure runs on that
// thread (posted messages from its loop, sent messages from any thread as
// messages.h describes). Windows are never shown here: hidden top-level
// windows, message-only windows (parent HWND_MESSAGE) and child windows
// exist with their procedures, styles, position data and text as created.
// Window handles are never reused.
//
// Destruction (DestroyWindow, or DefWindowProcW on WM_CLOSE) sends
// WM_DESTROY to the window, destroys its children, kills its timers and sends
// WM_NCDESTROY last; from then on IsWindow is false. When a thread ends, its
// windows disappear without messages.
#pragma once

#include "platform/base/export.h"

#include "platform/kernel/messages.h"

#include <cstdint>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

using HICON = struct HICON__*;
using HCURSOR = HICON;
using HBRUSH = struct HBRUSH__*;
using HMENU = struct HMENU__*;

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;

struct SIZE {
    LONG cx;
    LONG cy;
};

struct WNDCLASSEXW {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
    HICON hIconSm;
};

struct CREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};
using LPCREATESTRUCTW = CREATESTRUCTW*;

#define HWND_MESSAGE (reinterpret_cast<HWND>(static_cast<std::intptr_t>(-3)))
#define CW_USEDEFAULT (static_cast<int>(0x80000000))

#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_TABSTOP 0x00010000L

#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_GLOBALCLASS 0x4000

#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)

#ifndef ERROR_CANNOT_FIND_WND_CLASS
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#endif
#ifndef ERROR_WINDOW_OF_OTHER_THREAD
#define ERROR_WINDOW_OF_OTHER_THREAD 1408L
#endif
#ifndef ERROR_INVALID_INDEX
#define ERROR_INVALID_INDEX 1413L
#endif

#define MAKEINTATOM(i) (reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))

// Class names compare without regard to case. A class belongs to the module
// (hInstance) that registered it, unless it has CS_GLOBALCLASS.
ZEL_PLATFORM_API ATOM RegisterClassExW(const WNDCLASSEXW* lpwcx);
BOOL UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance);
ZEL_PLATFORM_API BOOL GetClassInfoExW(HINSTANCE hInstance, LPCWSTR lpszClass, WNDCLASSEXW* lpwcx);

// Sends WM_NCCREATE (FALSE fails the creation) and WM_CREATE (-1 fails it)
// with the CREATESTRUCTW before returning.
ZEL_PLATFORM_API HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X, int Y, int nWidth, int nHeight,
                     HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam);
// Only the window's own thread may destroy it (ERROR_ACCESS_DENIED).
ZEL_PLATFORM_API BOOL DestroyWindow(HWND hWnd);
ZEL_PLATFORM_API BOOL IsWindow(HWND hWnd);
// WM_CLOSE destroys the window; WM_NCCREATE answers TRUE; everything else 0
// (unless an extension of the user-interface layer handles it).
ZEL_PLATFORM_API LRESULT DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
ZEL_PLATFORM_API LRESULT CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
ZEL_PLATFORM_API LONG_PTR GetWindowLongPtrW(HWND hWnd, int nIndex);
ZEL_PLATFORM_API LONG_PTR SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
ZEL_PLATFORM_API DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId);
ZEL_PLATFORM_API HWND GetParent(HWND hWnd);

namespace platform {

// Per-window state the user-interface layer attaches (rectangles, text,
// painting, ...): one object per type and window, made on first use.
class WindowExtension {
public:
    virtual ~WindowExtension() = default;
};

// The object behind an HWND. Creation data are kept as given; the fields
// the Get/SetWindowLongPtrW indexes reach change under the layer's lock and
// are read through those functions from other threads.
class Window {
public:
    // The layer's own part of the window (procedure, styles, parent, ...).
    struct Core {
        HWND hwnd = nullptr;
        DWORD threadId = 0;
        HWND parent = nullptr;
        bool messageOnly = false;
        HINSTANCE instance = nullptr;
        std::wstring className;
        WNDPROC proc = nullptr;
        DWORD style = 0;
        DWORD exStyle = 0;
        LONG_PTR id = 0;
        LONG_PTR userData = 0;
        std::vector<LONG_PTR> extra;
        std::vector<HWND> children;
        void* frameworkObject = nullptr;
        bool destroying = false;
    };

    HWND Handle() const { return m_core.hwnd; }
    DWORD ThreadId() const { return m_core.threadId; }
    HINSTANCE Instance() const { return m_core.instance; }
    bool IsMessageOnly() const { return m_core.messageOnly; }
    const std::wstring& ClassName() const { return m_core.className; }

    // Creation data, kept as given.
    int x = 0, y = 0, cx = 0, cy = 0;
    std::wstring text;

    // One extension object per type, for the window's own thread.
    template <class T>
    T& Extension()
    {
        auto& slot = m_extensions[std::type_index(typeid(T))];
        if (!slot)
            slot = std::make_unique<T>();
        return static_cast<T&>(*slot);
    }

private:
    friend struct WindowAccess;
    Core m_core; // under the layer's lock
    std::unordered_map<std::type_index, std::unique_ptr<WindowExtension>> m_extensions;
};

// The window object of a live window, or null.
std::shared_ptr<Window> FindWindowObject(HWND hwnd);
// The live windows whose parent is hwnd, oldest first.
std::vector<HWND> ChildWindows(HWND hwnd);

// The default window procedure asks this first; true means handled with
// `result`. The user-interface layer installs one for the messages it gives
// default behaviour (text, painting, ...).
using DefWindowProcExtension = bool (*)(HWND, UINT, WPARAM, LPARAM, LRESULT& result);
void SetDefWindowProcExtension(DefWindowProcExtension extension);

// Points where the user-interface layer joins the kernel's own paths.
struct UserInterfaceHooks {
    // After WM_CREATE succeeded (the window is complete).
    void (*created)(HWND hwnd) = nullptr;
    // A message being removed from the calling thread's queue, before the
    // thread's hooks see it (keyboard state follows retrieval, and so does
    // the window that keyboard input goes to).
    void (*retrieved)(MSG& msg) = nullptr;
    // TranslateMessage.
    BOOL (*translate)(const MSG* msg) = nullptr;
};
void SetUserInterfaceHooks(const UserInterfaceHooks& hooks);
UserInterfaceHooks GetUserInterfaceHooks();

// Counts the changes that can alter what a window tree shows: a window
// made or destroyed, given another parent or place among its siblings, or
// its style changed; the user-interface layer counts every invalidation too
// (platform/ui's InvalidationCount reads it). Message-only windows show
// nothing and do not count.
void NoteWindowChange();
std::uint64_t WindowChanges();

// Z-order of siblings: the children list is kept top first. Moves the child
// to `index` among its siblings (past the end: the bottom).
bool SetChildZOrder(HWND child, std::size_t index);
// Changes a window's parent (null: none); the child goes to the top of its
// new siblings.
bool SetWindowParent(HWND child, HWND parent);
// Posts a message so that it is retrieved before what is already queued
// (a character made from a keystroke comes before later input).
BOOL PostMessageAtFront(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The C++ object a window framework (CWindowImpl) ties to a window.
ZEL_PLATFORM_API void SetWindowFrameworkObject(HWND hwnd, void* object);
ZEL_PLATFORM_API void* GetWindowFrameworkObject(HWND hwnd);

} // namespace platform
