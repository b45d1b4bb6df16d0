#include "PumpMessages.h"

#include "platform/kernel/clock.h"

namespace Threading {
namespace {

bool IsUserInput(UINT message)
{
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) || (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
}

// Dispatches what waits in the queue. A WM_QUIT is only noted: posted again
// at once it would be found again and the queue would never run dry.
void DispatchWaiting(bool& quit, int& quitCode)
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            if (!quit)
                quitCode = static_cast<int>(msg.wParam);
            quit = true;
            continue;
        }
        if (IsUserInput(msg.message))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

} // namespace

void PumpMessages()
{
    bool quit = false;
    int quitCode = 0;
    DispatchWaiting(quit, quitCode);
    if (quit)
        PostQuitMessage(quitCode);
}

DWORD WaitForObjectsPumping(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds)
{
    const DWORD start = GetTickCount();
    DWORD remaining = milliseconds;
    bool quit = false;
    int quitCode = 0;
    DWORD result;
    for (;;) {
        result = MsgWaitForMultipleObjects(count, handles, waitAll ? TRUE : FALSE, remaining, QS_ALLINPUT);
        if (result != WAIT_OBJECT_0 + count)
            break;
        DispatchWaiting(quit, quitCode);
        if (milliseconds == INFINITE)
            continue;
        DWORD elapsed = GetTickCount() - start; // unsigned: a wrap of the counter is harmless
        if (elapsed >= milliseconds) {
            result = WAIT_TIMEOUT;
            break;
        }
        remaining = milliseconds - elapsed;
    }
    if (quit)
        PostQuitMessage(quitCode);
    return result;
}

bool WaitForObjectPumping(const HANDLE* handle, DWORD milliseconds)
{
    return WaitForObjectsPumping(1, handle, false, milliseconds) == WAIT_OBJECT_0;
}

} // namespace Threading
