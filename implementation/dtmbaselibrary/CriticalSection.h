// A critical section object. It has no lock operations of its own: it is
// entered and left through a CAutoLock on its address. Re-entrant for the
// thread that holds it.
#pragma once

#include "platform/kernel/criticalsection.h"

namespace Threading {

class CCriticalSection {
public:
    CCriticalSection();
    virtual ~CCriticalSection();
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    LPCRITICAL_SECTION GetCriticalSection() { return &m_section; }
    operator LPCRITICAL_SECTION() { return &m_section; }

private:
    CRITICAL_SECTION m_section;
};

} // namespace Threading
