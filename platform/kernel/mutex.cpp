/*
 * Implements a recursive mutex whose owner, count and abandoned flag are guarded by the
 * scheduler's lock. Acquire and AbandonLocked need the caller to hold that lock, while Release
 * takes it itself. Release and AbandonLocked both clear the owner before they wake the waiters, so
 * a woken thread finds the mutex free.
 */
#include "platform/kernel/mutex.h"

#include "platform/kernel/scheduler.h"
#include "platform/kernel/threadstate.h"

#include <algorithm>

namespace platform {

bool MutexObject::Acquire(ThreadState& thread)
{
    // Taking it twice needs two releases.
    if (m_owner == &thread) {
        ++m_count;
        return false;
    }
    m_owner = &thread;
    m_count = 1;
    // The owner's list holds a reference, so a held mutex stays alive after its last handle is
    // closed.
    thread.ownedMutexes.push_back(shared_from_this());
    bool abandoned = m_abandoned;
    // Cleared once reported, so only the first new owner is told.
    m_abandoned = false;
    return abandoned;
}

bool MutexObject::Release()
{
    auto& self = CurrentThreadState();
    std::shared_ptr<MutexObject> keep; // dropped after the lock
    platform::SchedulerGuard lock(Scheduler::Get().Mutex());
    if (m_owner != &self) {
        SetLastError(ERROR_NOT_OWNER);
        return false;
    }
    if (--m_count == 0) {
        m_owner = nullptr;
        auto& owned = self.ownedMutexes;
        auto it = std::find_if(owned.begin(), owned.end(), [this](const auto& m) { return m.get() == this; });
        if (it != owned.end()) {
            // Takes over the list's reference, so erasing the entry cannot destroy this object
            // before WakeWaiters has run.
            keep = std::move(*it);
            owned.erase(it);
        }
        WakeWaiters();
    }
    return true;
}

void MutexObject::AbandonLocked()
{
    m_owner = nullptr;
    m_count = 0;
    m_abandoned = true;
    WakeWaiters();
}

} // namespace platform

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCWSTR lpName)
{
    if (lpName && *lpName) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    auto mutex = std::make_shared<platform::MutexObject>();
    if (bInitialOwner) {
        auto& self = platform::CurrentThreadState();
        platform::SchedulerGuard lock(platform::Scheduler::Get().Mutex());
        mutex->Acquire(self);
    }
    HANDLE h = platform::RegisterHandle(mutex);
    if (!h)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return h;
}

BOOL ReleaseMutex(HANDLE hMutex)
{
    auto m = platform::LookupHandleAs<platform::MutexObject>(hMutex);
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return m->Release() ? TRUE : FALSE;
}
