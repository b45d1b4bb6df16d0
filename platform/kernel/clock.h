// The one clock behind every timed wait, Sleep, tick count, timer-queue timer
// and window timer of the layer.
//
// The real clock is the system's monotonic clock in milliseconds. A test can
// install a VirtualClock instead; from then on all timed waits run on virtual
// time, which moves in two ways:
//
// - Auto-advance (on by default): when every thread that the layer knows is
//   blocked in one of its waits and at least one of them waits with a
//   deadline, virtual time jumps to the earliest deadline. A test that waits
//   for a thread which sleeps or waits for a time-out therefore never hangs
//   and never sleeps in real time.
// - Advance(ms): moves time forward deadline by deadline; after each step it
//   lets the woken threads run until they block again, so timers fire in
//   order and the test sees their effects when Advance returns.
//
// Threads the layer knows are those started through CreateThread or
// _beginthreadex (they count from their creation), the threads that started
// them or installed the clock, and any other thread from its first wait,
// Sleep, message-queue call or Advance. A known thread that is busy or blocked
// outside the layer (a plain std::thread join, a blocking read) holds virtual
// time still. So in virtual-clock tests start threads with the layer's own
// functions and wait for them with its waits.
//
// Install the virtual clock before the threads that wait on it start, and
// remove it (ScopedVirtualClock does) after they are done.
#pragma once

#include "platform/base/export.h"

#include "platform/base/wintypes.h"

#include <atomic>
#include <memory>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start; never goes back.
    virtual ULONGLONG Now() const = 0;
};

class RealClock final : public Clock {
public:
    ULONGLONG Now() const override;
};

class ZEL_PLATFORM_API VirtualClock final : public Clock {
public:
    // Starts at `start`, or at the real clock's reading when none is given.
    VirtualClock();
    explicit VirtualClock(ULONGLONG start);

    ULONGLONG Now() const override { return m_now.load(); }

    // Moves time forward by `ms`, stopping at every deadline on the way and
    // letting the threads it wakes run until they block again. Call it from
    // a thread that is itself not needed by the others meanwhile.
    void Advance(ULONGLONG ms);

    void SetAutoAdvance(bool on) { m_autoAdvance.store(on); }
    bool AutoAdvance() const { return m_autoAdvance.load(); }

private:
    friend class Scheduler;
    std::atomic<ULONGLONG> m_now;
    std::atomic<bool> m_autoAdvance{true};
};

// Installs a clock for the whole process; null restores the real clock.
ZEL_PLATFORM_API void SetClock(std::shared_ptr<Clock> clock);
// The clock in use.
const Clock& CurrentClock();

// Installs a virtual clock for its lifetime.
class ZEL_PLATFORM_API ScopedVirtualClock {
public:
    ScopedVirtualClock();
    explicit ScopedVirtualClock(ULONGLONG start);
    ~ScopedVirtualClock();
    ScopedVirtualClock(const ScopedVirtualClock&) = delete;
    ScopedVirtualClock& operator=(const ScopedVirtualClock&) = delete;

    VirtualClock* operator->() const { return m_clock.get(); }
    VirtualClock& operator*() const { return *m_clock; }

private:
    std::shared_ptr<VirtualClock> m_clock;
};

} // namespace platform

// Milliseconds of the clock; the 32-bit count wraps after about 49.7 days.
ZEL_PLATFORM_API DWORD GetTickCount();
ZEL_PLATFORM_API ULONGLONG GetTickCount64();
// Sleep(0) gives up the rest of the time slice; INFINITE never returns.
ZEL_PLATFORM_API void Sleep(DWORD dwMilliseconds);
