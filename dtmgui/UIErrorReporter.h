// Failures caught where a window procedure of the control would otherwise
// let them unwind into the frame's message loop: each is logged and its
// message shown in the status area's message (the host installs the
// display).
#pragma once

#include "platform/com/bstr.h"

#include <functional>

class CUIErrorReporter {
public:
    using Display = std::function<void(const _bstr_t& message)>;

    // The display of failure messages (the status area's message); an
    // empty one removes it. Returns the previous display.
    static Display SetDisplay(Display display);

    // Call inside a catch block: logs the caught exception with where it was
    // caught and shows its message.
    static void ReportCurrentException(const _bstr_t& location);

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
            CUIErrorReporter::ReportCurrentException(L## #theClass L"::ProcessWindowMessage");                             \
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
