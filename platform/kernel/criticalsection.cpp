#include "platform/kernel/criticalsection.h"

#include "platform/kernel/scheduler.h"
#include "platform/kernel/threadstate.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

namespace platform {

// The owner and a contended mark in one atomic word. An uncontended enter
// or leave is one compare-exchange; a thread that finds the section taken
// marks it contended and blocks under the scheduler's lock, so a blocked
// Enter is a wait like any other for the virtual clock. A leave that finds
// the mark wakes a waiter under that lock and only then lets go. Either way
// letting go is the leave's last touch of the section: from then on
// another thread may enter, leave and delete it.
class CriticalSectionImpl {
public:
    static constexpr std::uintptr_t kContended = 1;
    static_assert(alignof(ThreadState) > kContended, "the mark takes a bit no thread state's address uses");

    static std::uintptr_t Word(ThreadState& thread) { return reinterpret_cast<std::uintptr_t>(&thread); }

    std::atomic<std::uintptr_t> state{0};
    ULONG depth = 0;              // the owner's
    std::vector<Waiter*> waiters; // under the scheduler's lock

    // Taken by the calling thread, or already its own (one more level).
    bool TryTake(ThreadState& self)
    {
        // Only the owner finds its own word here.
        if ((state.load(std::memory_order_relaxed) & ~kContended) == Word(self)) {
            ++depth;
            return true;
        }
        std::uintptr_t none = 0;
        if (!state.compare_exchange_strong(none, Word(self), std::memory_order_acquire, std::memory_order_relaxed))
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
    if (c->TryTake(self))
        return;
    using platform::CriticalSectionImpl;
    const std::uintptr_t me = CriticalSectionImpl::Word(self);
    auto& s = platform::Scheduler::Get();
    platform::SchedulerLock lock(s.Mutex());
    c->waiters.push_back(&self.waiter);
    for (;;) {
        std::uintptr_t seen = c->state.load(std::memory_order_relaxed);
        if (seen == 0) {
            // Taken marked while others still wait, so that its leave wakes
            // the next.
            const std::uintptr_t mine = me | (c->waiters.size() > 1 ? CriticalSectionImpl::kContended : 0);
            if (c->state.compare_exchange_strong(seen, mine, std::memory_order_acquire, std::memory_order_relaxed))
                break;
            continue;
        }
        // The owner's leave must see the mark, or it let go first and the
        // next round takes the section.
        if (!(seen & CriticalSectionImpl::kContended) &&
            !c->state.compare_exchange_strong(seen, seen | CriticalSectionImpl::kContended, std::memory_order_relaxed,
                                              std::memory_order_relaxed))
            continue;
        s.Block(lock, self.waiter, platform::kNoDeadline);
    }
    c->waiters.erase(std::find(c->waiters.begin(), c->waiters.end(), &self.waiter));
    c->depth = 1;
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) { return cs->impl->TryTake(platform::CurrentThreadState()) ? TRUE : FALSE; }

void LeaveCriticalSection(LPCRITICAL_SECTION cs)
{
    using platform::CriticalSectionImpl;
    const std::uintptr_t me = CriticalSectionImpl::Word(platform::CurrentThreadState());
    auto* c = cs->impl;
    if ((c->state.load(std::memory_order_relaxed) & ~CriticalSectionImpl::kContended) != me || c->depth == 0)
        return; // not held by this thread: nothing to leave
    if (--c->depth > 0)
        return;
    std::uintptr_t alone = me;
    if (c->state.compare_exchange_strong(alone, 0, std::memory_order_release, std::memory_order_relaxed))
        return;
    // Marked: only this thread clears the mark, and only by letting go.
    auto& s = platform::Scheduler::Get();
    platform::SchedulerGuard lock(s.Mutex());
    if (!c->waiters.empty())
        s.Wake(*c->waiters.front());
    c->state.store(0, std::memory_order_release);
}
