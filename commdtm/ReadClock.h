// How long a reader has waited for bytes: the larger of the clock's elapsed
// time and the port read time-outs that ran out without a byte. Both measure
// the same wait on the real clock; under a virtual clock a blocking read does
// not move the clock, so the time-outs keep a silent line from holding the
// reader for ever.
#pragma once

#include "platform/kernel/clock.h"

class ReadClock {
public:
    ReadClock() : m_start(GetTickCount()), m_waited(0) {}

    void AddWait(DWORD milliseconds) { m_waited += milliseconds; }
    DWORD Elapsed() const
    {
        DWORD elapsed = GetTickCount() - m_start;
        return elapsed > m_waited ? elapsed : m_waited;
    }

private:
    DWORD m_start;
    DWORD m_waited;
};
