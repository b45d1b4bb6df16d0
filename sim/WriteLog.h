// One register write that a simulated sensor accepted.
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

struct WriteLogEntry {
    std::uint8_t address = 0;  // the sensor's bus address at the time
    std::uint32_t reg = 0;     // first register number (1-based)
    std::uint16_t count = 0;
    std::vector<std::uint16_t> words;
};

} // namespace sim
