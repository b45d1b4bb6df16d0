// A mutex kernel object, owned by one thread at a time.
#pragma once

#include "platform/kernel/mutex.h"

namespace Threading {

class CMutex {
public:
    // Raises std::runtime_error "CMutex: Mutex creation failed!" when the
    // system refuses the mutex (otherwise every Lock would silently fail).
    explicit CMutex(bool initialOwner, const wchar_t* name = nullptr);
    virtual ~CMutex();
    CMutex(const CMutex&) = delete;
    CMutex& operator=(const CMutex&) = delete;

    // True when the wait ends with the mutex owned, also when its former
    // owner ended without releasing it; false on time-out or failure.
    bool Lock(DWORD milliseconds);
    bool Unlock();
    HANDLE GetHandle() const { return m_handle; }

private:
    HANDLE m_handle;
};

} // namespace Threading
