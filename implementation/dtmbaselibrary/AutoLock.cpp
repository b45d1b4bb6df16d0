/*
 * Pairs the enter with one leave by nulling the section pointer after leaving.
 */
#include "AutoLock.h"

CAutoLock::CAutoLock(LPCRITICAL_SECTION section) : m_section(section) { EnterCriticalSection(m_section); }

CAutoLock::~CAutoLock() { Unlock(); }

void CAutoLock::Unlock()
{
    if (m_section) {
        LeaveCriticalSection(m_section);
        m_section = nullptr;
    }
}
