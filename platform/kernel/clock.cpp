/*
 * Puts the tick counts and Sleep on the scheduler's time, so that installing another clock changes
 * them together. Every function here goes through the one Scheduler; only Sleep takes its lock,
 * because it blocks there.
 */
#include "platform/kernel/clock.h"

#include "platform/kernel/scheduler.h"
#include "platform/kernel/threadstate.h"

#include <thread>

namespace platform {

void SetClock(std::shared_ptr<Clock> clock)
{
    CurrentThreadState(); // the installer counts as running: it drives what follows
    Scheduler::Get().Install(std::move(clock));
}

const Clock& CurrentClock() { return Scheduler::Get().CurrentClock(); }

void AdvanceClock(SteppedClock& clock, ULONGLONG ms) { Scheduler::Get().Advance(clock, ms); }

} // namespace platform

DWORD GetTickCount() { return static_cast<DWORD>(platform::Scheduler::Get().Now()); }

ULONGLONG GetTickCount64() { return platform::Scheduler::Get().Now(); }

void Sleep(DWORD dwMilliseconds)
{
    if (dwMilliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    auto& self = platform::CurrentThreadState();
    auto& s = platform::Scheduler::Get();
    platform::SchedulerLock lock(s.Mutex());
    ULONGLONG deadline = s.DeadlineAfter(dwMilliseconds);
    // The time is read again after each Block, so a return before the deadline only blocks again.
    while (s.Now() < deadline)
        s.Block(lock, self.waiter, deadline);
}
