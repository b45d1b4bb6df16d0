// Block-scoped guard of a critical section: enters it on construction and
// leaves it once, early through Unlock or at the end of the scope.
#pragma once

#include "platform/kernel/criticalsection.h"

class CAutoLock {
public:
    explicit CAutoLock(LPCRITICAL_SECTION section);
    virtual ~CAutoLock();
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

    // Leaves the critical section; a second call does nothing.
    void Unlock();

private:
    LPCRITICAL_SECTION m_section;
};
