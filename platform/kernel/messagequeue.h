// Inside the kernel layer: the message queue helpers the waits, the windows
// and the apartments share.
#pragma once

#include "platform/kernel/threadstate.h"

namespace platform {

// The wake-mask kind (QS_...) of a posted message.
DWORD InputKind(UINT message);
// Under the lock: whether input of `mask` is queued (due timers included).
bool HasInputLocked(const ThreadState& thread, DWORD mask, ULONGLONG now);
// Under the lock: when the thread's next window timer is due (kNoDeadline).
ULONGLONG NextTimerDueLocked(const ThreadState& thread);
// Under the lock: queues a posted message and wakes the thread when its
// current wait is for such input.
void PostLocked(ThreadState& thread, const MSG& msg);
// Runs the window procedures of the messages other threads sent to the
// calling thread; true when one ran.
bool RunSentMessages(ThreadState& self);
// Removes and dispatches every queued message of the calling thread. A
// WM_QUIT is not dispatched: it sets quit and quitCode for the caller, who
// posts it again once its own wait is over.
void DispatchQueuedMessages(bool& quit, int& quitCode);
// Under the lock: drops the timers of a window.
void RemoveWindowTimersLocked(ThreadState& thread, HWND hwnd);

} // namespace platform

#include "platform/kernel/window.h"

namespace platform {

// Under the lock: the live window, or null.
std::shared_ptr<Window> FindWindowLocked(HWND hwnd);
// The window's current procedure with the message; 0 for a window that is
// gone. Called on the window's own thread, without the lock.
LRESULT CallWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace platform
