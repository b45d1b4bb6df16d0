// The calibration points of a classic sensor: what a calibration request
// does to the point's registers. A value written to the value register of
// point 1 (5162) or point 2 (5194) calibrates that point with it: the
// status word shows the point calibrated, the value, the counter and the
// time follow. The product point takes command codes at 5340 (1: take a
// sample, 2: cancel, 3: take the sample's value as it is, 4: repeat) and a
// product value at 5322, which completes a pending sample. A new
// generation's point takes a command (code, value) after its status word:
// 2 and 4 calibrate points 1 and 2, 1 resets them; point 6 takes a sample
// with 16 and finishes it with 32, 64 cancels.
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

    // The new generation's points 1, 2 and 6 take a command block (code,
    // value) two registers after their status word.
    static constexpr std::uint32_t kNewPoints[3] = {10312, 11032, 13912};

    void Set(const SensorProfile& profile) { m_classic = profile.Generation() == 'M'; }
    // After a write of [first, first + count).
    void AfterWrite(RegisterStore& store, std::uint32_t first, std::uint32_t count);

private:
    static void Calibrated(RegisterStore& store, std::uint32_t block, float value);
    void NewCommand(RegisterStore& store, std::uint32_t point);

    bool m_classic = false;
};

} // namespace sim
