/*
 * Counts entries over a re-entrant critical section, so that only the outermost Leave clears the
 * owner and runs the queued calls.
 */
#include "LinkLock.h"

#include "platform/kernel/thread.h"

#include <utility>

LinkLock::LinkLock() { InitializeCriticalSection(&m_section); }
LinkLock::~LinkLock() { DeleteCriticalSection(&m_section); }

void LinkLock::Enter()
{
    EnterCriticalSection(&m_section);
    if (m_depth++ == 0)
        m_owner.store(GetCurrentThreadId());
}

void LinkLock::Leave()
{
    if (--m_depth > 0) {
        LeaveCriticalSection(&m_section);
        return;
    }
    std::vector<std::function<void()>> told;
    // Taken while the section is still held, as the next holder may queue its own.
    told.swap(m_told);
    // Once the section is left, this could wipe the next holder's id.
    m_owner.store(0);
    LeaveCriticalSection(&m_section);
    for (const std::function<void()>& tell : told)
        tell();
}

// Needs no lock: a thread's id is stored and cleared by that thread alone.
bool LinkLock::HeldHere() const { return m_owner.load() == GetCurrentThreadId(); }

void LinkLock::AfterLeave(std::function<void()> told)
{
    if (HeldHere())
        m_told.push_back(std::move(told));
    else
        told();
}
