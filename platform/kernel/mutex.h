// Mutexes: owned by one thread at a time, recursively. When the owner ends
// without releasing it, the next wait that takes it answers
// WAIT_ABANDONED_0 + i (it owns the mutex all the same).
#pragma once

#include "platform/base/export.h"

#include "platform/base/files.h"
#include "platform/kernel/waitable.h"

namespace platform {

class MutexObject : public WaitableObject, public std::enable_shared_from_this<MutexObject> {
public:
    bool IsSignalledFor(const ThreadState& thread) const override { return !m_owner || m_owner == &thread; }
    bool Acquire(ThreadState& thread) override;

    // False (ERROR_NOT_OWNER) when the calling thread does not own it.
    bool Release();
    // Under the lock, on the owner's end.
    void AbandonLocked();

private:
    ThreadState* m_owner = nullptr; // under the scheduler's lock
    ULONG m_count = 0;
    bool m_abandoned = false;
};

} // namespace platform

// Names are not supported: a named mutex fails with ERROR_NOT_SUPPORTED.
ZEL_PLATFORM_API HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCWSTR lpName);
ZEL_PLATFORM_API BOOL ReleaseMutex(HANDLE hMutex);
