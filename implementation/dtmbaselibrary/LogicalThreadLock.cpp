#include "LogicalThreadLock.h"

#include "AutoLock.h"
#include "OsAbstraction.h"

#include <stdexcept>

namespace Threading {

CLogicalThreadLock::CLogicalThreadLock() : m_wake(false, false), m_owner{}, m_waiting(0), m_depth(0) {}

CLogicalThreadLock::~CLogicalThreadLock() = default;

HRESULT CLogicalThreadLock::WaitForWake(HANDLE wakeEvent)
{
    DWORD index = 0;
    return CoWaitForMultipleHandles(0, INFINITE, 1, &wakeEvent, &index);
}

void CLogicalThreadLock::Lock()
{
    GUID caller{};
    if (COsAbstraction::GetInstance().CoGetCurrentLogicalThreadId(&caller) != S_OK)
        throw std::runtime_error("::CoGetCurrentLogicalThreadId failed!");

    {
        CAutoLock guard(m_guard);
        ++m_waiting;
        // A free lock is taken only when nobody is queued before us.
        bool take = m_depth == 0 ? m_waiting == 1 : m_owner == caller;
        if (take) {
            if (m_depth == 0)
                m_owner = caller;
            --m_waiting;
            ++m_depth;
            return;
        }
    }

    if (WaitForWake(m_wake.GetHandle()) != S_OK) {
        CAutoLock guard(m_guard);
        --m_waiting;
        // An Unlock may have handed the lock over while this wait failed: the
        // wake event is then still set. Taking it back and passing it on to
        // the next waiter keeps the others from waiting forever; with nobody
        // left the lock is simply free (and no stale wake-up stays behind).
        if (WaitForSingleObject(m_wake.GetHandle(), 0) == WAIT_OBJECT_0 && m_waiting > 0)
            m_wake.Set();
        throw std::runtime_error("::WaitForEvent failed!");
    }

    CAutoLock guard(m_guard);
    if (m_depth == 0)
        m_owner = caller;
    --m_waiting;
    ++m_depth;
}

void CLogicalThreadLock::Unlock()
{
    CAutoLock guard(m_guard);
    if (m_depth == 0)
        return; // nothing is held: counting below zero would lock everybody out
    if (--m_depth == 0 && m_waiting > 0) {
        m_owner = GUID{};
        m_wake.Set();
    }
}

} // namespace Threading
