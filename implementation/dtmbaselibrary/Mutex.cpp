/*
 * Wraps a kernel mutex handle: the constructor creates the mutex or opens an existing one of that
 * name, Lock and Unlock wait for and release it, and the destructor closes the handle.
 */
#include "Mutex.h"

#include <stdexcept>

namespace Threading {

CMutex::CMutex(bool initialOwner, const wchar_t* name) : m_handle(CreateMutexW(nullptr, initialOwner ? TRUE : FALSE, name))
{
    if (!m_handle)
        throw std::runtime_error("CMutex: Mutex creation failed!");
}

CMutex::~CMutex() { CloseHandle(m_handle); }

bool CMutex::Lock(DWORD milliseconds)
{
    DWORD result = WaitForSingleObject(m_handle, milliseconds);
    return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

bool CMutex::Unlock() { return ReleaseMutex(m_handle) != FALSE; }

} // namespace Threading
