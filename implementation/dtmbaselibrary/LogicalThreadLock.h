// A lock that is re-entrant per COM logical thread: a call that reaches the
// holder's object on another OS thread as part of the holder's own call
// chain enters at once, any other logical thread waits its turn (first come,
// first served), serving incoming COM calls and window messages meanwhile
// when it is in a single-threaded apartment.
#pragma once

#include "CriticalSection.h"
#include "Event.h"
#include "ILockable.h"

#include "platform/com/guid.h"

namespace Threading {

class CLogicalThreadLock : public ILockable {
public:
    CLogicalThreadLock();
    ~CLogicalThreadLock() override;

    // Raises std::runtime_error "::CoGetCurrentLogicalThreadId failed!" when
    // the caller's logical thread is unknown, "::WaitForEvent failed!" when
    // the wait for its turn fails (the lock is not taken then).
    void Lock() override;
    // Without a matching Lock it does nothing.
    void Unlock() override;

protected:
    // The wait for the wake event: S_OK once it is signalled.
    virtual HRESULT WaitForWake(HANDLE wakeEvent);

private:
    CCriticalSection m_guard;
    CEvent m_wake;
    // Under m_guard:
    GUID m_owner;
    LONG m_waiting;
    DWORD m_depth;
};

} // namespace Threading
