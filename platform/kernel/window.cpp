/*
 * Keeps the tables of window classes and windows, and the calls that create, change, look up and
 * destroy them. Both tables are guarded by the scheduler's lock, while window procedures and user
 * interface hooks are called with it released, so code looks a window up again by handle after
 * such a call. A window enters the table before its first message and leaves it after its last
 * one. Changes to windows also raise a counter that can be read without the lock.
 */
#include "platform/kernel/window.h"

#include "platform/kernel/messagequeue.h"
#include "platform/kernel/scheduler.h"
#include "platform/kernel/threadstate.h"

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <unistd.h>

namespace platform {

// The way from the functions here to a window's m_core. The reference is valid as long as the
// window is, and its shared fields need the scheduler's lock.
struct WindowAccess {
    static Window::Core& Of(Window& w) { return w.m_core; }
};

namespace {

// Holds its own copy of the name, which wc.lpszClassName points to; the object is shared by
// pointer and not copied, so that pointer stays good.
struct WindowClass {
    WNDCLASSEXW wc{};
    std::wstring name; // as registered
    std::wstring key;  // lower case
    ATOM atom = 0;
};

// Under the scheduler's lock.
struct WindowTables {
    std::unordered_map<HWND, std::shared_ptr<Window>> windows;
    std::vector<std::shared_ptr<WindowClass>> classes;
    // Handles go up by 2 (0x10010, 0x10012) and are not handed out again after a window is gone.
    std::uintptr_t nextHwnd = 0x10010;
    ATOM nextAtom = 0xC001;
    DefWindowProcExtension defExtension = nullptr;
    UserInterfaceHooks uiHooks;
};

WindowTables& Tables()
{
    // Never deleted, so threads that end during process exit can still remove their windows.
    static WindowTables* tables = new WindowTables;
    return *tables;
}

// Class names may be passed as small integers in place of a pointer. Null passes this test as
// well, so callers check for it separately.
bool IsAtom(LPCWSTR name) { return reinterpret_cast<ULONG_PTR>(name) < 0x10000; }

std::wstring Lower(LPCWSTR text)
{
    std::wstring s(text ? text : L"");
    for (auto& c : s)
        c = static_cast<wchar_t>(std::towlower(c));
    return s;
}

// Under the lock: the class a module sees by that name or atom.
std::shared_ptr<WindowClass> FindClassLocked(LPCWSTR name, HINSTANCE instance)
{
    auto& classes = Tables().classes;
    if (!name)
        return nullptr;
    // An atom matches whichever module registered the class; the instance matters for names only.
    if (IsAtom(name)) {
        for (auto& c : classes)
            if (c->atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name)))
                return c;
        return nullptr;
    }
    std::wstring key = Lower(name);
    std::shared_ptr<WindowClass> global;
    for (auto& c : classes) {
        if (c->key != key)
            continue;
        // The module's own class wins at once, even if a global one of that name came earlier in
        // the list.
        if (c->wc.hInstance == instance)
            return c;
        // A class marked global, or registered without an instance, serves any module that has
        // none of its own.
        if ((c->wc.style & CS_GLOBALCLASS) || !c->wc.hInstance)
            global = c;
    }
    return global;
}

// The pointer stays valid after the local reference goes because the table holds the window. Use
// it only under the same lock, and not after an unlink.
Window::Core* CoreLocked(HWND hwnd)
{
    auto w = FindWindowLocked(hwnd);
    return w ? &WindowAccess::Of(*w) : nullptr;
}

// Under the lock: removes a window from the tables (no messages).
void UnlinkLocked(const std::shared_ptr<Window>& w)
{
    auto& t = Tables();
    auto& core = WindowAccess::Of(*w);
    // The parent may be gone already, and then there is no list to correct. The window's own
    // children are left as they are.
    if (auto* parent = CoreLocked(core.parent)) {
        auto& siblings = parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), core.hwnd), siblings.end());
    }
    t.windows.erase(core.hwnd);
}

// Destroys a window of the calling thread whose destroying flag is already set. For parent A and
// child B the messages run: A gets WM_DESTROY, B gets WM_DESTROY and WM_NCDESTROY, then A gets
// WM_NCDESTROY.
void DestroyTree(HWND hwnd)
{
    auto& self = CurrentThreadState();
    auto& s = Scheduler::Get();
    {
        platform::SchedulerGuard lock(s.Mutex());
        // Message-only windows do not count as changes, here or at creation.
        if (auto* core = CoreLocked(hwnd); core && !core->messageOnly)
            NoteWindowChange();
    }
    CallWindowProcedure(hwnd, WM_DESTROY, 0, 0);
    std::vector<HWND> children;
    {
        platform::SchedulerGuard lock(s.Mutex());
        // Read after WM_DESTROY, so children that its handler added or removed are accounted for.
        // A copy is needed because each destroyed child edits the parent's list.
        if (auto* core = CoreLocked(hwnd))
            children = core->children;
    }
    for (HWND child : children) {
        bool mine = false;
        {
            platform::SchedulerGuard lock(s.Mutex());
            auto w = FindWindowLocked(child);
            // A handler run for an earlier child may have destroyed this one, or its destruction
            // may be under way further up the stack.
            if (!w || WindowAccess::Of(*w).destroying)
                continue;
            auto& core = WindowAccess::Of(*w);
            mine = core.threadId == self.id;
            // Marked under the lock that checked it, so a DestroyWindow call from a handler
            // returns at once instead of starting a second pass.
            if (mine)
                core.destroying = true;
            else
                UnlinkLocked(w); // a child of another thread goes with its parent, silently
        }
        if (mine)
            DestroyTree(child);
    }
    {
        platform::SchedulerGuard lock(s.Mutex());
        // Done after WM_DESTROY and the children, so timers set by those handlers go too.
        RemoveWindowTimersLocked(self, hwnd);
    }
    CallWindowProcedure(hwnd, WM_NCDESTROY, 0, 0);
    std::shared_ptr<Window> gone; // released after the lock
    platform::SchedulerGuard lock(s.Mutex());
    // The window stays in the table through WM_NCDESTROY, so its handle still works in that
    // handler. The lookup is repeated because handlers have run since.
    gone = FindWindowLocked(hwnd);
    if (gone)
        UnlinkLocked(gone);
}

} // namespace

std::shared_ptr<Window> FindWindowLocked(HWND hwnd)
{
    auto& windows = Tables().windows;
    auto it = windows.find(hwnd);
    return it == windows.end() ? nullptr : it->second;
}

// The procedure is copied under the lock and called without it, so it may call back into this
// layer. A replaced procedure takes effect from the next call. An unknown window gives 0, which
// CreateWindowExW reads as a refusal of WM_NCCREATE.
LRESULT CallWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC proc = nullptr;
    {
        platform::SchedulerGuard lock(Scheduler::Get().Mutex());
        if (auto* core = CoreLocked(hwnd))
            proc = core->proc;
    }
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

void RemoveWindowsOfThread(ThreadState& state)
{
    // Collected first, because unlinking erases from the table being walked. Declared before the
    // lock, so the last references are dropped after it is released.
    std::vector<std::shared_ptr<Window>> gone;
    platform::SchedulerGuard lock(Scheduler::Get().Mutex());
    for (auto& [hwnd, w] : Tables().windows)
        if (WindowAccess::Of(*w).threadId == state.id)
            gone.push_back(w);
    for (auto& w : gone)
        UnlinkLocked(w);
}

std::shared_ptr<Window> FindWindowObject(HWND hwnd)
{
    platform::SchedulerGuard lock(Scheduler::Get().Mutex());
    return FindWindowLocked(hwnd);
}

std::vector<HWND> ChildWindows(HWND hwnd)
{
    platform::SchedulerGuard lock(Scheduler::Get().Mutex());
    auto* core = CoreLocked(hwnd);
    return core ? core->children : std::vector<HWND>{};
}

void SetDefWindowProcExtension(DefWindowProcExtension extension)
{
    platform::SchedulerGuard lock(Scheduler::Get().Mutex());
    Tables().defExtension = extension;
}

void SetUserInterfaceHooks(const UserInterfaceHooks& hooks)
{
    platform::SchedulerGuard lock(Scheduler::Get().Mutex());
    Tables().uiHooks = hooks;
}

// Returns a copy, so the caller can run a hook without holding the lock.
UserInterfaceHooks GetUserInterfaceHooks()
{
    platform::SchedulerGuard lock(Scheduler::Get().Mutex());
    return Tables().uiHooks;
}

namespace {
// Relaxed order is enough for a plain count: a new value says that something changed, and the data
// itself is read under the lock.
std::atomic<std::uint64_t> g_windowChanges{0};
} // namespace

void NoteWindowChange() { g_windowChanges.fetch_add(1, std::memory_order_relaxed); }

std::uint64_t WindowChanges() { return g_windowChanges.load(std::memory_order_relaxed); }

bool SetChildZOrder(HWND child, std::size_t index)
{
    platform::SchedulerGuard lock(Scheduler::Get().Mutex());
    auto* core = CoreLocked(child);
    // A top-level window has no parent list to be ordered in, so the call fails for it.
    auto* parent = core ? CoreLocked(core->parent) : nullptr;
    if (!parent)
        return false;
    auto& siblings = parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), child), siblings.end());
    // The index counts without the child itself and is capped at the end. In A, B, C, moving A to
    // 1 gives B, A, C; moving it to 9 gives B, C, A.
    siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(std::min(index, siblings.size())), child);
    NoteWindowChange();
    return true;
}

bool SetWindowParent(HWND child, HWND parent)
{
    platform::SchedulerGuard lock(Scheduler::Get().Mutex());
    auto* core = CoreLocked(child);
    auto* next = parent ? CoreLocked(parent) : nullptr;
    // A null parent is allowed and makes the window top-level; an unknown one is refused before
    // anything changes.
    if (!core || (parent && !next) || child == parent)
        return false;
    // Climbs from the new parent to the top. If A holds B and B holds C, putting A under C meets A
    // on the way and fails.
    for (HWND up = parent; up; up = CoreLocked(up) ? CoreLocked(up)->parent : nullptr)
        if (up == child)
            return false; // a window cannot become its own descendant
    if (auto* old = CoreLocked(core->parent)) {
        auto& siblings = old->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), child), siblings.end());
    }
    core->parent = parent;
    // A moved window goes to the front of its new parent's list, whereas CreateWindowExW appends
    // new ones at the end.
    if (next)
        next->children.insert(next->children.begin(), child);
    NoteWindowChange();
    return true;
}

void SetWindowFrameworkObject(HWND hwnd, void* object)
{
    platform::SchedulerGuard lock(Scheduler::Get().Mutex());
    // The pointer is stored as given, and a call for an unknown window does nothing.
    if (auto* core = CoreLocked(hwnd))
        core->frameworkObject = object;
}

void* GetWindowFrameworkObject(HWND hwnd)
{
    platform::SchedulerGuard lock(Scheduler::Get().Mutex());
    auto* core = CoreLocked(hwnd);
    return core ? core->frameworkObject : nullptr;
}

} // namespace platform

using platform::Scheduler;
using platform::WindowAccess;

ATOM RegisterClassExW(const WNDCLASSEXW* lpwcx)
{
    // The size test rejects a structure of another layout. A negative cbWndExtra must not get
    // through, since CreateWindowExW converts it to an unsigned size.
    if (!lpwcx || lpwcx->cbSize != sizeof(WNDCLASSEXW) || !lpwcx->lpszClassName || !lpwcx->lpfnWndProc ||
        platform::IsAtom(lpwcx->lpszClassName) || lpwcx->cbWndExtra < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto c = std::make_shared<platform::WindowClass>();
    c->wc = *lpwcx;
    c->name = lpwcx->lpszClassName;
    c->key = platform::Lower(lpwcx->lpszClassName);
    // Points at the class's own copy, as the caller's string may not outlive this call. The menu
    // name is dropped, so GetClassInfoExW reports it as null.
    c->wc.lpszClassName = c->name.c_str();
    c->wc.lpszMenuName = nullptr;
    platform::SchedulerGuard lock(Scheduler::Get().Mutex());
    auto& t = platform::Tables();
    for (auto& other : t.classes)
        if (other->key == c->key && other->wc.hInstance == c->wc.hInstance) {
            SetLastError(ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
    c->atom = t.nextAtom++;
    t.classes.push_back(c);
    return c->atom;
}

BOOL UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance)
{
    platform::SchedulerGuard lock(Scheduler::Get().Mutex());
    auto c = platform::FindClassLocked(lpClassName, hInstance);
    // The lookup can fall back to a global class of another module, which this module may not
    // unregister.
    if (!c || c->wc.hInstance != hInstance) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    auto& classes = platform::Tables().classes;
    // Existing windows go on working, because they copied the procedure and the class name when
    // they were created.
    classes.erase(std::remove(classes.begin(), classes.end(), c), classes.end());
    return TRUE;
}

BOOL GetClassInfoExW(HINSTANCE hInstance, LPCWSTR lpszClass, WNDCLASSEXW* lpwcx)
{
    if (!lpwcx) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    platform::SchedulerGuard lock(Scheduler::Get().Mutex());
    auto c = platform::FindClassLocked(lpszClass, hInstance);
    if (!c) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    *lpwcx = c->wc;
    // The atom serves as the nonzero success value. The returned lpszClassName points into the
    // registered class, so it is good only while that class exists.
    return c->atom;
}

HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X, int Y, int nWidth, int nHeight,
                     HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam)
{
    // Fetched before the lock is taken, because the first use on a thread takes the lock itself to
    // register the state.
    auto& self = platform::CurrentThreadState();
    auto window = std::make_shared<platform::Window>();
    auto& core = WindowAccess::Of(*window);
    {
        platform::SchedulerGuard lock(Scheduler::Get().Mutex());
        auto c = platform::FindClassLocked(lpClassName, hInstance);
        if (!c) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        platform::Window::Core* parent = nullptr;
        if (hWndParent == HWND_MESSAGE) {
            // Such a window gets no parent and appears in no child list; it is found by its handle
            // alone.
            core.messageOnly = true;
        } else if (hWndParent) {
            parent = platform::CoreLocked(hWndParent);
            if (!parent) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return nullptr;
            }
            core.parent = hWndParent;
        }
        auto& t = platform::Tables();
        core.hwnd = reinterpret_cast<HWND>(t.nextHwnd);
        t.nextHwnd += 2;
        core.threadId = self.id;
        core.instance = hInstance;
        core.className = c->name;
        core.proc = c->wc.lpfnWndProc;
        core.style = dwStyle;
        core.exStyle = dwExStyle;
        // For a child window the menu argument carries its control id; others get 0.
        core.id = (dwStyle & WS_CHILD) ? reinterpret_cast<LONG_PTR>(hMenu) : 0;
        // Extra bytes are rounded up to whole zeroed slots: with 8-byte slots, 12 bytes need (12 +
        // 7) / 8 = 2.
        core.extra.assign((static_cast<std::size_t>(c->wc.cbWndExtra) + sizeof(LONG_PTR) - 1) / sizeof(LONG_PTR), 0);
        window->x = X;
        window->y = Y;
        window->cx = nWidth;
        window->cy = nHeight;
        window->text = lpWindowName ? lpWindowName : L"";
        if (parent)
            parent->children.push_back(core.hwnd);
        // Entered before any message is sent, since CallWindowProcedure finds the procedure
        // through this table.
        t.windows.emplace(core.hwnd, window);
        if (!core.messageOnly)
            platform::NoteWindowChange();
    }
    HWND hwnd = core.hwnd;
    // The structure lists height before width and y before x. It lives on this stack frame, so a
    // handler must not keep the pointer.
    CREATESTRUCTW cs{lpParam, hInstance, hMenu, hWndParent, nHeight, nWidth, Y, X, static_cast<LONG>(dwStyle), lpWindowName,
                     lpClassName, dwExStyle};
    LPARAM csParam = reinterpret_cast<LPARAM>(&cs);
    // The window procedure can refuse: 0 from WM_NCCREATE or -1 from WM_CREATE cancels the
    // creation.
    if (!platform::CallWindowProcedure(hwnd, WM_NCCREATE, 0, csParam) ||
        platform::CallWindowProcedure(hwnd, WM_CREATE, 0, csParam) == -1) {
        // The handler may have destroyed the window already. Otherwise it goes the normal way,
        // with WM_DESTROY and WM_NCDESTROY.
        if (IsWindow(hwnd))
            DestroyWindow(hwnd);
        return nullptr;
    }
    // A handler can destroy its window and still report success, so the handle is checked here and
    // once more after the hook.
    if (!IsWindow(hwnd))
        return nullptr;
    if (auto created = platform::GetUserInterfaceHooks().created)
        created(hwnd);
    return IsWindow(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hWnd)
{
    auto& self = platform::CurrentThreadState();
    {
        platform::SchedulerGuard lock(Scheduler::Get().Mutex());
        auto* core = platform::CoreLocked(hWnd);
        if (!core) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // Windows are destroyed on the thread that made them, so their procedures get the final
        // messages there.
        if (core->threadId != self.id) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (core->destroying)
            return TRUE; // already on its way
        // Set under the same lock as the tests, and DestroyTree relies on it being set.
        core->destroying = true;
    }
    platform::DestroyTree(hWnd);
    return TRUE;
}

BOOL IsWindow(HWND hWnd)
{
    platform::SchedulerGuard lock(Scheduler::Get().Mutex());
    // Still true while WM_DESTROY and WM_NCDESTROY are handled. For a window of another thread the
    // answer may be out of date as soon as the lock is released.
    return platform::CoreLocked(hWnd) ? TRUE : FALSE;
}

LRESULT DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    platform::DefWindowProcExtension extension;
    {
        platform::SchedulerGuard lock(Scheduler::Get().Mutex());
        extension = platform::Tables().defExtension;
    }
    LRESULT result = 0;
    // The extension sees each message first; when it returns true its result stands and the
    // defaults below are skipped.
    if (extension && extension(hWnd, Msg, wParam, lParam, result))
        return result;
    switch (Msg) {
    // Must not fall to the default: 0 here would make CreateWindowExW give up on the window.
    case WM_NCCREATE:
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    default:
        return 0;
    }
}

LRESULT CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    // Calls the given procedure directly, not the window's current one, so a replacement can pass
    // messages on to the procedure it replaced.
    return lpPrevWndFunc ? lpPrevWndFunc(hWnd, Msg, wParam, lParam) : 0;
}

LONG_PTR GetWindowLongPtrW(HWND hWnd, int nIndex)
{
    platform::SchedulerGuard lock(Scheduler::Get().Mutex());
    auto* core = platform::CoreLocked(hWnd);
    // The value 0 can also be a valid answer; the last error is set here only for a failure.
    if (!core) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (nIndex) {
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(core->proc);
    case GWLP_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(core->instance);
    case GWLP_HWNDPARENT:
        return reinterpret_cast<LONG_PTR>(core->parent);
    case GWLP_ID:
        return core->id;
    case GWL_STYLE:
        return static_cast<LONG_PTR>(core->style);
    case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(core->exStyle);
    case GWLP_USERDATA:
        return core->userData;
    default:
        // The sign is tested first, because the remainder with an unsigned size would turn a
        // negative index into a large number. With 8-byte slots, index 8 is slot 1 and index 4 is
        // refused.
        if (nIndex >= 0 && nIndex % sizeof(LONG_PTR) == 0 && static_cast<std::size_t>(nIndex) / sizeof(LONG_PTR) < core->extra.size())
            return core->extra[static_cast<std::size_t>(nIndex) / sizeof(LONG_PTR)];
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
}

LONG_PTR SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong)
{
    platform::SchedulerGuard lock(Scheduler::Get().Mutex());
    auto* core = platform::CoreLocked(hWnd);
    if (!core) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Returns the value that was replaced. The C-style cast serves both pointer and integer
    // fields, which no single named cast would do.
    auto swap = [&](auto& field, auto value) {
        LONG_PTR old = (LONG_PTR)(field);
        field = value;
        return old;
    };
    switch (nIndex) {
    case GWLP_WNDPROC:
        // A null procedure is refused, since CallWindowProcedure would then answer every message
        // with 0.
        if (!dwNewLong) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        return swap(core->proc, reinterpret_cast<WNDPROC>(dwNewLong));
    case GWLP_HINSTANCE:
        return swap(core->instance, reinterpret_cast<HINSTANCE>(dwNewLong));
    case GWLP_ID:
        return swap(core->id, dwNewLong);
    case GWL_STYLE:
        // Styles count as a window change; the procedure, id, instance and user data do not.
        platform::NoteWindowChange();
        return swap(core->style, static_cast<DWORD>(dwNewLong));
    case GWL_EXSTYLE:
        platform::NoteWindowChange();
        return swap(core->exStyle, static_cast<DWORD>(dwNewLong));
    case GWLP_USERDATA:
        return swap(core->userData, dwNewLong);
    default:
        // GWLP_HWNDPARENT has no case above and ends as an invalid index: a new parent must go
        // through SetWindowParent, which keeps the child lists in step.
        if (nIndex >= 0 && nIndex % sizeof(LONG_PTR) == 0 && static_cast<std::size_t>(nIndex) / sizeof(LONG_PTR) < core->extra.size())
            return swap(core->extra[static_cast<std::size_t>(nIndex) / sizeof(LONG_PTR)], dwNewLong);
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
}

DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId)
{
    platform::SchedulerGuard lock(Scheduler::Get().Mutex());
    auto* core = platform::CoreLocked(hWnd);
    if (!core) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // The process id is optional, and the output stays untouched when the window is unknown. All
    // windows in the table belong to this process.
    if (lpdwProcessId)
        *lpdwProcessId = static_cast<DWORD>(::getpid());
    return core->threadId;
}

HWND GetParent(HWND hWnd)
{
    platform::SchedulerGuard lock(Scheduler::Get().Mutex());
    auto* core = platform::CoreLocked(hWnd);
    if (!core) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // Null without an error set here means that the window has no parent, as for top-level and
    // message-only windows.
    return core->parent;
}
