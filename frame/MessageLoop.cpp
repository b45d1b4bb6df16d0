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

// False when WM_QUIT came (it is posted again for an outer loop). With
// `each`, it stops after a message for which each() answers true.
bool DispatchQueued(const std::function<bool()>* each = nullptr)
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        if (each && (*each)())
            return true;
    }
    return true;
}

bool Run(const std::function<bool()>& done, DWORD timeoutMs, bool eachMessage)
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
        if (!DispatchQueued(eachMessage ? &done : nullptr))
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

} // namespace

bool MessageLoop::RunUntil(const std::function<bool()>& done, DWORD timeoutMs) { return Run(done, timeoutMs, false); }

bool MessageLoop::RunUntilEach(const std::function<bool()>& done, DWORD timeoutMs) { return Run(done, timeoutMs, true); }

bool MessageLoop::Idle()
{
    MSG msg;
    return !PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
}

void MessageLoop::Pump() { DispatchQueued(); }

} // namespace frame
