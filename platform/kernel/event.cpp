/*
 * Keeps an event's signalled flag under the scheduler's lock and wakes the waiters when it is set.
 * The Win32 functions find the object behind a handle and call Set or Reset, which take that lock
 * themselves.
 */
#include "platform/kernel/event.h"

#include "platform/kernel/scheduler.h"

namespace platform {

void EventObject::Set()
{
    platform::SchedulerGuard lock(Scheduler::Get().Mutex());
    SetLocked();
}

// Split from Set for callers that already hold the lock. The flag goes up before the wake, so the
// waiters find it set.
void EventObject::SetLocked()
{
    m_signalled = true;
    WakeWaiters();
}

void EventObject::Reset()
{
    platform::SchedulerGuard lock(Scheduler::Get().Mutex());
    m_signalled = false;
}

bool EventObject::Acquire(ThreadState&)
{
    if (!m_manualReset)
        m_signalled = false;
    return false;
}

} // namespace platform

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName)
{
    // Null and an empty string both count as no name.
    if (lpName && *lpName) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    HANDLE h = platform::RegisterHandle(std::make_shared<platform::EventObject>(bManualReset != FALSE, bInitialState != FALSE));
    if (!h)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return h;
}

BOOL SetEvent(HANDLE hEvent)
{
    auto e = platform::LookupHandleAs<platform::EventObject>(hEvent);
    if (!e) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    e->Set();
    return TRUE;
}

BOOL ResetEvent(HANDLE hEvent)
{
    auto e = platform::LookupHandleAs<platform::EventObject>(hEvent);
    if (!e) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    e->Reset();
    return TRUE;
}
