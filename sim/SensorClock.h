// The sensor's clock: registers 8232/8233 hold a 32-bit count of seconds
// (low word first) that runs on by itself. A write sets it; a read sees it
// advanced by the seconds that passed since.
#pragma once

#include "sim/RegisterStore.h"

#include <chrono>
#include <cstdint>

namespace sim {

class SensorClock {
public:
    static constexpr std::uint32_t kRegister = 8232;

    // Starts from the local wall-clock time counted as if it were UTC, as
    // the sensor is set from a PC.
    SensorClock();

    // Before a read of [first, first + count): puts the running value into
    // the store when the read covers the clock.
    void BeforeRead(RegisterStore& store, std::uint32_t first, std::uint32_t count) const;
    // After a write of [first, first + count): a write that covers the clock
    // sets it to the value written.
    void AfterWrite(const RegisterStore& store, std::uint32_t first, std::uint32_t count);

private:
    static bool Covers(std::uint32_t first, std::uint32_t count) { return first <= kRegister + 1 && kRegister < first + count; }

    std::uint32_t m_value;
    std::chrono::steady_clock::time_point m_setAt;
};

} // namespace sim
