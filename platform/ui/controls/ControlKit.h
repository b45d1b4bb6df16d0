// What the built-in and common controls share: their per-window state,
// the notifications they send to their parent, a paint context with the
// parent's colours, text measuring in the control's font, and the list of
// classes registered when the layer loads.
#pragma once

#include "platform/ui/commctrl.h"
#include "platform/ui/uistate.h"

#include <algorithm>
#include <string>

namespace platform::ui::controls {

// The control's own state, made on first use; only its thread touches it.
// A window that is gone gives a throw-away object.
template <class T>
T& StateOf(HWND hwnd)
{
    auto w = FindWindowObject(hwnd);
    if (!w) {
        static thread_local T none;
        none = T{};
        return none;
    }
    std::lock_guard<std::recursive_mutex> lock(UiMutex());
    return w->Extension<T>();
}

// WM_COMMAND (id, code) to the parent.
void Command(HWND hwnd, WORD code);
// WM_NOTIFY to the parent with hdr filled from the control; the answer.
LRESULT Notify(HWND hwnd, NMHDR& hdr, UINT code);
LRESULT Notify(HWND hwnd, UINT code);

std::wstring TextOf(HWND hwnd);
// Copies a text into a caller's buffer of `room` characters, cut to fit and
// ended by a null; answers the characters copied (0 without a buffer).
std::size_t CopyText(const std::wstring& text, LPWSTR buffer, std::size_t room);
// WM_GETTEXT or WM_GETTEXTLENGTH answered from a text.
LRESULT AnswerText(UINT msg, WPARAM wParam, LPARAM lParam, const std::wstring& text);
// The control's font (WM_GETFONT), or the GUI font when it has none.
HFONT FontOf(HWND hwnd);
// Width and height of a text in the control's font.
SIZE Measure(HWND hwnd, const std::wstring& text);
// Height of a line in the control's font (13 for the GUI font).
int LineHeight(HWND hwnd);

// A paint context with the control's font and its colours from its parent
// (the WM_CTLCOLOR* answer), the client rectangle and a transparent text
// background; grey text when the control is disabled.
struct ControlPaint {
    HWND hwnd;
    PAINTSTRUCT ps{};
    HDC hdc;
    RECT client{};
    HBRUSH brush;
    ControlPaint(HWND h, UINT colorMessage);
    ~ControlPaint();
    ControlPaint(const ControlPaint&) = delete;
    ControlPaint& operator=(const ControlPaint&) = delete;
};

// A small triangle pointing down (or up, right), for drop buttons and
// tree buttons.
void DrawArrow(HDC hdc, const RECT& box, int direction, COLORREF color);

// Registers a global class with this procedure.
void RegisterControlClass(LPCWSTR name, WNDPROC proc, LPCWSTR cursor = IDC_ARROW);

// Popups that belong to a control (a drop-down list, a tip): top-level
// windows owned by the control's top-level window, topmost, never active.
HWND CreateOwnedPopup(LPCWSTR className, HWND owner);
// Turns a window created with a parent into a popup owned by that parent's
// top-level window (a tip, a ghost bar): topmost, letting the mouse through.
void AdoptAsPopup(HWND hwnd);
// Shows a popup at a screen rectangle, or hides it (null).
void PlacePopup(HWND popup, const RECT* screen);

void RegisterStatic();
void RegisterButton();
void RegisterEdit();
void RegisterComboBox();
void RegisterStatusBar();
void RegisterToolbar();
void RegisterTooltip();
void RegisterTreeView();
void RegisterTabControl();
void RegisterProgress();
void RegisterIPAddress();
void RegisterGhostBar();

} // namespace platform::ui::controls
