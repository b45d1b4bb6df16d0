// Timers of the default timer queue: every period the timer thread counts a
// tick and calls OnTimer; TTimer<T> calls a member function of an object.
// Expirations of one timer never overlap; OnTimer must return quickly.
#pragma once

#include "platform/kernel/interlocked.h"
#include "platform/kernel/timerqueue.h"

#include <atomic>

class CTimer {
public:
    CTimer();
    // Deletes the timer, waiting for a callback still running.
    virtual ~CTimer();
    CTimer(const CTimer&) = delete;
    CTimer& operator=(const CTimer&) = delete;

    virtual void OnTimer() {}

    // The timer-queue callback: parameter is the CTimer.
    static void CALLBACK TimerCallback(PVOID parameter, BOOLEAN timerOrWaitFired);

    // Removes the timer from the queue and forgets it; the tick count keeps
    // its value. A callback still running is waited for, so the object it
    // calls may be released afterwards; from inside the timer's own callback
    // the timer just stops.
    void DeleteTimer();

    bool IsArmed() const { return m_timer.load() != nullptr; }
    // Expirations since the timer was last armed.
    LONG GetTicks() const;

protected:
    // Arms the timer (due after one period, then every period) when none is
    // armed, counting ticks from 0; false when the queue refuses it.
    bool CreateTimer(DWORD period);

private:
    // Also deleted from inside a callback, on the timer thread.
    std::atomic<HANDLE> m_timer;
    LONG volatile m_ticks;
};

template <class T>
class TTimer : public CTimer {
public:
    using Method = void (T::*)();

    TTimer() : m_object(nullptr), m_method(nullptr) {}
    // Deleted here already, while OnTimer still reaches this class.
    ~TTimer() override { DeleteTimer(); }

    // Stores object and method; arms the timer when none is armed.
    bool CreateTimer(T* object, Method method, DWORD period)
    {
        m_object = object;
        m_method = method;
        return CTimer::CreateTimer(period);
    }

    void OnTimer() override
    {
        if (m_object && m_method)
            (m_object->*m_method)();
    }

private:
    T* m_object;
    Method m_method;
};
