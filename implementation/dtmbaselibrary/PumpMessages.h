// Waiting on a thread that owns windows without letting its message queue
// stall: messages are dispatched while the wait lasts, keyboard and mouse
// input is dropped meanwhile.
#pragma once

#include "platform/kernel/messages.h"
#include "platform/kernel/waitable.h"

namespace Threading {

// Removes and dispatches every message waiting in the calling thread's
// queue, dropping keyboard and mouse input. A WM_QUIT met on the way is
// posted again at the end, so the thread's own message loop still ends.
void PumpMessages();

// Like WaitForMultipleObjects (same results), dispatching the calling
// thread's messages meanwhile within the overall time-out. A WM_QUIT met is
// posted again when the wait ends.
DWORD WaitForObjectsPumping(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds);

// True only when the wait ends with WAIT_OBJECT_0.
bool WaitForObjectPumping(const HANDLE* handle, DWORD milliseconds);

} // namespace Threading
