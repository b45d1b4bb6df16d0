#include "platform/kernel/criticalsection.h"

#include "platform/kernel/scheduler.h"
#include "platform/kernel/threadstate.h"

#include <algorithm>
#include <vector>

namespace platform {

// State under the scheduler's lock, so a blocked Enter is a wait like any
// other for the virtual clock.
class CriticalSectionImpl {
public:
    ThreadState* owner = nullptr;
    ULONG depth = 0;
    std::vector<Waiter*> waiters;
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
    auto& s = platform::Scheduler::Get();
    auto* c = cs->impl;
    platform::SchedulerLock lock(s.Mutex());
    if (c->owner && c->owner != &self) {
        c->waiters.push_back(&self.waiter);
        while (c->owner)
            s.Block(lock, self.waiter, platform::kNoDeadline);
        c->waiters.erase(std::find(c->waiters.begin(), c->waiters.end(), &self.waiter));
    }
    c->owner = &self;
    ++c->depth;
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs)
{
    auto& self = platform::CurrentThreadState();
    platform::SchedulerGuard lock(platform::Scheduler::Get().Mutex());
    auto* c = cs->impl;
    if (c->owner && c->owner != &self)
        return FALSE;
    c->owner = &self;
    ++c->depth;
    return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION cs)
{
    auto& self = platform::CurrentThreadState();
    auto& s = platform::Scheduler::Get();
    platform::SchedulerGuard lock(s.Mutex());
    auto* c = cs->impl;
    if (c->owner != &self || c->depth == 0)
        return; // not held by this thread: nothing to leave
    if (--c->depth == 0) {
        c->owner = nullptr;
        if (!c->waiters.empty())
            s.Wake(*c->waiters.front());
    }
}
