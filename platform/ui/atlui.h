// The window framework's user-interface pieces: command, notification and
// reflection entries of message maps, contained windows with alternate
// message maps, and dialogs from module templates.
//
//     class CPage : public CDialogImpl<CPage> {
//     public:
//         enum { IDD = 100 };
//         BEGIN_MSG_MAP(CPage)
//             COMMAND_ID_HANDLER(IDOK, OnOk)
//             NOTIFY_CODE_HANDLER(NM_CLICK, OnClick)
//             REFLECT_NOTIFICATIONS()
//         END_MSG_MAP()
//     };
//
// Reflection sends a child's WM_COMMAND, WM_NOTIFY, WM_CTLCOLOR* and scroll
// messages back to the child as OCM_ + message; a child that leaves them
// unhandled gets the default procedure's answer (DEFAULT_REFLECTION_HANDLER).
#pragma once

#include "platform/base/modules.h"
#include "platform/kernel/atlwin.h"
#include "platform/ui/resources.h"
#include "platform/ui/wingdi.h"

// Routes window messages to handler methods. The macros expand to tests inside a map's
// ProcessWindowMessage, tried in the order they are written, and a test that takes the message
// returns TRUE at once. Contained windows and dialogs are the two sources of such calls here: each
// has a static procedure that finds its object through the window handle, runs the map and falls
// back to default handling. Both note the message in progress in m_pCurrentMsg and restore the
// previous one afterwards, because handlers can cause further messages to the same window.
#define OCM__BASE (WM_USER + 0x1C00)
// The base is 0x0400 + 0x1C00 = 0x2000, so WM_COMMAND (0x0111) is reflected as 0x2111; subtracting
// the base gives the first number back.
#define OCM_COMMAND (OCM__BASE + WM_COMMAND)
#define OCM_CTLCOLORBTN (OCM__BASE + WM_CTLCOLORBTN)
#define OCM_CTLCOLOREDIT (OCM__BASE + WM_CTLCOLOREDIT)
#define OCM_CTLCOLORDLG (OCM__BASE + WM_CTLCOLORDLG)
#define OCM_CTLCOLORLISTBOX (OCM__BASE + WM_CTLCOLORLISTBOX)
#define OCM_CTLCOLORMSGBOX (OCM__BASE + WM_CTLCOLORMSGBOX)
#define OCM_CTLCOLORSCROLLBAR (OCM__BASE + WM_CTLCOLORSCROLLBAR)
#define OCM_CTLCOLORSTATIC (OCM__BASE + WM_CTLCOLORSTATIC)
#define OCM_DRAWITEM (OCM__BASE + WM_DRAWITEM)
#define OCM_MEASUREITEM (OCM__BASE + WM_MEASUREITEM)
#define OCM_HSCROLL (OCM__BASE + WM_HSCROLL)
#define OCM_VSCROLL (OCM__BASE + WM_VSCROLL)
#define OCM_NOTIFY (OCM__BASE + WM_NOTIFY)

namespace platform::atl {

// The child a parent's message is about; null when there is none.
inline HWND ReflectionTarget(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // Where the child is found depends on the message: in lParam itself, in the notification
    // header, or by control id.
    switch (uMsg) {
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        // A menu or accelerator command and a window's own scroll bar carry 0 here, so they have
        // no target and are not reflected.
        return reinterpret_cast<HWND>(lParam);
    case WM_NOTIFY:
        return lParam ? reinterpret_cast<const NMHDR*>(lParam)->hwndFrom : nullptr;
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
        // These messages carry a control id, not a handle; an id of 0 means a menu and gives no
        // child.
        return wParam ? ::GetDlgItem(hWnd, static_cast<int>(wParam)) : nullptr;
    default:
        return nullptr;
    }
}

// Called from REFLECT_NOTIFICATIONS with bHandled already TRUE. It is cleared only when no live
// child is found; otherwise the message counts as handled, whatever the child does with it.
inline LRESULT ReflectNotifications(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
{
    HWND child = ReflectionTarget(hWnd, uMsg, wParam, lParam);
    if (!child || !::IsWindow(child)) {
        bHandled = FALSE;
        return 0;
    }
    // Sent and not posted: the child's answer is the parent's result, and lParam may point to data
    // that lives only during the call.
    return ::SendMessageW(child, OCM__BASE + uMsg, wParam, lParam);
}

inline BOOL DefaultReflectionHandler(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    // WM_CTLCOLORSTATIC is the highest of the messages reflected here, so it closes the range. The
    // lower bound also keeps the unsigned subtraction below from wrapping.
    if (uMsg < OCM__BASE || uMsg > OCM__BASE + WM_CTLCOLORSTATIC)
        return FALSE;
    // The default procedure knows only the plain message, so the base is taken off: 0x2111 becomes
    // 0x0111 again.
    lResult = ::DefWindowProcW(hWnd, uMsg - OCM__BASE, wParam, lParam);
    return TRUE;
}

} // namespace platform::atl

// Handlers: LRESULT f(WORD code, WORD id, HWND control, BOOL& bHandled).
#define COMMAND_HANDLER(id, code, func)                                                                             \
    if (uMsg == WM_COMMAND && LOWORD(wParam) == static_cast<WORD>(id) && HIWORD(wParam) == static_cast<WORD>(code)) { \
        bHandled = TRUE;                                                                                            \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);                   \
        if (bHandled)                                                                                               \
            return TRUE;                                                                                            \
    }
// Takes the id with any notification code. As in the other handler entries, bHandled is TRUE
// before the call; a handler that sets it to FALSE lets the entries after it see the message. The
// cast makes an id of -1 match, since both sides are then 65535.
#define COMMAND_ID_HANDLER(id, func)                                                              \
    if (uMsg == WM_COMMAND && LOWORD(wParam) == static_cast<WORD>(id)) {                          \
        bHandled = TRUE;                                                                          \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled); \
        if (bHandled)                                                                             \
            return TRUE;                                                                          \
    }
// Takes the code from any control. Menu commands arrive with code 0 and accelerators with 1, so an
// entry for either number sees those too.
#define COMMAND_CODE_HANDLER(code, func)                                                          \
    if (uMsg == WM_COMMAND && HIWORD(wParam) == static_cast<WORD>(code)) {                        \
        bHandled = TRUE;                                                                          \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled); \
        if (bHandled)                                                                             \
            return TRUE;                                                                          \
    }
// Both ends belong to the range. The bounds are compared without a cast, so they have to be ids
// from 0 to 65535 as LOWORD gives them.
#define COMMAND_RANGE_HANDLER(idFirst, idLast, func)                                               \
    if (uMsg == WM_COMMAND && LOWORD(wParam) >= (idFirst) && LOWORD(wParam) <= (idLast)) {         \
        bHandled = TRUE;                                                                          \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled); \
        if (bHandled)                                                                             \
            return TRUE;                                                                          \
    }
// Handlers: LRESULT f(int idCtrl, LPNMHDR pnmh, BOOL& bHandled).
#define NOTIFY_HANDLER(id, cd, func)                                                                                  \
    if (uMsg == WM_NOTIFY && reinterpret_cast<LPNMHDR>(lParam)->idFrom == static_cast<UINT_PTR>(id) &&                \
        reinterpret_cast<LPNMHDR>(lParam)->code == static_cast<UINT>(cd)) {                                           \
        bHandled = TRUE;                                                                                              \
        lResult = func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled);                        \
        if (bHandled)                                                                                                 \
            return TRUE;                                                                                              \
    }
// Tests the idFrom of the header, while the handler's first argument comes from wParam. lParam is
// read without a null test, so a WM_NOTIFY must carry a header.
#define NOTIFY_ID_HANDLER(id, func)                                                            \
    if (uMsg == WM_NOTIFY && reinterpret_cast<LPNMHDR>(lParam)->idFrom == static_cast<UINT_PTR>(id)) { \
        bHandled = TRUE;                                                                       \
        lResult = func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled); \
        if (bHandled)                                                                          \
            return TRUE;                                                                       \
    }
// The common codes are negative numbers in an unsigned field: NM_CLICK, -2, is compared as
// 0xFFFFFFFE, which is why the code is cast.
#define NOTIFY_CODE_HANDLER(cd, func)                                                          \
    if (uMsg == WM_NOTIFY && reinterpret_cast<LPNMHDR>(lParam)->code == static_cast<UINT>(cd)) { \
        bHandled = TRUE;                                                                       \
        lResult = func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled); \
        if (bHandled)                                                                          \
            return TRUE;                                                                       \
    }
// For the map of the child itself. wParam and lParam are those the parent received, so the code is
// still in the high word and lParam is the child's handle.
#define REFLECTED_COMMAND_CODE_HANDLER(code, func)                                                \
    if (uMsg == OCM_COMMAND && HIWORD(wParam) == static_cast<WORD>(code)) {                       \
        bHandled = TRUE;                                                                          \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled); \
        if (bHandled)                                                                             \
            return TRUE;                                                                          \
    }
// The child's side of a reflected WM_NOTIFY; the header is the one that the child sent to its
// parent.
#define REFLECTED_NOTIFY_CODE_HANDLER(cd, func)                                                \
    if (uMsg == OCM_NOTIFY && reinterpret_cast<LPNMHDR>(lParam)->code == static_cast<UINT>(cd)) { \
        bHandled = TRUE;                                                                       \
        lResult = func(static_cast<int>(wParam), reinterpret_cast<LPNMHDR>(lParam), bHandled); \
        if (bHandled)                                                                          \
            return TRUE;                                                                       \
    }
// Belongs after the parent's own handlers for these messages: once a live child is found the map
// returns TRUE, and later entries do not see the message. Messages without a target go on to the
// next entry.
#define REFLECT_NOTIFICATIONS()                                                                   \
    {                                                                                             \
        bHandled = TRUE;                                                                          \
        lResult = platform::atl::ReflectNotifications(hWnd, uMsg, wParam, lParam, bHandled);      \
        if (bHandled)                                                                             \
            return TRUE;                                                                          \
    }
// Belongs after the child's reflected handlers, because it answers whatever reaches it in the
// reflected range.
#define DEFAULT_REFLECTION_HANDLER()                                                     \
    if (platform::atl::DefaultReflectionHandler(hWnd, uMsg, wParam, lParam, lResult))    \
        return TRUE;
// Offers the message to the map of a member object, with the same window handle. No map id is
// passed, so the member's default one applies.
#define CHAIN_MSG_MAP_MEMBER(theChainMember)                                              \
    if ((theChainMember).ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult))       \
        return TRUE;
// The call is qualified with the class name and so is not virtual: it runs that class's map, where
// a virtual call would come back to the derived map and recurse.
#define CHAIN_MSG_MAP_ALT(theChainClass, msgMapID)                                                \
    if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, msgMapID))       \
        return TRUE;

// A window whose messages go to another object's message map (the map's
// alternate part dwMsgMapID), then to the window's own procedure.
template <class TBase = CWindow>
class CContainedWindowT : public TBase {
public:
    CMessageMap* m_pObject;
    DWORD m_dwMsgMapID;
    // What handles the messages the map leaves. It is the default procedure while no window is
    // attached, so it can be called at any time.
    WNDPROC m_pfnSuperWindowProc = ::DefWindowProcW;
    LPCWSTR m_lpszClassName;
    // Points into the stack frame of WindowProc, so it is valid only while a handler runs; null
    // otherwise.
    const MSG* m_pCurrentMsg = nullptr;

    CContainedWindowT(LPCWSTR className, CMessageMap* object, DWORD msgMapID = 0)
        : m_pObject(object), m_dwMsgMapID(msgMapID), m_lpszClassName(className)
    {
    }
    // Without a class name, for objects that take over an existing window through SubclassWindow.
    CContainedWindowT(CMessageMap* object, DWORD msgMapID = 0) : CContainedWindowT(nullptr, object, msgMapID) {}
    // The window leads back to this object's address; a copy would hold the handle while the
    // messages still went to the original.
    CContainedWindowT(const CContainedWindowT&) = delete;
    CContainedWindowT& operator=(const CContainedWindowT&) = delete;

    // WindowProc reads the id for each message, so a switch made inside a handler counts from the
    // next message on.
    void SwitchMessageMap(DWORD msgMapID) { m_dwMsgMapID = msgMapID; }

    // Creates a window of the named class (the class's own procedure keeps
    // doing what the map leaves).
    HWND Create(HWND parent, const RECT& rect, LPCWSTR text = nullptr, DWORD style = 0, DWORD exStyle = 0, UINT_PTR id = 0,
                LPVOID param = nullptr)
    {
        // The rectangle's corners become a size: left 10 and right 110 give a width of 100. The
        // window is attached only after this call returns, so the map does not see the messages of
        // the creation, such as WM_CREATE.
        HWND h = ::CreateWindowExW(exStyle, m_lpszClassName, text, style, rect.left, rect.top, rect.right - rect.left,
                                   rect.bottom - rect.top, parent, reinterpret_cast<HMENU>(id), platform::ThisModuleInstance(), param);
        // Fails when the object already has a window; the new one is then destroyed, since no
        // object would own it.
        if (h && !SubclassWindow(h)) {
            ::DestroyWindow(h);
            return nullptr;
        }
        return h;
    }

    BOOL SubclassWindow(HWND hWnd)
    {
        if (this->m_hWnd || !::IsWindow(hWnd))
            return FALSE;
        // Set before the attachment, so that a handler finds the handle from the first message on.
        this->m_hWnd = hWnd;
        m_pfnSuperWindowProc = platform::AttachWindowProc(hWnd, this, &WindowProc);
        return TRUE;
    }
    HWND UnsubclassWindow()
    {
        HWND hWnd = this->m_hWnd;
        if (!hWnd)
            return nullptr;
        // Needs the saved procedure, so the fields are reset only afterwards. The window itself
        // lives on and its handle goes back to the caller.
        platform::DetachWindowProc(hWnd, m_pfnSuperWindowProc);
        m_pfnSuperWindowProc = ::DefWindowProcW;
        this->m_hWnd = nullptr;
        return hWnd;
    }
    LRESULT DefWindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        return ::CallWindowProcW(m_pfnSuperWindowProc, this->m_hWnd, uMsg, wParam, lParam);
    }
    // For a handler that wants the default handling of its own message first and then adds to the
    // result; outside a message it gives 0.
    LRESULT DefWindowProc()
    {
        return m_pCurrentMsg ? DefWindowProc(m_pCurrentMsg->message, m_pCurrentMsg->wParam, m_pCurrentMsg->lParam) : 0;
    }

    static LRESULT CALLBACK WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        auto* self = static_cast<CContainedWindowT*>(platform::GetWindowFrameworkObject(hWnd));
        if (!self)
            return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
        MSG msg{hWnd, uMsg, wParam, lParam, 0, {0, 0}};
        // A handler may send the window another message and so enter this procedure again. The
        // outer message is kept here and put back, so that the outer handler still finds its own.
        const MSG* outer = self->m_pCurrentMsg;
        self->m_pCurrentMsg = &msg;
        LRESULT lResult = 0;
        BOOL handled = self->m_pObject && self->m_pObject->ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, self->m_dwMsgMapID);
        self->m_pCurrentMsg = outer;
        // Done with the map's answer known, so the window's own procedure sees a message only if
        // the map left it or a handler passed it on.
        if (!handled)
            lResult = ::CallWindowProcW(self->m_pfnSuperWindowProc, hWnd, uMsg, wParam, lParam);
        if (uMsg == WM_NCDESTROY && !outer) {
            // The window is gone; the object stays for reuse.
            self->m_hWnd = nullptr;
            // The old procedure belonged to the window that is gone; the next SubclassWindow
            // stores a new one.
            self->m_pfnSuperWindowProc = ::DefWindowProcW;
        }
        return lResult;
    }
};
using CContainedWindow = CContainedWindowT<CWindow>;

// A dialog made from the template T::IDD of the module this is compiled
// into; its message map handles the dialog's messages.
template <class T, class TBase = CWindow>
class CDialogImplBaseT : public TBase, public CMessageMap {
public:
    virtual ~CDialogImplBaseT() = default;
    // Called by DialogProc when the window is gone and m_hWnd is already null. DialogProc touches
    // no member afterwards, so an override may delete a dialog made with Create, but not one run
    // by DoModal, which still reads its fields.
    virtual void OnFinalMessage(HWND) {}

    HWND Create(HWND parent, LPARAM initParam = 0)
    {
        if (this->m_hWnd)
            return nullptr;
        // The new window cannot know its object yet, so StartDialogProc picks it up from here at
        // the first message, which arrives before CreateDialogParamW returns.
        s_creating = this;
        HWND h = ::CreateDialogParamW(platform::ThisModuleInstance(), MAKEINTRESOURCEW(T::IDD), parent, &StartDialogProc, initParam);
        // Cleared here as well for a creation that fails before any message; otherwise a later
        // window could be tied to this object.
        s_creating = nullptr;
        return h;
    }
    // The rectangle is ignored: place and size come from the template.
    HWND Create(HWND parent, RECT&, LPARAM initParam = 0) { return Create(parent, initParam); }

    // Runs the dialog with its own loop until EndDialog.
    INT_PTR DoModal(HWND parent = nullptr, LPARAM initParam = 0)
    {
        if (!Create(parent, initParam))
            return -1;
        // A copy, because DialogProc sets m_hWnd to null when the window is destroyed, and the
        // loop and the cleanup below still need the handle.
        HWND self = this->m_hWnd;
        if (parent)
            ::EnableWindow(parent, FALSE);
        ::ShowWindow(self, SW_SHOWNORMAL);
        MSG msg;
        // Ends after EndDialog, when the window has been destroyed in another way, or when
        // GetMessageW gives 0 (WM_QUIT) or -1 (an error), hence the "> 0". What IsDialogMessageW
        // takes, such as Tab, has been processed and must not be dispatched again.
        while (!m_ended && ::IsWindow(self) && ::GetMessageW(&msg, nullptr, 0, 0) > 0)
            if (!::IsDialogMessageW(self, &msg)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
        // Enabled before the dialog is destroyed: the system would otherwise activate some other
        // window, since a disabled parent cannot become active.
        if (parent)
            ::EnableWindow(parent, TRUE);
        if (::IsWindow(self))
            ::DestroyWindow(self);
        // Reset so that the same object can be run again; a flag left set would end the next loop
        // before its first message.
        m_ended = false;
        return m_result;
    }
    BOOL EndDialog(INT_PTR result)
    {
        // The flag and the result are what DoModal's loop looks at; it notices them after the
        // current message has been dispatched.
        m_ended = true;
        m_result = result;
        return ::EndDialog(this->m_hWnd, result);
    }

    const MSG* GetCurrentMessage() const { return m_pCurrentMsg; }

protected:
    // Serves only the first message of a new dialog: it ties window and object together, makes
    // DialogProc the procedure for the rest and passes this message on, so that the map misses
    // nothing.
    static INT_PTR CALLBACK StartDialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        CDialogImplBaseT* self = s_creating;
        if (!self)
            return FALSE;
        // Cleared before any handler runs, since a handler may itself create another dialog of
        // this class.
        s_creating = nullptr;
        self->m_hWnd = hWnd;
        // Stored as a CDialogImplBaseT pointer, the type DialogProc casts back to. The class has
        // two bases, so a pointer to another of its types could have a different address.
        platform::SetWindowFrameworkObject(hWnd, self);
        ::SetWindowLongPtrW(hWnd, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(&DialogProc));
        return DialogProc(hWnd, uMsg, wParam, lParam);
    }

    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        auto* self = static_cast<CDialogImplBaseT*>(platform::GetWindowFrameworkObject(hWnd));
        if (!self)
            return FALSE;
        MSG msg{hWnd, uMsg, wParam, lParam, 0, {0, 0}};
        const MSG* outer = self->m_pCurrentMsg;
        self->m_pCurrentMsg = &msg;
        LRESULT lResult = 0;
        BOOL handled = self->ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, 0);
        self->m_pCurrentMsg = outer;
        if (uMsg == WM_NCDESTROY)
            self->m_destroyed = true;
        // The object is let go only when its outermost message ends. If a WM_COMMAND handler
        // destroys the dialog, WM_NCDESTROY arrives nested and just sets the flag; the cleanup
        // follows when WM_COMMAND returns here, so the handler keeps a valid object to its end.
        if (self->m_destroyed && !outer) {
            self->m_destroyed = false;
            self->m_hWnd = nullptr;
            self->OnFinalMessage(hWnd);
            return handled;
        }
        // FALSE asks the dialog manager for its default handling.
        if (!handled)
            return FALSE;
        // For these messages the dialog manager takes the return value itself: whether to set the
        // focus, or the brush to paint with.
        if (uMsg == WM_INITDIALOG || IsControlColorMessage(uMsg))
            return static_cast<INT_PTR>(lResult);
        // Other results travel in DWLP_MSGRESULT, with TRUE only saying that the message was
        // handled. The handler may have destroyed the window, hence the test.
        if (::IsWindow(hWnd))
            ::SetWindowLongPtrW(hWnd, DWLP_MSGRESULT, lResult);
        return TRUE;
    }

    const MSG* m_pCurrentMsg = nullptr;
    bool m_destroyed = false;
    bool m_ended = false;
    INT_PTR m_result = 0;

private:
    // One for each thread and each dialog class, so dialogs created at the same time on two
    // threads do not take each other's object.
    static inline thread_local CDialogImplBaseT* s_creating = nullptr;
};

// T derives from this class and names its template in a public IDD. Create reads T::IDD only when
// it is instantiated, by which time T is complete.
template <class T, class TBase = CWindow>
class CDialogImpl : public CDialogImplBaseT<T, TBase> {};

// Dialogs whose templates may name hosted controls: here the same as
// CDialogImpl (a control class the layer does not know is left out).
template <class T, class TBase = CWindow>
class CAxDialogImpl : public CDialogImplBaseT<T, TBase> {};
