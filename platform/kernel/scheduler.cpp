#include "platform/kernel/scheduler.h"

#include "platform/kernel/threadstate.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// Waiters woken under the lock by this thread, notified when it releases
// the lock. Plain thread-local storage: a thread still takes the lock while
// its other thread-locals are being destroyed.
constexpr unsigned kMaxPendingWakes = 16;
thread_local Waiter* t_pendingWakes[kMaxPendingWakes];
thread_local unsigned t_pendingCount = 0;

constexpr unsigned kArmed = 0;
constexpr unsigned kSignalled = 1;
constexpr unsigned kSleeping = 2;

// Outside the lock: lets a waiter's thread go on.
void Signal(Waiter& w)
{
    if (w.signal.exchange(kSignalled, std::memory_order_release) == kSleeping)
        syscall(SYS_futex, &w.signal, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

// Outside the lock: sleeps until the waiter is signalled or the deadline of
// the monotonic clock (milliseconds, kNoDeadline for none) has come. May
// return early; the caller looks at its condition under the lock.
void SleepUntilSignalled(Waiter& w, ULONGLONG deadline)
{
    unsigned armed = kArmed;
    if (!w.signal.compare_exchange_strong(armed, kSleeping, std::memory_order_acquire))
        return; // signalled already
    timespec until{};
    if (deadline != kNoDeadline) {
        until.tv_sec = static_cast<time_t>(deadline / 1000);
        until.tv_nsec = static_cast<long>(deadline % 1000) * 1000000;
    }
    while (w.signal.load(std::memory_order_acquire) == kSleeping) {
        // Absolute time on the monotonic clock, the real clock's own.
        if (syscall(SYS_futex, &w.signal, FUTEX_WAIT_BITSET_PRIVATE, kSleeping, deadline == kNoDeadline ? nullptr : &until,
                    nullptr, FUTEX_BITSET_MATCH_ANY) != 0 &&
            errno == ETIMEDOUT)
            return;
    }
}

void NotifyPendingWakes()
{
    for (unsigned i = 0; i < t_pendingCount; ++i)
        Signal(*t_pendingWakes[i]);
    t_pendingCount = 0;
}

struct WaiterPool {
    std::mutex lock;
    std::vector<Waiter*> free;
};

WaiterPool& Pool()
{
    static WaiterPool* pool = new WaiterPool;
    return *pool;
}

} // namespace

Waiter& AcquireWaiter()
{
    auto& pool = Pool();
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        if (!pool.free.empty()) {
            Waiter* w = pool.free.back();
            pool.free.pop_back();
            return *w;
        }
    }
    return *new Waiter;
}

void ReleaseWaiter(Waiter& w)
{
    w.woken = false;
    w.blocked = false;
    w.deadline = kNoDeadline;
    auto& pool = Pool();
    std::lock_guard<std::mutex> guard(pool.lock);
    pool.free.push_back(&w);
}

void SchedulerMutex::unlock()
{
    if (t_pendingCount == 0) {
        m_mutex.unlock();
        return;
    }
    Waiter* woken[kMaxPendingWakes];
    const unsigned n = t_pendingCount;
    std::copy(t_pendingWakes, t_pendingWakes + n, woken);
    t_pendingCount = 0;
    m_mutex.unlock();
    for (unsigned i = 0; i < n; ++i)
        Signal(*woken[i]);
}

ULONGLONG RealClock::Now() const
{
    return static_cast<ULONGLONG>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

Scheduler::Scheduler() : m_clock(std::make_shared<RealClock>()), m_current(m_clock.get()) {}

Scheduler& Scheduler::Get()
{
    static Scheduler* scheduler = new Scheduler; // outlives every thread and static destructor
    return *scheduler;
}

ULONGLONG Scheduler::Now() const { return m_current.load()->Now(); }

ULONGLONG Scheduler::DeadlineAfter(DWORD ms) const
{
    return ms == INFINITE ? kNoDeadline : Now() + ms;
}

void Scheduler::Block(SchedulerLock& lock, Waiter& w, ULONGLONG deadline)
{
    w.woken = false;
    w.blocked = true;
    w.deadline = deadline;
    m_blocked.insert(&w);
    --m_running;
    m_quiet.notify_all();
    if (m_virtual) {
        if (deadline != kNoDeadline)
            m_timed.insert({deadline, &w});
        AutoAdvance();
    }
    while (!w.woken) {
        const bool timed = !m_virtual && deadline != kNoDeadline;
        w.signal.store(kArmed, std::memory_order_relaxed);
        // Whoever this thread woke is told as the lock goes.
        m_mutex.unlock();
        SleepUntilSignalled(w, timed ? deadline : kNoDeadline);
        m_mutex.lock();
        if (timed && !w.woken && Now() >= deadline)
            break; // real time-out
    }
    if (w.blocked) {
        w.blocked = false;
        m_blocked.erase(&w);
        m_timed.erase({w.deadline, &w});
        ++m_running;
    }
}

void Scheduler::Wake(Waiter& w)
{
    if (!w.blocked)
        return; // not waiting: it re-checks its condition before it blocks
    w.blocked = false;
    w.woken = true;
    m_blocked.erase(&w);
    m_timed.erase({w.deadline, &w});
    ++m_running;
    if (t_pendingCount < kMaxPendingWakes)
        t_pendingWakes[t_pendingCount++] = &w;
    else
        Signal(w);
}

void Scheduler::AddRunning() { ++m_running; }

void Scheduler::RemoveRunning()
{
    --m_running;
    m_quiet.notify_all();
    AutoAdvance();
}

void Scheduler::WakeDue(ULONGLONG now)
{
    while (!m_timed.empty() && m_timed.begin()->first <= now)
        Wake(*m_timed.begin()->second);
}

void Scheduler::AutoAdvance()
{
    if (!m_virtual || !m_virtual->AutoAdvance() || m_running > 0 || m_timed.empty())
        return;
    ULONGLONG next = m_timed.begin()->first;
    if (next > m_virtual->Now())
        m_virtual->MoveTo(next);
    WakeDue(m_virtual->Now());
}

void Scheduler::Install(std::shared_ptr<Clock> clock)
{
    if (!clock)
        clock = std::make_shared<RealClock>();
    SchedulerGuard lock(m_mutex);
    // Earlier clocks stay alive: a thread may still be reading one.
    static std::vector<std::shared_ptr<Clock>>* retired = new std::vector<std::shared_ptr<Clock>>;
    retired->push_back(m_clock);
    m_clock = std::move(clock);
    m_current.store(m_clock.get());
    m_virtual = m_clock->Stepped();
    m_timed.clear();
    // Every waiter re-reads its deadline against the new clock.
    std::vector<Waiter*> blocked(m_blocked.begin(), m_blocked.end());
    for (Waiter* w : blocked)
        Wake(*w);
}

const Clock& Scheduler::CurrentClock() const { return *m_current.load(); }

void Scheduler::Advance(SteppedClock& clock, ULONGLONG ms)
{
    CurrentThreadState(); // the caller counts as a running thread
    SchedulerLock lock(m_mutex);
    ULONGLONG target = clock.Now() + ms;
    if (&clock != m_virtual) {
        clock.MoveTo(target);
        return;
    }
    for (;;) {
        // Let everything that runs reach its next wait first.
        NotifyPendingWakes();
        std::unique_lock<std::mutex> native(m_mutex.Native(), std::adopt_lock);
        m_quiet.wait(native, [&] { return m_running <= 1; });
        native.release();
        if (m_timed.empty() || m_timed.begin()->first > target)
            break;
        ULONGLONG next = m_timed.begin()->first;
        if (next > clock.Now())
            clock.MoveTo(next);
        WakeDue(clock.Now());
    }
    if (target > clock.Now())
        clock.MoveTo(target);
}

} // namespace platform
