// Input: the one entry point for mouse and keyboard, key state, focus,
// activation, capture, cursors and the US keyboard layout of
// TranslateMessage.
#include "platform/ui/dialogloop.h"
#include "platform/ui/uistate.h"

#include "platform/kernel/thread.h"

#include <array>
#include <map>

namespace platform::ui {

namespace {

// Turns injected mouse and keyboard events into posted messages, and answers the Win32 calls on
// keys, focus, activation, capture and cursor from one state shared by all threads. Key state is
// kept twice: MouseInput and KeyInput change the asynchronous view at once, while
// OnMessageRetrieved changes the synchronous view when the message leaves the queue.
// TranslateKeyMessage reads that second view, so a message must have passed OnMessageRetrieved
// before it is translated. UiMutex guards the state and is released before focus, activation or
// capture messages are sent, so window procedures run without it.
struct InputState {
    // The three handles may outlive their windows, so they are read through Alive and a destroyed
    // window counts as none.
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
    std::array<bool, 256> asyncDown{};
    // Set by a press and kept through the release, until GetAsyncKeyState reads it.
    std::array<bool, 256> pressedSince{};
    std::array<bool, 256> down{};    // as of the messages retrieved
    // Flips at each change from up to down, for ordinary keys as well as lock keys; Caps Lock is
    // read from here.
    std::array<bool, 256> toggled{};
    POINT cursorPos{0, 0};
    POINT messagePos{0, 0}; // where the cursor was for the message last retrieved
    HCURSOR cursor = nullptr;
};

InputState& State()
{
    // Never deleted, so calls made while static objects are being destroyed still find it.
    static auto* s = new InputState;
    return *s;
}

HWND Alive(HWND h) { return h && IsWindow(h) ? h : nullptr; }

// Where keys and text go: the focus window, else the active window.
HWND KeyboardTarget()
{
    HWND target = GetFocus();
    return target ? target : GetActiveWindow();
}

// Keyboard input is queued without a window and addressed when it is
// retrieved, as input is: a click queued before it may move the focus.
bool PostKeyboardInput(HWND target, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The target only selects the thread here. The message carries no window until
    // OnMessageRetrieved fills one in.
    return PostThreadMessageW(GetWindowThreadProcessId(target, nullptr), message, wParam, lParam) != FALSE;
}

// The caller holds UiMutex. A repeated key-down of a held key finds down already set and leaves
// the toggle alone.
void SetSyncKey(BYTE vk, bool isDown)
{
    auto& s = State();
    if (isDown && !s.down[vk])
        s.toggled[vk] = !s.toggled[vk];
    s.down[vk] = isDown;
}

// The generic modifier keys follow their left and right keys.
BYTE Generic(BYTE vk)
{
    switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT:
        return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
        return VK_CONTROL;
    default:
        return vk;
    }
}

// Reads the asynchronous view, so a message carries the buttons and modifiers held when the input
// was injected, not when it is handled.
WPARAM MouseKeyFlags()
{
    std::lock_guard<std::recursive_mutex> lock(UiMutex());
    auto& s = State();
    WPARAM flags = 0;
    if (s.asyncDown[VK_LBUTTON])
        flags |= MK_LBUTTON;
    if (s.asyncDown[VK_RBUTTON])
        flags |= MK_RBUTTON;
    if (s.asyncDown[VK_MBUTTON])
        flags |= MK_MBUTTON;
    if (s.asyncDown[VK_SHIFT])
        flags |= MK_SHIFT;
    if (s.asyncDown[VK_CONTROL])
        flags |= MK_CONTROL;
    return flags;
}

// The character a key makes on a US keyboard, 0 for none.
wchar_t CharacterOf(BYTE vk, bool shift, bool control, bool caps)
{
    if (vk >= 'A' && vk <= 'Z') {
        // Control turns a letter into its control code: 'C' is 67 - 65 + 1 = 3, whatever Shift and
        // Caps Lock say.
        if (control)
            return static_cast<wchar_t>(vk - 'A' + 1);
        // Shift and Caps Lock cancel each other: with both on, 'A' gives 'a'.
        return static_cast<wchar_t>((shift != caps) ? vk : vk - 'A' + 'a');
    }
    // With Control down, only Enter, Backspace and Escape still make a character; digits and
    // punctuation make none.
    if (control)
        return vk == VK_RETURN ? L'\n' : vk == VK_BACK ? 0x7F : vk == VK_ESCAPE ? 0x1B : 0;
    // The string is indexed by the digit, so Shift with '2' takes index 2, '@'.
    if (vk >= '0' && vk <= '9')
        return shift ? L")!@#$%^&*("[vk - '0'] : static_cast<wchar_t>(vk);
    // The digits of the numeric keypad, which ignore Shift: 0x65 gives '5'.
    if (vk >= 0x60 && vk <= 0x69)
        return static_cast<wchar_t>(L'0' + (vk - 0x60));
    // Each pair holds the plain character, then the shifted one. A key that is not listed, such as
    // an arrow, yields 0 and so no character message.
    static const std::map<BYTE, std::pair<wchar_t, wchar_t>> keys = {
        {VK_SPACE, {L' ', L' '}},      {VK_RETURN, {L'\r', L'\r'}},   {VK_BACK, {8, 8}},         {VK_TAB, {9, 9}},
        {VK_ESCAPE, {0x1B, 0x1B}},     {VK_OEM_1, {L';', L':'}},      {VK_OEM_PLUS, {L'=', L'+'}}, {VK_OEM_COMMA, {L',', L'<'}},
        {VK_OEM_MINUS, {L'-', L'_'}},  {VK_OEM_PERIOD, {L'.', L'>'}}, {VK_OEM_2, {L'/', L'?'}},  {VK_OEM_3, {L'`', L'~'}},
        {VK_OEM_4, {L'[', L'{'}},      {VK_OEM_5, {L'\\', L'|'}},     {VK_OEM_6, {L']', L'}'}},  {VK_OEM_7, {L'\'', L'"'}},
        {0x6A, {L'*', L'*'}},          {0x6B, {L'+', L'+'}},          {0x6D, {L'-', L'-'}},      {0x6E, {L'.', L'.'}},
        {0x6F, {L'/', L'/'}}};
    auto it = keys.find(vk);
    return it == keys.end() ? 0 : (shift ? it->second.second : it->second.first);
}

} // namespace

void OnMessageRetrieved(MSG& msg)
{
    // The range includes WM_CHAR, so text from TextInput gets its window here as well. The focus
    // is the one at retrieval, after earlier messages have been handled.
    if (!msg.hwnd && msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) {
        // Not for a window of another thread: none here takes it then.
        HWND target = KeyboardTarget();
        msg.hwnd = target && GetWindowThreadProcessId(target, nullptr) == GetCurrentThreadId() ? target : nullptr;
    }
    std::lock_guard<std::recursive_mutex> lock(UiMutex());
    // These messages carry client coordinates and are converted back. The wheel message lies
    // outside the range because its lParam is already in screen coordinates.
    if (msg.message >= WM_MOUSEMOVE && msg.message <= WM_MBUTTONDBLCLK && msg.hwnd) {
        POINT p{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
        ClientToScreen(msg.hwnd, &p);
        State().messagePos = p;
    } else if (msg.message == WM_MOUSEWHEEL)
        State().messagePos = {GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
    else
        State().messagePos = State().cursorPos;
    switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
        // Larger values would index past the 256-entry key arrays.
        if (msg.wParam < 256) {
            bool isDown = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
            SetSyncKey(static_cast<BYTE>(msg.wParam), isDown);
            // For a key without a left and right form this repeats the call above with the same
            // key. It then finds the state already set, so the toggle does not flip twice.
            SetSyncKey(Generic(static_cast<BYTE>(msg.wParam)), isDown);
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        // Each button message reports all three buttons, so all are set from its flags: a right
        // press while the left is held leaves both down.
        SetSyncKey(VK_LBUTTON, (msg.wParam & MK_LBUTTON) != 0);
        SetSyncKey(VK_RBUTTON, (msg.wParam & MK_RBUTTON) != 0);
        SetSyncKey(VK_MBUTTON, (msg.wParam & MK_MBUTTON) != 0);
        break;
    default:
        break;
    }
}

// Returns TRUE for each key-down, whether or not it makes a character; other messages return
// FALSE.
BOOL TranslateKeyMessage(const MSG* msg)
{
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)
        return FALSE;
    wchar_t c;
    {
        std::lock_guard<std::recursive_mutex> lock(UiMutex());
        auto& s = State();
        // The modifiers are those as of this message, so a Shift released in input still waiting
        // in the queue does not change the character.
        c = msg->wParam < 256 ? CharacterOf(static_cast<BYTE>(msg->wParam), s.down[VK_SHIFT], s.down[VK_CONTROL], s.toggled[VK_CAPITAL]) : 0;
    }
    // The character has to be handled before keys queued behind this one, hence the front of the
    // queue.
    if (c && msg->hwnd)
        PostMessageAtFront(msg->hwnd, msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR, static_cast<WPARAM>(c), msg->lParam);
    return TRUE;
}

// Records the cursor and buttons first, then chooses a window, so the state changes even when
// false is returned. True means that the message was posted or that a scroll bar took the input.
bool MouseInput(UINT message, POINT screen, int wheelDelta)
{
    EnsureInstalled();
    {
        std::lock_guard<std::recursive_mutex> lock(UiMutex());
        auto& s = State();
        s.cursorPos = screen;
        // A release does not clear pressedSince, so a click that begins and ends between two polls
        // is still reported.
        auto press = [&](BYTE vk, bool isDown) {
            s.asyncDown[vk] = isDown;
            if (isDown)
                s.pressedSince[vk] = true;
        };
        switch (message) {
        case WM_LBUTTONDOWN: press(VK_LBUTTON, true); break;
        case WM_LBUTTONUP: press(VK_LBUTTON, false); break;
        case WM_RBUTTONDOWN: press(VK_RBUTTON, true); break;
        case WM_RBUTTONUP: press(VK_RBUTTON, false); break;
        case WM_MBUTTONDOWN: press(VK_MBUTTON, true); break;
        case WM_MBUTTONUP: press(VK_MBUTTON, false); break;
        default: break;
        }
    }
    // Taken after the button change: WM_LBUTTONDOWN includes MK_LBUTTON and WM_LBUTTONUP does not.
    WPARAM keys = MouseKeyFlags();
    if (message == WM_MOUSEWHEEL) {
        // The wheel follows the focus and falls back to the window under the cursor; capture and
        // the enabled state play no part. Its position stays in screen coordinates.
        HWND target = GetFocus();
        if (!target)
            target = WindowFromPoint(screen);
        return target && PostMessageW(target, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(keys), wheelDelta), MAKELPARAM(screen.x, screen.y));
    }
    HWND target = GetCapture();
    if (!target)
        target = WindowFromPoint(screen);
    // A disabled window gets no mouse input unless some window holds the capture.
    if (!target || (!GetCapture() && !IsWindowEnabled(target)))
        return false;
    // A press on a scroll bar's track pages the window (the thumb stays
    // where it is); the mouse over a bar is the bar's, not the client's.
    if (!GetCapture()) {
        RECT window{};
        GetWindowRect(target, &window);
        for (int bar = SB_HORZ; bar <= SB_VERT; ++bar) {
            RECT track{}, thumb{};
            if (!ScrollBarGeometry(target, bar, window, track, thumb) || !PtInRect(&track, screen))
                continue;
            // An empty thumb leaves nothing to page, but the press is still consumed below.
            if (message == WM_LBUTTONDOWN && !IsRectEmpty(&thumb)) {
                // The thumb's far edge is exclusive. With a vertical thumb from 40 to 60, y = 39
                // pages up, 40 to 59 does nothing and 60 pages down.
                bool before = bar == SB_VERT ? screen.y < thumb.top : screen.x < thumb.left;
                bool after = bar == SB_VERT ? screen.y >= thumb.bottom : screen.x >= thumb.right;
                UINT scroll = bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
                if (before || after) {
                    // SB_PAGEUP and SB_PAGEDOWN have the same values as SB_PAGELEFT and
                    // SB_PAGERIGHT, so one pair serves both bars.
                    PostMessageW(target, scroll, MAKEWPARAM(before ? SB_PAGEUP : SB_PAGEDOWN, 0), 0);
                    // The scroll ends at once, because a release over the bar is consumed too and
                    // could not end it.
                    PostMessageW(target, scroll, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
                }
            }
            // Moves, releases and other buttons over the bar also stop here and reach no window
            // procedure.
            return true;
        }
    }
    POINT client = screen;
    ScreenToClient(target, &client);
    // The window under the mouse chooses the cursor first (not while a
    // window holds the capture, which sets its own).
    if (!GetCapture())
        PostMessageW(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(HTCLIENT, message));
    return PostMessageW(target, message, keys, MAKELPARAM(client.x, client.y)) != FALSE;
}

// Updates the asynchronous state, then queues the key for the focus or active window's thread.
// Returns false when there is no such window or posting fails.
bool KeyInput(BYTE vk, bool isDown)
{
    EnsureInstalled();
    bool wasDown;
    bool alt;
    {
        std::lock_guard<std::recursive_mutex> lock(UiMutex());
        auto& s = State();
        // Read before it is overwritten; it becomes the previous-state bit of lParam.
        wasDown = s.asyncDown[vk];
        s.asyncDown[vk] = isDown;
        s.asyncDown[Generic(vk)] = isDown;
        if (isDown)
            s.pressedSince[vk] = s.pressedSince[Generic(vk)] = true;
        // Computed after the update, so it is already false when Alt itself is released; the
        // message choice below therefore tests VK_MENU separately. Control with Alt makes ordinary
        // key messages.
        alt = s.asyncDown[VK_MENU] && !s.asyncDown[VK_CONTROL];
    }
    HWND target = KeyboardTarget();
    if (!target) {
        // Nobody to tell: the state changes at once.
        std::lock_guard<std::recursive_mutex> lock(UiMutex());
        SetSyncKey(vk, isDown);
        SetSyncKey(Generic(vk), isDown);
        return false;
    }
    UINT message = isDown ? (alt || vk == VK_MENU ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt || vk == VK_MENU ? WM_SYSKEYUP : WM_KEYUP);
    // Repeat count 1, the key code where the scan code belongs, bit 30 for a key already down and
    // bit 31 for a release. For 'A' (0x41) the low 32 bits are 0x00410001 at first press,
    // 0x40410001 on repeat and 0xC0410001 on release.
    LPARAM lParam = 1 | (static_cast<LPARAM>(vk) << 16) | (wasDown ? (1L << 30) : 0) | (isDown ? 0 : (3L << 30));
    return PostKeyboardInput(target, message, vk, lParam);
}

// Needs a focus window, without KeyInput's fallback to the active one, and leaves the key state
// alone. If a post fails, the characters before it stay queued.
bool TextInput(const std::wstring& text)
{
    EnsureInstalled();
    HWND target = GetFocus();
    if (!target)
        return false;
    for (wchar_t c : text)
        if (!PostKeyboardInput(target, WM_CHAR, static_cast<WPARAM>(c), 1))
            return false;
    return true;
}

bool KeyPress(BYTE vk, bool shift, bool control)
{
    // Each call stands before "&& ok" so that it runs even after a failure; otherwise a modifier
    // could stay down. The modifiers are released in reverse order.
    bool ok = true;
    if (shift)
        ok = KeyInput(VK_SHIFT, true) && ok;
    if (control)
        ok = KeyInput(VK_CONTROL, true) && ok;
    ok = KeyInput(vk, true) && ok;
    ok = KeyInput(vk, false) && ok;
    if (control)
        ok = KeyInput(VK_CONTROL, false) && ok;
    if (shift)
        ok = KeyInput(VK_SHIFT, false) && ok;
    return ok;
}

// Sends no messages: windows are not told that they lost focus, activation or capture.
void ResetInputState()
{
    std::lock_guard<std::recursive_mutex> lock(UiMutex());
    State() = InputState{};
}

int PumpMessages() { return PumpDialogMessages(nullptr); }

// Runs until the queue is empty and returns the number of messages handled, not counting WM_QUIT.
int PumpDialogMessages(HWND dialog)
{
    int n = 0;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // Posted again so that an outer loop sees it too; the break keeps this loop from
            // fetching it once more.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        // IsDialogMessageW takes only the dialog's messages (none without
        // a dialog) and dispatches those it does not handle itself.
        if (!IsDialogMessageW(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        ++n;
    }
    return n;
}

} // namespace platform::ui

using namespace platform::ui;

HWND SetFocus(HWND hWnd)
{
    EnsureInstalled();
    if (hWnd && !IsWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    HWND old;
    {
        std::lock_guard<std::recursive_mutex> lock(UiMutex());
        old = Alive(State().focus);
        // Setting the focus where it already is sends nothing.
        if (old == hWnd)
            return old;
    }
    if (hWnd) {
        // The top-level window is activated first, so WM_ACTIVATE handlers run while the old focus
        // is still in place.
        HWND root = GetAncestor(hWnd, GA_ROOT);
        if (root != GetActiveWindow())
            SetActiveWindow(root);
    }
    {
        std::lock_guard<std::recursive_mutex> lock(UiMutex());
        State().focus = hWnd;
    }
    // The old window learns of it once focus has moved.
    if (old)
        SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
    // The WM_KILLFOCUS handler may have moved the focus on; the window is told only if it still
    // has it.
    if (hWnd && GetFocus() == hWnd)
        SendMessageW(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND GetFocus()
{
    std::lock_guard<std::recursive_mutex> lock(UiMutex());
    return Alive(State().focus);
}

// A child stands for its top-level window. The new window is stored before either WM_ACTIVATE goes
// out, so both handlers already see it as active. The focus is not changed.
HWND SetActiveWindow(HWND hWnd)
{
    EnsureInstalled();
    if (hWnd)
        hWnd = GetAncestor(hWnd, GA_ROOT);
    HWND old;
    {
        std::lock_guard<std::recursive_mutex> lock(UiMutex());
        old = Alive(State().active);
        if (old == hWnd)
            return old;
        State().active = hWnd;
    }
    if (old)
        SendMessageW(old, WM_ACTIVATE, 0, reinterpret_cast<LPARAM>(hWnd));
    if (hWnd)
        SendMessageW(hWnd, WM_ACTIVATE, 1, reinterpret_cast<LPARAM>(old));
    return old;
}

HWND GetActiveWindow()
{
    std::lock_guard<std::recursive_mutex> lock(UiMutex());
    return Alive(State().active);
}

BOOL SetForegroundWindow(HWND hWnd) { return SetActiveWindow(hWnd), IsWindow(hWnd); }
HWND GetForegroundWindow() { return GetActiveWindow(); }

HWND SetCapture(HWND hWnd)
{
    HWND old;
    {
        std::lock_guard<std::recursive_mutex> lock(UiMutex());
        old = Alive(State().capture);
        // A handle that is no window clears the capture.
        State().capture = Alive(hWnd);
    }
    if (old && old != hWnd)
        SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hWnd));
    return old;
}

// The capture is cleared before the message, so the handler already finds none. Succeeds even if
// nothing was captured.
BOOL ReleaseCapture()
{
    HWND old;
    {
        std::lock_guard<std::recursive_mutex> lock(UiMutex());
        old = Alive(State().capture);
        State().capture = nullptr;
    }
    if (old)
        SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture()
{
    std::lock_guard<std::recursive_mutex> lock(UiMutex());
    return Alive(State().capture);
}

SHORT GetKeyState(int vk)
{
    if (vk < 0 || vk > 255)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(UiMutex());
    auto& s = State();
    // The held bit is the sign bit of a SHORT, so a held key also tests as negative.
    return static_cast<SHORT>((s.down[vk] ? 0x8000 : 0) | (s.toggled[vk] ? 1 : 0));
}

SHORT GetAsyncKeyState(int vk)
{
    if (vk < 0 || vk > 255)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(UiMutex());
    auto& s = State();
    SHORT result = static_cast<SHORT>((s.asyncDown[vk] ? 0x8000 : 0) | (s.pressedSince[vk] ? 1 : 0));
    // Reading uses up the low bit: after a quick press and release the first call returns 1 and
    // the next 0.
    s.pressedSince[vk] = false;
    return result;
}

BOOL GetCursorPos(LPPOINT p)
{
    if (!p)
        return FALSE;
    std::lock_guard<std::recursive_mutex> lock(UiMutex());
    *p = State().cursorPos;
    return TRUE;
}

DWORD GetMessagePos()
{
    std::lock_guard<std::recursive_mutex> lock(UiMutex());
    POINT p = State().messagePos;
    // Each coordinate is cut to 16 bits, x in the low word. On a screen left of the primary one, x
    // = -5 is stored as 0xFFFB, which GET_X_LPARAM turns back into -5.
    return static_cast<DWORD>(MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
}

HCURSOR LoadCursorW(HINSTANCE, LPCWSTR name)
{
    // The system cursors are known by their numbers; each is its own handle.
    auto id = reinterpret_cast<ULONG_PTR>(name);
    if (id < 32512 || id > 32650)
        return nullptr;
    // The handle is a number, not a pointer, and must not be dereferenced: IDC_ARROW, 32512 or
    // 0x7F00, gives 0x7F007F00.
    return reinterpret_cast<HCURSOR>(0x7F000000u + id);
}

HCURSOR SetCursor(HCURSOR hCursor)
{
    std::lock_guard<std::recursive_mutex> lock(UiMutex());
    // After the swap the parameter holds the previous cursor, which is returned.
    std::swap(State().cursor, hCursor);
    return hCursor;
}

HCURSOR GetCursor()
{
    std::lock_guard<std::recursive_mutex> lock(UiMutex());
    return State().cursor;
}
