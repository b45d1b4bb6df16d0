// The units of the primary channels (0 to 4): a write of another unit to a
// channel's unit register (2090 + 64 i) gives the channel's value and
// limits in that unit, as a sensor converts its measurement. Units of one
// quantity convert into each other: oxygen (%-sat, %-vol, mg/l ppm, ug/l ppb),
// temperature (°C, °F), pressure (mbar, hPa), conductivity (uS/cm, mS/cm);
// a unit of another quantity leaves the numbers as they are.
#pragma once

#include "sim/RegisterStore.h"

#include <array>
#include <cstdint>

namespace sim {

class ChannelUnits {
public:
    static constexpr std::uint32_t kChannels = 5;

    // Takes the units the channels show now.
    void Fill(const RegisterStore& store);
    // After a write of [first, first + count): converts the channels whose
    // unit changed.
    void AfterWrite(RegisterStore& store, std::uint32_t first, std::uint32_t count);

private:
    std::array<std::uint32_t, kChannels> m_units{};
};

} // namespace sim
