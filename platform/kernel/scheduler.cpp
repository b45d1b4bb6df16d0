#include "platform/kernel/scheduler.h"

#include "platform/kernel/threadstate.h"

#include <chrono>
#include <vector>

namespace platform {
namespace {

std::chrono::steady_clock::time_point SteadyTime(ULONGLONG ms)
{
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(ms));
}

} // namespace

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

void Scheduler::Block(std::unique_lock<std::mutex>& lock, Waiter& w, ULONGLONG deadline)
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
        if (m_virtual || deadline == kNoDeadline) {
            w.cv.wait(lock);
        } else {
            w.cv.wait_until(lock, SteadyTime(deadline));
            if (!w.woken && !m_virtual && Now() >= deadline)
                break; // real time-out
        }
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
    w.cv.notify_one();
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
    if (!m_virtual || !m_virtual->m_autoAdvance.load() || m_running > 0 || m_timed.empty())
        return;
    ULONGLONG next = m_timed.begin()->first;
    if (next > m_virtual->m_now.load())
        m_virtual->m_now.store(next);
    WakeDue(m_virtual->m_now.load());
}

void Scheduler::Install(std::shared_ptr<Clock> clock)
{
    if (!clock)
        clock = std::make_shared<RealClock>();
    std::unique_lock<std::mutex> lock(m_mutex);
    // Earlier clocks stay alive: a thread may still be reading one.
    static std::vector<std::shared_ptr<Clock>>* retired = new std::vector<std::shared_ptr<Clock>>;
    retired->push_back(m_clock);
    m_clock = std::move(clock);
    m_current.store(m_clock.get());
    m_virtual = dynamic_cast<VirtualClock*>(m_clock.get());
    m_timed.clear();
    // Every waiter re-reads its deadline against the new clock.
    std::vector<Waiter*> blocked(m_blocked.begin(), m_blocked.end());
    for (Waiter* w : blocked)
        Wake(*w);
}

const Clock& Scheduler::CurrentClock() const { return *m_current.load(); }

void Scheduler::Advance(VirtualClock& clock, ULONGLONG ms)
{
    CurrentThreadState(); // the caller counts as a running thread
    std::unique_lock<std::mutex> lock(m_mutex);
    ULONGLONG target = clock.m_now.load() + ms;
    if (&clock != m_virtual) {
        clock.m_now.store(target);
        return;
    }
    for (;;) {
        // Let everything that runs reach its next wait first.
        m_quiet.wait(lock, [&] { return m_running <= 1; });
        if (m_timed.empty() || m_timed.begin()->first > target)
            break;
        ULONGLONG next = m_timed.begin()->first;
        if (next > clock.m_now.load())
            clock.m_now.store(next);
        WakeDue(clock.m_now.load());
    }
    if (target > clock.m_now.load())
        clock.m_now.store(target);
}

} // namespace platform
