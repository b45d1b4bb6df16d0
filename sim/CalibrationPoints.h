// The calibration points of a classic sensor: what a calibration request
// does to the point's registers. A value written to the value register of
// point 1 (5162) or point 2 (5194) calibrates that point with it: the
// status word shows the point calibrated, the value, the counter and the
// time follow. The product point takes command codes at 5340 (1: take a
// sample, 2: cancel, 3: take the sample's value as it is, 4: repeat) and a
// product value at 5322, which completes a pending sample.
#pragma once

#include "sim/RegisterStore.h"
#include "sim/SensorFixture.h"

#include <cstdint>

namespace sim {

class CalibrationPoints {
public:
    static constexpr std::uint32_t kPoint1 = 5152;
    static constexpr std::uint32_t kPoint2 = 5184;
    static constexpr std::uint32_t kProduct = 5312;
    static constexpr std::uint32_t kCommand = 5340;

    // Status bits of the product point: a sample taken and waiting for its
    // value (26), a sample being taken (28).
    static constexpr std::uint32_t kSampleTaken = 1u << 26;
    static constexpr std::uint32_t kSampling = 1u << 28;

    void Set(const SensorProfile& profile) { m_classic = profile.Generation() == 'M'; }
    // After a write of [first, first + count).
    void AfterWrite(RegisterStore& store, std::uint32_t first, std::uint32_t count);

private:
    static void Calibrated(RegisterStore& store, std::uint32_t block, float value);

    bool m_classic = false;
};

} // namespace sim
