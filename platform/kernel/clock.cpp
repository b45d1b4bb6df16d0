#include "platform/kernel/clock.h"

#include "platform/kernel/scheduler.h"
#include "platform/kernel/threadstate.h"

#include <thread>

namespace platform {

VirtualClock::VirtualClock() : m_now(RealClock().Now()) {}

VirtualClock::VirtualClock(ULONGLONG start) : m_now(start) {}

void VirtualClock::Advance(ULONGLONG ms) { Scheduler::Get().Advance(*this, ms); }

void SetClock(std::shared_ptr<Clock> clock)
{
    CurrentThreadState(); // the installer counts as running: it drives what follows
    Scheduler::Get().Install(std::move(clock));
}

const Clock& CurrentClock() { return Scheduler::Get().CurrentClock(); }

ScopedVirtualClock::ScopedVirtualClock() : m_clock(std::make_shared<VirtualClock>()) { SetClock(m_clock); }

ScopedVirtualClock::ScopedVirtualClock(ULONGLONG start) : m_clock(std::make_shared<VirtualClock>(start)) { SetClock(m_clock); }

ScopedVirtualClock::~ScopedVirtualClock() { SetClock(nullptr); }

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
    while (s.Now() < deadline)
        s.Block(lock, self.waiter, deadline);
}
