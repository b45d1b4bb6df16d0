#include "frame/MessageLoop.h"

#include "platform/kernel/clock.h"
#include "platform/kernel/messages.h"
#include "platform/kernel/waitable.h"

namespace frame {

namespace {

// False when WM_QUIT came (it is posted again for an outer loop).
bool DispatchQueued()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return true;
}

} // namespace

bool MessageLoop::RunUntil(const std::function<bool()>& done, DWORD timeoutMs)
{
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        if (!DispatchQueued())
            return false;
        if (done())
            return true;
        ULONGLONG now = GetTickCount64();
        if (now >= deadline)
            return false;
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(deadline - now), QS_ALLINPUT, 0);
    }
}

void MessageLoop::Pump() { DispatchQueued(); }

} // namespace frame
