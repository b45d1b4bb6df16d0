/*
 * Ties a platform critical section to the lifetime of a C++ object.
 */
#include "CriticalSection.h"

namespace Threading {

CCriticalSection::CCriticalSection() { InitializeCriticalSection(&m_section); }

CCriticalSection::~CCriticalSection() { DeleteCriticalSection(&m_section); }

} // namespace Threading
