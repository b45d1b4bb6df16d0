#include "LinkLock.h"

LinkLock::LinkLock() { InitializeCriticalSection(&m_section); }
LinkLock::~LinkLock() { DeleteCriticalSection(&m_section); }
void LinkLock::Enter() { EnterCriticalSection(&m_section); }
void LinkLock::Leave() { LeaveCriticalSection(&m_section); }
