// The calibration sets of a classic sensor: six banks of set data behind
// the selection register 9474. Registers 9504 to 9727 show the bank of the
// selected set; writing another one-bit selection keeps what the shown bank
// holds now and shows the newly selected one. A selection of no bit or of
// several bits changes nothing that is shown (the sensor ignores it).
#pragma once

#include "sim/RegisterStore.h"
#include "sim/SensorFixture.h"

#include <array>
#include <cstdint>
#include <vector>

namespace sim {

class CalibrationSetBanks {
public:
    static constexpr std::uint32_t kSelection = 9474;
    static constexpr std::uint32_t kFirst = 9504;
    static constexpr std::uint32_t kCount = 9728 - kFirst;

    // Fills the banks of the other sets beside the one the fixture shows;
    // nothing for a sensor of the new generation.
    void Fill(const SensorProfile& profile, const RegisterStore& store);
    // After a write of [first, first + count).
    void AfterWrite(RegisterStore& store, std::uint32_t first, std::uint32_t count);

private:
    static int SetOf(std::uint32_t selection);

    std::array<std::vector<std::uint16_t>, 6> m_banks;
    int m_shown = -1;
};

} // namespace sim
