/*
 * Implements waiting for kernel objects, optionally ended by queued input. The public calls turn
 * handles into object references and pass them to one wait loop, which registers the thread's
 * waiter with each object, tries to take what is signalled, and sleeps until something may have
 * changed. Checking, taking and registering happen under the scheduler's lock, so no signal slips
 * in between them.
 */
#include "platform/kernel/waitable.h"

#include "platform/kernel/messagequeue.h"
#include "platform/kernel/scheduler.h"
#include "platform/kernel/threadstate.h"

#include <algorithm>

namespace platform {
namespace {

// Differs from the results TryTake can give, which stay at or below 0x80 + 63 with at most 64
// handles.
constexpr DWORD kNotYet = 0xFFFFFFFEu;

// Under the lock.
DWORD TryTake(const std::vector<std::shared_ptr<WaitableObject>>& objects, bool waitAll, ThreadState& self)
{
    if (waitAll) {
        // Without this test an empty list would count as all signalled and end the wait at once.
        if (objects.empty())
            return kNotYet;
        // A full check comes before the first Acquire, so a wait for all never holds part of its
        // objects.
        for (const auto& o : objects)
            if (!o->IsSignalledFor(self))
                return kNotYet;
        DWORD abandoned = kNotYet;
        // All are acquired even after an abandoned one; the lowest such index is reported. If
        // objects 1 and 3 were abandoned, the result is WAIT_ABANDONED_0 + 1.
        for (DWORD i = 0; i < objects.size(); ++i)
            if (objects[i]->Acquire(self) && abandoned == kNotYet)
                abandoned = i;
        return abandoned == kNotYet ? WAIT_OBJECT_0 : WAIT_ABANDONED_0 + abandoned;
    }
    // The lowest signalled index wins, and the others are left untouched.
    for (DWORD i = 0; i < objects.size(); ++i)
        if (objects[i]->IsSignalledFor(self))
            return objects[i]->Acquire(self) ? WAIT_ABANDONED_0 + i : WAIT_OBJECT_0 + i;
    return kNotYet;
}

} // namespace

void WaitableObject::AddWaiter(Waiter* waiter) { m_waiters.push_back(waiter); }

void WaitableObject::RemoveWaiter(Waiter* waiter)
{
    // Removes one entry only: an object listed twice in a wait holds the waiter twice, and
    // WaitForObjects removes it twice.
    auto it = std::find(m_waiters.begin(), m_waiters.end(), waiter);
    if (it != m_waiters.end())
        m_waiters.erase(it);
}

void WaitableObject::WakeWaiters()
{
    auto& s = Scheduler::Get();
    // Waiters stay registered; a woken thread that finds the object taken by another goes back to
    // sleep in its loop.
    for (Waiter* w : m_waiters)
        s.Wake(*w);
}

DWORD WaitForObjects(const std::vector<std::shared_ptr<WaitableObject>>& objects, bool waitAll, DWORD milliseconds, DWORD wakeMask)
{
    auto& self = CurrentThreadState();
    auto& s = Scheduler::Get();
    platform::SchedulerLock lock(s.Mutex());
    ULONGLONG deadline = s.DeadlineAfter(milliseconds);
    for (const auto& o : objects)
        o->AddWaiter(&self.waiter);
    DWORD outerMask = self.wakeMask; // a wait nested in a window procedure run by an outer wait
    DWORD result;
    for (;;) {
        // Objects are tried before input and the deadline, so a wait of 0 milliseconds still takes
        // a signalled object.
        result = TryTake(objects, waitAll, self);
        if (result != kNotYet)
            break;
        ULONGLONG now = s.Now();
        if (wakeMask && HasInputLocked(self, wakeMask, now)) {
            // The index just past the objects stands for input: with three handles, WAIT_OBJECT_0
            // + 3.
            result = WAIT_OBJECT_0 + static_cast<DWORD>(objects.size());
            break;
        }
        if (now >= deadline) {
            result = WAIT_TIMEOUT;
            break;
        }
        ULONGLONG until = deadline;
        // A window timer may fall due before the deadline, so the sleep ends then and the next
        // round looks for its input.
        if (wakeMask & QS_TIMER)
            until = std::min(until, NextTimerDueLocked(self));
        // The mask is in place just for the sleep; the outer wait's mask is put back once it ends.
        self.wakeMask = wakeMask;
        s.Block(lock, self.waiter, until);
        self.wakeMask = outerMask;
    }
    for (const auto& o : objects)
        o->RemoveWaiter(&self.waiter);
    return result;
}

bool ResolveWaitHandles(DWORD count, const HANDLE* handles, std::vector<std::shared_ptr<WaitableObject>>& objects)
{
    objects.clear();
    if (count > MAXIMUM_WAIT_OBJECTS || (count > 0 && !handles)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    for (DWORD i = 0; i < count; ++i) {
        auto o = LookupHandleAs<WaitableObject>(handles[i]);
        if (!o) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        // The reference keeps the object alive for the wait. On failure the list may hold the
        // handles resolved so far, so use it only after true.
        objects.push_back(std::move(o));
    }
    return true;
}

} // namespace platform

namespace {

DWORD WaitOn(DWORD count, const HANDLE* handles, bool waitAll, DWORD ms, DWORD wakeMask)
{
    std::vector<std::shared_ptr<platform::WaitableObject>> objects;
    if (!platform::ResolveWaitHandles(count, handles, objects))
        return WAIT_FAILED;
    if (waitAll) {
        // Compares objects, not handles, so two handles to the same object are refused too. A wait
        // for any one accepts duplicates.
        for (std::size_t i = 0; i < objects.size(); ++i)
            for (std::size_t j = i + 1; j < objects.size(); ++j)
                if (objects[i] == objects[j]) {
                    SetLastError(ERROR_INVALID_PARAMETER);
                    return WAIT_FAILED;
                }
    }
    return platform::WaitForObjects(objects, waitAll, ms, wakeMask);
}

} // namespace

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) { return WaitOn(1, &hHandle, false, dwMilliseconds, 0); }

DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds)
{
    // The message waits below have no such test: with no handles they wait for input or the
    // timeout.
    if (nCount == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    return WaitOn(nCount, lpHandles, bWaitAll != FALSE, dwMilliseconds, 0);
}

DWORD MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll, DWORD dwMilliseconds, DWORD dwWakeMask)
{
    return WaitOn(nCount, pHandles, fWaitAll != FALSE, dwMilliseconds, dwWakeMask);
}

DWORD MsgWaitForMultipleObjectsEx(DWORD nCount, const HANDLE* pHandles, DWORD dwMilliseconds, DWORD dwWakeMask, DWORD dwFlags)
{
    return WaitOn(nCount, pHandles, (dwFlags & MWMO_WAITALL) != 0, dwMilliseconds, dwWakeMask);
}
