// Inside the user-interface layer: what it keeps per window and per
// process. All of it under UiMutex(); the lock is never held while a window
// procedure runs (it may be taken before the kernel's lock, never after).
#pragma once

#include "platform/ui/winuser.h"

#include <memory>
#include <mutex>

namespace platform::ui {

std::recursive_mutex& UiMutex();

struct ScrollBar {
    SCROLLINFO info{sizeof(SCROLLINFO), 0, 0, 0, 0, 0, 0};
    bool shown = false;
    bool disableNoScroll = false;
};

struct WindowState : public WindowExtension {
    bool initialised = false;
    RECT rect{};               // window rectangle, parent client coordinates
    std::wstring text;
    HFONT font = nullptr;
    DWORD helpId = 0;
    bool hasUpdate = false;
    bool erase = false;
    RECT update{};             // client coordinates
    ScrollBar scroll[2];       // SB_HORZ, SB_VERT
    HWND owner = nullptr;      // popups
    LONG_PTR dialogResult = 0; // EndDialog
    bool dialogEnded = false;
    int defaultId = 0;         // DM_SETDEFID
    HWND lastFocus = nullptr;  // a dialog's focus control, given back on WM_SETFOCUS
};

// Under UiMutex: the state of a live window (made on first use from the
// creation data), or null.
WindowState* StateLocked(HWND hwnd);

// Under UiMutex: the non-client insets of a window (borders, scroll bars).
RECT NonClientInsetsLocked(HWND hwnd);
// Under UiMutex: the client area's top-left in screen coordinates.
POINT ClientOriginLocked(HWND hwnd);
// Under UiMutex: top-level windows, top first.
std::vector<HWND>& TopLevelWindowsLocked();

// The track and the thumb of a window's scroll bar (SB_HORZ, SB_VERT),
// placed in `window` (the window's rectangle where it is drawn or hit);
// false when the window shows no such bar. The thumb is empty when the bar
// has no page.
bool ScrollBarGeometry(HWND hwnd, int bar, const RECT& window, RECT& track, RECT& thumb);

DWORD StyleOf(HWND hwnd);
DWORD ExStyleOf(HWND hwnd);
void SetStyleBits(HWND hwnd, DWORD bits, bool on);
// Siblings of a window, top first (top-level windows for a top-level one).
std::vector<HWND> SiblingsOf(HWND hwnd);
// Children of a window, top first.
std::vector<HWND> ChildrenOf(HWND hwnd);

// Hooks into the kernel, installed once (idempotent); every entry point of
// the layer that needs them calls it.
void EnsureInstalled();

// The kernel hooks (input.cpp, paint.cpp).
void OnMessageRetrieved(MSG& msg);
BOOL TranslateKeyMessage(const MSG* msg);
bool DefaultWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
// The standard controls' classes (controls.cpp) and the dialog class.
void RegisterStandardClasses();

} // namespace platform::ui
