// Inside the kernel layer: the one lock over all waitable objects, message
// queues, windows and timers, the blocking of threads on it, and the
// bookkeeping that lets a virtual clock move when every known thread waits.
//
// Rules: state of kernel objects changes only under Scheduler::Mutex(); no
// user code (window procedures, callbacks, COM methods, Release) runs while
// it is held.
#pragma once

#include "platform/kernel/clock.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <unordered_set>

namespace platform {

inline constexpr ULONGLONG kNoDeadline = ~0ull;

// One per thread; a thread blocks on its own waiter. Waiters are never
// freed (a thread's ends up with the next thread), so a wake-up handed over
// after the lock is released never reaches freed memory: at worst a later
// owner sees a spurious wake-up, which every wait allows for.
struct Waiter {
    // What the thread sleeps on, outside the lock: armed (0) under the lock
    // before it sleeps, signalled (1) by its waker after the lock is gone,
    // sleeping (2) while it sleeps in the kernel. A waker makes a system
    // call only for a thread that really sleeps, and a woken thread takes
    // the lock again as a plain lock, not as one that others wait for.
    std::atomic<unsigned> signal{0};
    bool woken = false;
    bool blocked = false;
    ULONGLONG deadline = kNoDeadline;
};

Waiter& AcquireWaiter();
void ReleaseWaiter(Waiter& waiter);

// The scheduler's lock. Threads woken under it are notified once it is
// released, so a woken thread does not run straight into the lock that its
// waker still holds.
class SchedulerMutex {
public:
    void lock() { m_mutex.lock(); }
    bool try_lock() { return m_mutex.try_lock(); }
    void unlock();
    std::mutex& Native() { return m_mutex; }

private:
    std::mutex m_mutex;
};

using SchedulerLock = std::unique_lock<SchedulerMutex>;
using SchedulerGuard = std::lock_guard<SchedulerMutex>;

class Scheduler {
public:
    static Scheduler& Get();

    SchedulerMutex& Mutex() { return m_mutex; }
    ULONGLONG Now() const;

    // Deadline `ms` from now (kNoDeadline for INFINITE).
    ULONGLONG DeadlineAfter(DWORD ms) const;

    // Under the lock: blocks until Wake or the deadline (clock time). The
    // caller re-checks its condition afterwards; wake-ups may be spurious.
    void Block(SchedulerLock& lock, Waiter& waiter, ULONGLONG deadline);
    // Under the lock: makes a blocked waiter runnable.
    void Wake(Waiter& waiter);

    // Under the lock: a thread became known (running) or ended.
    void AddRunning();
    void RemoveRunning();
    // Under the lock: how many known threads are not blocked.
    int Running() const { return m_running; }

    // Clock control.
    void Install(std::shared_ptr<Clock> clock);
    const Clock& CurrentClock() const;
    void Advance(SteppedClock& clock, ULONGLONG ms);

private:
    Scheduler();
    void AutoAdvance();                       // under the lock
    void WakeDue(ULONGLONG now);              // under the lock

    mutable SchedulerMutex m_mutex;
    std::condition_variable m_quiet;          // running count went down
    int m_running = 0;                        // known threads not blocked
    std::unordered_set<Waiter*> m_blocked;
    std::set<std::pair<ULONGLONG, Waiter*>> m_timed; // virtual clock only
    std::shared_ptr<Clock> m_clock;
    std::atomic<const Clock*> m_current;
    SteppedClock* m_virtual = nullptr;
};

} // namespace platform
