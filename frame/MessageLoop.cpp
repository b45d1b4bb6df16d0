#include "frame/MessageLoop.h"

#include "frame/Interrupted.h"
#include "frame/Interruption.h"

#include "platform/kernel/clock.h"
#include "platform/kernel/messages.h"
#include "platform/kernel/waitable.h"

#include <algorithm>

namespace frame {

namespace {

// A signal ends only the outermost wait: a nested one runs inside a call
// that a DTM made on the frame, which an exception must not cross.
thread_local int t_depth = 0;
// How often a wait looks out for a signal.
constexpr DWORD kSignalSliceMs = 50;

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
    struct Depth {
        Depth() { ++t_depth; }
        ~Depth() { --t_depth; }
    } depth;
    const bool interruptible = t_depth == 1 && Interruption::Armed();
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        if (interruptible)
            if (int signal = Interruption::Take())
                throw Interrupted(signal);
        if (!DispatchQueued())
            return false;
        if (done())
            return true;
        ULONGLONG now = GetTickCount64();
        if (now >= deadline)
            return false;
        DWORD wait = static_cast<DWORD>(deadline - now);
        MsgWaitForMultipleObjectsEx(0, nullptr, interruptible ? std::min(wait, kSignalSliceMs) : wait, QS_ALLINPUT, 0);
    }
}

void MessageLoop::Pump() { DispatchQueued(); }

} // namespace frame
