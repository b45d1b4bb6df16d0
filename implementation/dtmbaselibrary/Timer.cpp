#include "Timer.h"

CTimer::CTimer() : m_timer(nullptr), m_ticks(0) {}

CTimer::~CTimer() { DeleteTimer(); }

void CALLBACK CTimer::TimerCallback(PVOID parameter, BOOLEAN)
{
    auto* timer = static_cast<CTimer*>(parameter);
    // Callbacks of one timer never overlap, so read and store suffice.
    LONG ticks = InterlockedCompareExchange(&timer->m_ticks, 0, 0);
    InterlockedExchange(&timer->m_ticks, ticks + 1);
    timer->OnTimer();
}

bool CTimer::CreateTimer(DWORD period)
{
    if (m_timer)
        return true;
    InterlockedExchange(&m_ticks, 0);
    HANDLE timer = nullptr;
    if (!CreateTimerQueueTimer(&timer, nullptr, &CTimer::TimerCallback, this, period, period, WT_EXECUTEINTIMERTHREAD))
        return false;
    m_timer = timer;
    return true;
}

void CTimer::DeleteTimer()
{
    HANDLE timer = m_timer.exchange(nullptr);
    if (!timer)
        return;
    // INVALID_HANDLE_VALUE: return only once no callback of it runs any more
    // (from inside its own callback the queue cannot wait and does not).
    DeleteTimerQueueTimer(nullptr, timer, INVALID_HANDLE_VALUE);
}

LONG CTimer::GetTicks() const { return InterlockedCompareExchange(const_cast<LONG volatile*>(&m_ticks), 0, 0); }
