// Failures caught where a window procedure of the control would otherwise
// let them unwind into the frame's message loop: each is logged and its
// message shown in the status area's message of the control it happened in
// (each open control enters its own display).
#pragma once

#include "platform/com/bstr.h"
#include "platform/ui/winuser.h"

#include <functional>

class CUIErrorReporter {
public:
    using Display = std::function<void(const _bstr_t& message)>;

    // Enters the display of failure messages of one control (its status
    // area's message), known by its owner, for the windows inside `window`.
    // A second call for the same owner replaces its display.
    static void AddDisplay(const void* owner, HWND window, Display display);
    // Removes the owner's display; the other controls' stay.
    static void RemoveDisplay(const void* owner);

    // Call inside a catch block: logs the caught exception with where it was
    // caught and shows its message in the display of the control whose
    // window holds `where` (without one, or outside every control, in the
    // control opened last).
    static void ReportCurrentException(const _bstr_t& location, HWND where = nullptr);

    // The message of the exception being handled (call inside a catch block).
    static _bstr_t CurrentExceptionMessage();
};

// A message map whose handlers' exceptions end at the window procedure:
// reported as above, the message counts as handled with result 0. Use in
// place of BEGIN_MSG_MAP; END_MSG_MAP closes it.
#define BEGIN_GUARDED_MSG_MAP(theClass)                                                                                     \
public:                                                                                                                     \
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult, DWORD dwMsgMapID = 0) override \
    {                                                                                                                       \
        try {                                                                                                               \
            return ProcessGuardedMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);                                  \
        } catch (...) {                                                                                                     \
            lResult = 0;                                                                                                    \
            CUIErrorReporter::ReportCurrentException(L## #theClass L"::ProcessWindowMessage", hWnd);                       \
            return TRUE;                                                                                                    \
        }                                                                                                                   \
    }                                                                                                                       \
    BOOL ProcessGuardedMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult, DWORD dwMsgMapID)      \
    {                                                                                                                       \
        BOOL bHandled = TRUE;                                                                                               \
        (void)hWnd;                                                                                                         \
        (void)wParam;                                                                                                       \
        (void)lParam;                                                                                                       \
        (void)lResult;                                                                                                      \
        (void)bHandled;                                                                                                     \
        switch (dwMsgMapID) {                                                                                               \
        case 0:
