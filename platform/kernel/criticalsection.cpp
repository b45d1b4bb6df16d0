#include "platform/kernel/criticalsection.h"

#include "platform/kernel/scheduler.h"
#include "platform/kernel/threadstate.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace platform {

// An uncontended enter or leave is one atomic operation; only a thread that
// finds the section taken goes to the scheduler's lock and blocks there, so
// a blocked Enter is a wait like any other for the virtual clock.
class CriticalSectionImpl {
public:
    std::atomic<ThreadState*> owner{nullptr};
    ULONG depth = 0;                // the owner's
    std::atomic<int> waiting{0};    // threads in the slow path of Enter
    std::vector<Waiter*> waiters;   // under the scheduler's lock

    bool TryTake(ThreadState& self)
    {
        ThreadState* none = nullptr;
        if (!owner.compare_exchange_strong(none, &self))
            return false;
        depth = 1;
        return true;
    }
};

} // namespace platform

void InitializeCriticalSection(LPCRITICAL_SECTION cs) { cs->impl = new platform::CriticalSectionImpl; }

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD)
{
    InitializeCriticalSection(cs);
    return TRUE;
}

void DeleteCriticalSection(LPCRITICAL_SECTION cs)
{
    delete cs->impl;
    cs->impl = nullptr;
}

void EnterCriticalSection(LPCRITICAL_SECTION cs)
{
    auto& self = platform::CurrentThreadState();
    auto* c = cs->impl;
    if (c->owner.load() == &self) {
        ++c->depth;
        return;
    }
    if (c->TryTake(self))
        return;
    auto& s = platform::Scheduler::Get();
    platform::SchedulerLock lock(s.Mutex());
    // Counted before the last try: a leave that comes after it sees the
    // count and wakes a waiter under the lock.
    ++c->waiting;
    c->waiters.push_back(&self.waiter);
    while (!c->TryTake(self))
        s.Block(lock, self.waiter, platform::kNoDeadline);
    c->waiters.erase(std::find(c->waiters.begin(), c->waiters.end(), &self.waiter));
    --c->waiting;
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs)
{
    auto& self = platform::CurrentThreadState();
    auto* c = cs->impl;
    if (c->owner.load() == &self) {
        ++c->depth;
        return TRUE;
    }
    return c->TryTake(self) ? TRUE : FALSE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION cs)
{
    auto& self = platform::CurrentThreadState();
    auto* c = cs->impl;
    if (c->owner.load() != &self || c->depth == 0)
        return; // not held by this thread: nothing to leave
    if (--c->depth > 0)
        return;
    c->owner.store(nullptr);
    if (c->waiting.load() == 0)
        return;
    auto& s = platform::Scheduler::Get();
    platform::SchedulerGuard lock(s.Mutex());
    if (!c->waiters.empty())
        s.Wake(*c->waiters.front());
}
