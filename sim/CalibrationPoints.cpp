/*
 * Imitates what a sensor does to its own registers after a calibration write. AfterWrite gets the
 * written range once the values are in the store and goes by the register map: the classic one
 * reacts to point values and a product command, the other hands each point's command to
 * NewCommand. Handled commands are cleared, and a completed classic calibration goes through
 * Calibrated.
 */
#include "sim/CalibrationPoints.h"

namespace sim {
namespace {

bool Covers(std::uint32_t first, std::uint32_t count, std::uint32_t reg) { return first <= reg && reg < first + count; }

} // namespace

void CalibrationPoints::Calibrated(RegisterStore& s, std::uint32_t block, float value)
{
    s.SetLong(block + 6, 0);
    s.SetFloat(block + 10, value);
    s.SetLong(block + 16, s.GetLong(block + 16) + 1);
    s.SetLong(block + 30, s.GetLong(block + 30) + 86400);
}

void CalibrationPoints::NewCommand(RegisterStore& s, std::uint32_t point)
{
    const std::uint32_t code = s.GetLong(point + 2);
    const std::uint32_t counter = point + 24 + 32 * 3 + 4;
    const bool six = point == kNewPoints[2];
    // Codes 2 and 4 complete at every point. The third point also completes on bit 32 in any mix,
    // so there 48 completes instead of taking a sample as 16 does.
    if (code == 2 || code == 4 || (six && (code & 32))) {
        s.SetLong(point, 0);
        s.SetLong(counter, s.GetLong(counter) + 1);
    } else if (code == 1 && !six) {
        s.SetLong(point, 0x1000);
    } else if (code == 16 && six) {
        s.SetLong(point, 1u << 28); // a sample taken, waiting for its value
    } else if (six) {
        s.SetLong(point, 0);
    }
    // A command does not stay.
    s.SetLong(point + 2, 0);
    s.SetLong(point + 4, 0);
}

void CalibrationPoints::AfterWrite(RegisterStore& s, std::uint32_t first, std::uint32_t count)
{
    if (!m_classic) {
        for (std::uint32_t point : kNewPoints)
            if (Covers(first, count, point + 2))
                NewCommand(s, point);
        return;
    }
    // Writing the value is itself the calibration at these two points; no command is needed.
    for (std::uint32_t block : {kPoint1, kPoint2})
        if (Covers(first, count, block + 10))
            Calibrated(s, block, s.GetFloat(block + 10));
    if (Covers(first, count, kProduct + 10)) {
        // A product value completes a pending sample.
        const std::uint32_t status = s.GetLong(kProduct + 6);
        // Completing sets the status to 0, so after command 1 the first value counts and a second
        // one is only stored.
        if (status & (kSampleTaken | kSampling | (1u << 27)))
            Calibrated(s, kProduct, s.GetFloat(kProduct + 10));
    }
    if (Covers(first, count, kCommand)) {
        switch (s.GetLong(kCommand)) {
        case 1:
            s.SetLong(kProduct + 6, kSampleTaken);
            break;
        case 2:
            s.SetLong(kProduct + 6, 0);
            break;
        case 3:
            Calibrated(s, kProduct, s.GetFloat(kProduct + 10));
            break;
        case 4:
            s.SetLong(kProduct + 6, kSampling);
            break;
        default:
            break;
        }
        // A command does not stay.
        s.SetLong(kCommand, 0);
    }
}

} // namespace sim
