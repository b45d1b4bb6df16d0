// The measuring areas of the conductivity sensors: eleven areas (0 to 10)
// of four parameters (registers 5474 to 5481), of which the sensor shows
// the one whose number was last written to 5472. Writing the number alone
// brings that area's parameters into view; writing parameters stores them
// in the area shown (or selected by the same write).
#pragma once

#include "sim/RegisterStore.h"

#include <array>
#include <cstdint>
#include <vector>

namespace sim {

class MeasuringAreas {
public:
    static constexpr std::uint32_t kAreaRegister = 5472;
    static constexpr std::uint32_t kFirstParameter = 5474;
    static constexpr std::uint32_t kParameterRegisters = 8;
    static constexpr std::uint32_t kAreas = 11;

    // Areas of a sensor that has them: each area's eight registers; area 0
    // is put into view.
    void Set(RegisterStore& store, const std::vector<std::array<std::uint16_t, kParameterRegisters>>& areas);
    bool Present() const { return !m_areas.empty(); }

    // After a write of [first, first + count).
    void AfterWrite(RegisterStore& store, std::uint32_t first, std::uint32_t count);

private:
    std::vector<std::array<std::uint16_t, kParameterRegisters>> m_areas;
};

} // namespace sim
