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
thread_local std::uint64_t t_dispatched = 0;
// How often a wait looks out for a signal.
constexpr DWORD kSignalSliceMs = 50;

// False when WM_QUIT came (it is posted again for an outer loop). With
// `each`, it stops after a message for which each() answers true.
// `dispatched` counts the messages.
bool DispatchQueued(const std::function<bool()>* each = nullptr, int* dispatched = nullptr)
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        ++t_dispatched;
        if (dispatched)
            ++*dispatched;
        if (each && (*each)())
            return true;
    }
    return true;
}

// done() holds once no message came for quietMs (0: at once); it is asked
// at least every lookMs.
bool Run(const std::function<bool()>& done, DWORD timeoutMs, bool eachMessage, DWORD quietMs = 0, DWORD lookMs = INFINITE)
{
    struct Depth {
        Depth() { ++t_depth; }
        ~Depth() { --t_depth; }
    } depth;
    const bool interruptible = t_depth == 1 && Interruption::Armed();
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    ULONGLONG lastMessage = GetTickCount64();
    for (;;) {
        if (interruptible)
            if (int signal = Interruption::Take())
                throw Interrupted(signal);
        int dispatched = 0;
        if (!DispatchQueued(eachMessage ? &done : nullptr, &dispatched))
            return false;
        ULONGLONG now = GetTickCount64();
        if (dispatched)
            lastMessage = now;
        const bool quiet = now - lastMessage >= quietMs;
        if (quiet && done())
            return true;
        if (now >= deadline)
            return false;
        DWORD wait = static_cast<DWORD>(deadline - now);
        if (!quiet)
            wait = std::min(wait, static_cast<DWORD>(lastMessage + quietMs - now));
        wait = std::min(wait, lookMs);
        MsgWaitForMultipleObjectsEx(0, nullptr, interruptible ? std::min(wait, kSignalSliceMs) : wait, QS_ALLINPUT, 0);
    }
}

} // namespace

bool MessageLoop::RunUntil(const std::function<bool()>& done, DWORD timeoutMs) { return Run(done, timeoutMs, false); }

bool MessageLoop::RunUntilEach(const std::function<bool()>& done, DWORD timeoutMs) { return Run(done, timeoutMs, true); }

bool MessageLoop::RunUntilQuiet(const std::function<bool()>& done, DWORD quietMs, DWORD timeoutMs)
{
    return Run(done, timeoutMs, false, quietMs);
}

bool MessageLoop::RunUntilLooking(const std::function<bool()>& done, DWORD lookMs, DWORD timeoutMs)
{
    return Run(done, timeoutMs, false, 0, lookMs);
}

bool MessageLoop::Idle()
{
    MSG msg;
    return !PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
}

std::uint64_t MessageLoop::Dispatched() { return t_dispatched; }

void MessageLoop::Pump() { DispatchQueued(); }

} // namespace frame
