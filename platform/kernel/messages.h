// Per-thread message queues: posting, sending, retrieving and dispatching
// messages, thread message hooks and window timers.
//
// Every thread the layer knows has a queue. Retrieval (GetMessageW,
// PeekMessageW) first runs the window procedures of messages that other
// threads sent to this thread's windows, then returns posted messages in
// order, then a WM_QUIT asked for with PostQuitMessage, then WM_TIMER of due
// window timers. WM_QUIT passes every filter. A WH_GETMESSAGE hook of the
// thread sees each message before the caller gets it and may change it.
#pragma once

#include "platform/base/export.h"

#include "platform/base/handles.h"

struct POINT {
    LONG x;
    LONG y;
};
using LPPOINT = POINT*;

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
using LPMSG = MSG*;
using PMSG = MSG*;

using HHOOK = struct HHOOK__*;
using WNDPROC = LRESULT(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void(CALLBACK*)(HWND, UINT, UINT_PTR, DWORD);
using HOOKPROC = LRESULT(CALLBACK*)(int code, WPARAM wParam, LPARAM lParam);

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_KEYLAST 0x0109
#define WM_TIMER 0x0113
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSEMOVE 0x0200
#define WM_MOUSELAST 0x020D
#define WM_USER 0x0400
#define WM_APP 0x8000

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

// Wake masks: what kind of queued input ends a message-aware wait.
#define QS_KEY 0x0001
#define QS_MOUSEMOVE 0x0002
#define QS_MOUSEBUTTON 0x0004
#define QS_POSTMESSAGE 0x0008
#define QS_TIMER 0x0010
#define QS_PAINT 0x0020
#define QS_SENDMESSAGE 0x0040
#define QS_HOTKEY 0x0080
#define QS_ALLPOSTMESSAGE 0x0100
#define QS_RAWINPUT 0x0400
#define QS_MOUSE (QS_MOUSEMOVE | QS_MOUSEBUTTON)
#define QS_INPUT (QS_MOUSE | QS_KEY | QS_RAWINPUT)
#define QS_ALLEVENTS (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY)
#define QS_ALLINPUT (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY | QS_SENDMESSAGE)

#define WH_GETMESSAGE 3
#define HC_ACTION 0

#ifndef ERROR_INVALID_HOOK_HANDLE
#define ERROR_INVALID_HOOK_HANDLE 1404L
#endif
#ifndef ERROR_INVALID_HOOK_FILTER
#define ERROR_INVALID_HOOK_FILTER 1426L
#endif
#ifndef ERROR_INVALID_THREAD_ID
#define ERROR_INVALID_THREAD_ID 1444L
#endif
#ifndef ERROR_MESSAGE_SYNC_ONLY
#define ERROR_MESSAGE_SYNC_ONLY 1159L
#endif

// HWND NULL posts to the calling thread. Fails (ERROR_INVALID_WINDOW_HANDLE)
// for a window that does not exist (any more).
ZEL_PLATFORM_API BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// Fails (ERROR_INVALID_THREAD_ID) for a thread the layer does not know or
// that has ended.
ZEL_PLATFORM_API BOOL PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam);
// A window of the calling thread: its procedure is called at once. A window
// of another thread: that thread runs the procedure when it next retrieves
// messages or waits with a message-aware wait, and the caller waits for the
// result, running messages sent to itself meanwhile. 0 when the window is
// gone or its thread ends first.
ZEL_PLATFORM_API LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
ZEL_PLATFORM_API void PostQuitMessage(int nExitCode);

// Blocks until a message is there. 0 for WM_QUIT, -1 for a bad window
// filter, otherwise non-zero. hWnd (HWND)-1 takes thread messages only.
ZEL_PLATFORM_API BOOL GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
ZEL_PLATFORM_API BOOL PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
// Keystrokes become WM_CHAR through the user-interface layer (a fixed US
// layout); without it nothing is translated.
ZEL_PLATFORM_API BOOL TranslateMessage(const MSG* lpMsg);
ZEL_PLATFORM_API LRESULT DispatchMessageW(const MSG* lpMsg);

// Window timers: WM_TIMER for the window (or the thread, hWnd NULL) every
// uElapse milliseconds of the clock; at least 10 ms.
ZEL_PLATFORM_API UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);
ZEL_PLATFORM_API BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent);

// Thread hooks: only WH_GETMESSAGE, only for a thread (dwThreadId not 0).
// The newest hook runs first; CallNextHookEx passes on down the chain.
ZEL_PLATFORM_API HHOOK SetWindowsHookExW(int idHook, HOOKPROC lpfn, HINSTANCE hmod, DWORD dwThreadId);
ZEL_PLATFORM_API BOOL UnhookWindowsHookEx(HHOOK hhk);
ZEL_PLATFORM_API LRESULT CallNextHookEx(HHOOK hhk, int nCode, WPARAM wParam, LPARAM lParam);
