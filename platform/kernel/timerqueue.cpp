/*
 * Runs timer callbacks on one lazily started thread that sleeps until the earliest due time in a
 * shared list. Creating a timer adds it to the list and wakes the thread; deleting takes it out
 * and, if its callback is running, signals an event later, waits, or reports it as pending. The
 * list, the running flags and the waiting deletes are guarded by the scheduler's lock, which is
 * released around each callback.
 */
#include "platform/kernel/timerqueue.h"

#include "platform/kernel/event.h"
#include "platform/kernel/scheduler.h"
#include "platform/kernel/thread.h"
#include "platform/kernel/threadstate.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

namespace platform {
namespace {

class QueueTimer : public KernelObject {
public:
    WAITORTIMERCALLBACK callback = nullptr;
    PVOID parameter = nullptr;
    ULONGLONG due = 0;
    DWORD period = 0;
    // Under the scheduler's lock:
    bool deleted = false;
    // True from just before the callback until the lock is held again after it; deletes decide by
    // this flag.
    bool running = false;
    std::vector<std::shared_ptr<EventObject>> completionEvents;
};

// The queue's state lives under the scheduler's lock.
struct TimerQueue {
    // A one-shot timer leaves the list before its callback runs, so a running timer need not be in
    // here.
    std::vector<std::shared_ptr<QueueTimer>> timers; // armed, not deleted
    std::shared_ptr<ThreadState> thread;
    // Null until the timer thread has first taken the lock.
    Waiter* threadWaiter = nullptr;
    std::vector<Waiter*> deleteWaiters;              // waiting deletes
};

TimerQueue& Queue()
{
    static TimerQueue* queue = new TimerQueue;
    return *queue;
}

DWORD TimerThread(void*)
{
    auto& self = CurrentThreadState();
    auto& s = Scheduler::Get();
    auto& q = Queue();
    platform::SchedulerLock lock(s.Mutex());
    q.threadWaiter = &self.waiter;
    for (;;) {
        // The list is unsorted, so each round scans it all; of equal due times the one added first
        // wins.
        auto next = std::min_element(q.timers.begin(), q.timers.end(), [](const auto& a, const auto& b) { return a->due < b->due; });
        if (next == q.timers.end() || (*next)->due > s.Now()) {
            // Creating or deleting a timer wakes this sleep, and the loop then picks the earliest
            // timer afresh.
            s.Block(lock, self.waiter, next == q.timers.end() ? kNoDeadline : (*next)->due);
            continue;
        }
        // A copy, because the erase below, or a delete during the callback, may drop the list's
        // reference.
        std::shared_ptr<QueueTimer> timer = *next;
        if (timer->period == 0) {
            q.timers.erase(next);
        } else {
            // The next due time counts from the last one, not from now, so small delays do not add
            // up. With due 1000 and period 100, at 1030 the next is 1100; at 1250 it has been
            // missed and becomes 1350.
            timer->due += timer->period;
            if (timer->due <= s.Now())
                timer->due = s.Now() + timer->period; // fell behind: no burst of catch-up calls
        }
        // Set before the lock is released, so a delete cannot take the timer for idle while its
        // callback is starting.
        timer->running = true;
        // The callback runs without the lock, so it may itself create or delete timers, which take
        // that lock.
        lock.unlock();
        // One failing callback must not end the thread that serves all timers.
        try {
            timer->callback(timer->parameter, TRUE);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "timer callback threw: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "timer callback threw\n");
        }
        lock.lock();
        timer->running = false;
        for (auto& e : timer->completionEvents)
            e->SetLocked();
        timer->completionEvents.clear();
        // Wakes all waiting deletes, whichever timer they wait for; each checks its own timer
        // again.
        for (Waiter* w : q.deleteWaiters)
            s.Wake(*w);
    }
}

// Under the lock.
void WakeTimerThread()
{
    // With no waiter yet there is nobody to wake: the thread reads the list before its first
    // sleep.
    auto& q = Queue();
    if (q.threadWaiter)
        Scheduler::Get().Wake(*q.threadWaiter);
}

bool EnsureTimerThread()
{
    static std::once_flag once;
    static bool started = false;
    // The start is tried once; if it fails, later calls return false without trying again.
    std::call_once(once, [] {
        HANDLE h = StartThread(&TimerThread, nullptr, nullptr);
        if (h) {
            started = true;
            CloseHandle(h);
        }
    });
    return started;
}

} // namespace
} // namespace platform

BOOL CreateTimerQueueTimer(PHANDLE phNewTimer, HANDLE TimerQueue, WAITORTIMERCALLBACK Callback, PVOID Parameter, DWORD DueTime,
                           DWORD Period, ULONG Flags)
{
    using namespace platform;
    if (!phNewTimer || TimerQueue || !Callback) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!EnsureTimerThread()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    auto timer = std::make_shared<QueueTimer>();
    timer->callback = Callback;
    timer->parameter = Parameter;
    // The once flag wins over a given period, and period 0 is what the timer thread treats as
    // one-shot.
    timer->period = (Flags & WT_EXECUTEONLYONCE) ? 0 : Period;
    HANDLE h = RegisterHandle(timer);
    auto& s = Scheduler::Get();
    {
        platform::SchedulerGuard lock(s.Mutex());
        // The due time and the list entry are set under one lock, so the thread never sees an
        // armed timer without its due time.
        timer->due = s.Now() + DueTime;
        Queue().timers.push_back(timer);
        WakeTimerThread();
    }
    *phNewTimer = h;
    return TRUE;
}

BOOL DeleteTimerQueueTimer(HANDLE TimerQueue, HANDLE Timer, HANDLE CompletionEvent)
{
    using namespace platform;
    auto timer = LookupHandleAs<QueueTimer>(Timer);
    if (TimerQueue || !timer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The event is resolved before anything is changed, so a bad event handle leaves the timer
    // armed.
    std::shared_ptr<EventObject> completion;
    if (CompletionEvent && CompletionEvent != INVALID_HANDLE_VALUE) {
        completion = LookupHandleAs<EventObject>(CompletionEvent);
        if (!completion) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    // The local reference keeps the timer usable after its handle is closed.
    CloseHandle(Timer);
    auto& self = CurrentThreadState();
    auto& s = Scheduler::Get();
    auto& q = Queue();
    platform::SchedulerLock lock(s.Mutex());
    // Callbacks run one at a time on the timer thread: a running callback
    // seen from there is the caller's own.
    bool fromOwnCallback = q.threadWaiter == &self.waiter;
    timer->deleted = true;
    q.timers.erase(std::remove(q.timers.begin(), q.timers.end(), timer), q.timers.end());
    WakeTimerThread();
    // Out of the list and not running, the timer cannot fire again, so the event can be set at
    // once.
    if (!timer->running) {
        lock.unlock();
        if (completion)
            completion->Set();
        return TRUE;
    }
    if (completion) {
        // The timer thread sets the event when the callback returns; this also works from inside
        // the callback, as nothing waits here.
        timer->completionEvents.push_back(completion);
        return TRUE;
    }
    // A wait from the timer's own callback would never end, as that callback could not return.
    if (CompletionEvent == INVALID_HANDLE_VALUE && !fromOwnCallback) {
        q.deleteWaiters.push_back(&self.waiter);
        // The end of another timer's callback wakes this wait too, hence the loop.
        while (timer->running)
            s.Block(lock, self.waiter, kNoDeadline);
        q.deleteWaiters.erase(std::find(q.deleteWaiters.begin(), q.deleteWaiters.end(), &self.waiter));
        return TRUE;
    }
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
}
