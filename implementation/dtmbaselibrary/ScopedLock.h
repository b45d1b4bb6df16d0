// Block-scoped guard of an ILockable (null allowed: then it does nothing).
#pragma once

#include "ILockable.h"

namespace Threading {

class CScopedLock {
public:
    explicit CScopedLock(ILockable* lockable);
    virtual ~CScopedLock();
    CScopedLock(const CScopedLock&) = delete;
    CScopedLock& operator=(const CScopedLock&) = delete;

    // Unlocks once; later calls and the destructor do nothing.
    void Release();

private:
    ILockable* m_lockable;
};

} // namespace Threading
