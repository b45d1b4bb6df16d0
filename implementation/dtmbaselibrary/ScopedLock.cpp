/*
 * Acquires a lock at construction and gives it back through Release.
 */
#include "ScopedLock.h"

namespace Threading {

CScopedLock::CScopedLock(ILockable* lockable) : m_lockable(lockable)
{
    if (m_lockable)
        m_lockable->Lock();
}

CScopedLock::~CScopedLock() { Release(); }

void CScopedLock::Release()
{
    if (m_lockable) {
        ILockable* lockable = m_lockable;
        // Cleared before Unlock, so a nested Release finds nothing to unlock.
        m_lockable = nullptr;
        lockable->Unlock();
    }
}

} // namespace Threading
