// Virtual time for tests: a clock that the platform's waits, timers and
// Sleep run on once it is installed, moved by the layer when every thread
// waits (auto-advance) or by the test (Advance). See platform/kernel/clock.h
// for how time moves.
#pragma once

#include "platform/kernel/clock.h"

#include <atomic>
#include <chrono>
#include <memory>

namespace testsupport {

class VirtualClock final : public platform::SteppedClock {
public:
    // Starts at `start`, or at the real clock's reading (the steady clock in
    // milliseconds, as the platform reads it) when none is given.
    VirtualClock()
        : m_now(static_cast<ULONGLONG>(std::chrono::duration_cast<std::chrono::milliseconds>(
              std::chrono::steady_clock::now().time_since_epoch()).count()))
    {
    }
    explicit VirtualClock(ULONGLONG start) : m_now(start) {}

    ULONGLONG Now() const override { return m_now.load(); }
    void MoveTo(ULONGLONG now) override { m_now.store(now); }
    bool AutoAdvance() const override { return m_autoAdvance.load(); }

    // Moves time forward by `ms` deadline by deadline (platform::AdvanceClock).
    void Advance(ULONGLONG ms) { platform::AdvanceClock(*this, ms); }
    // On by default.
    void SetAutoAdvance(bool on) { m_autoAdvance.store(on); }

private:
    std::atomic<ULONGLONG> m_now;
    std::atomic<bool> m_autoAdvance{true};
};

// Installs a virtual clock for its lifetime.
class ScopedVirtualClock {
public:
    ScopedVirtualClock() : ScopedVirtualClock(std::make_shared<VirtualClock>()) {}
    explicit ScopedVirtualClock(ULONGLONG start) : ScopedVirtualClock(std::make_shared<VirtualClock>(start)) {}
    ~ScopedVirtualClock() { platform::SetClock(nullptr); }
    ScopedVirtualClock(const ScopedVirtualClock&) = delete;
    ScopedVirtualClock& operator=(const ScopedVirtualClock&) = delete;

    VirtualClock* operator->() const { return m_clock.get(); }
    VirtualClock& operator*() const { return *m_clock; }

private:
    explicit ScopedVirtualClock(std::shared_ptr<VirtualClock> clock) : m_clock(std::move(clock)) { platform::SetClock(m_clock); }

    std::shared_ptr<VirtualClock> m_clock;
};

} // namespace testsupport
