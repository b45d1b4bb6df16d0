// The one clock behind every timed wait, Sleep, tick count, timer-queue timer
// and window timer of the layer.
//
// The real clock is the system's monotonic clock in milliseconds. A test can
// install a stepped clock instead (tests/support's virtual clock is one);
// from then on all timed waits run on its time, which moves only when the
// layer moves it, in two ways:
//
// - Auto-advance (when the clock allows it): when every thread that the layer
//   knows is blocked in one of its waits and at least one of them waits with
//   a deadline, time jumps to the earliest deadline. A test that waits for a
//   thread which sleeps or waits for a time-out therefore never hangs and
//   never sleeps in real time.
// - AdvanceClock(ms): moves time forward deadline by deadline; after each
//   step it lets the woken threads run until they block again, so timers fire
//   in order and the test sees their effects when it returns.
//
// Threads the layer knows are those started through CreateThread or
// _beginthreadex (they count from their creation), the threads that started
// them or installed the clock, and any other thread from its first wait,
// Sleep, message-queue call or AdvanceClock. A known thread that is busy or
// blocked outside the layer (a plain std::thread join, a blocking read) holds
// time still. So in such tests start threads with the layer's own functions
// and wait for them with its waits.
//
// Install the clock before the threads that wait on it start, and restore the
// real clock after they are done.
#pragma once

#include "platform/base/export.h"

#include "platform/base/wintypes.h"

#include <memory>

namespace platform {

class SteppedClock;

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start; never goes back.
    virtual ULONGLONG Now() const = 0;
    // The clock as one the layer moves itself; null for one that runs alone.
    virtual SteppedClock* Stepped() { return nullptr; }
};

// A clock whose time moves only when the layer moves it.
class SteppedClock : public Clock {
public:
    SteppedClock* Stepped() override { return this; }
    // Sets the time; the layer only ever moves it forward.
    virtual void MoveTo(ULONGLONG now) = 0;
    // Whether the layer may jump to the next deadline once every thread it
    // knows waits.
    virtual bool AutoAdvance() const = 0;
};

class RealClock final : public Clock {
public:
    ULONGLONG Now() const override;
};

// Installs a clock for the whole process; null restores the real clock.
ZEL_PLATFORM_API void SetClock(std::shared_ptr<Clock> clock);
// The clock in use.
const Clock& CurrentClock();
// Moves `clock` forward by `ms`, stopping at every deadline on the way when it
// is the installed one and letting the threads it wakes run until they block
// again. Call it from a thread that is itself not needed by the others
// meanwhile.
ZEL_PLATFORM_API void AdvanceClock(SteppedClock& clock, ULONGLONG ms);

} // namespace platform

// Milliseconds of the clock; the 32-bit count wraps after about 49.7 days.
ZEL_PLATFORM_API DWORD GetTickCount();
ZEL_PLATFORM_API ULONGLONG GetTickCount64();
// Sleep(0) gives up the rest of the time slice; INFINITE never returns.
ZEL_PLATFORM_API void Sleep(DWORD dwMilliseconds);
