/*
 * Keeps the eight parameter registers of each area in a table and copies between that table and
 * the register store: Set loads the table and selects area 0, AfterWrite then moves one area per
 * write.
 */
#include "sim/MeasuringAreas.h"

namespace sim {

void MeasuringAreas::Set(RegisterStore& store, const std::vector<std::array<std::uint16_t, kParameterRegisters>>& areas)
{
    m_areas = areas;
    // Without areas the register keeps what the fixture put there (the
    // classic oxygen sensor's quality index).
    if (!Present() && store.Defined(kAreaRegister, 2))
        return;
    store.SetLong(kAreaRegister, 0);
    AfterWrite(store, kAreaRegister, 2);
}

void MeasuringAreas::AfterWrite(RegisterStore& store, std::uint32_t first, std::uint32_t count)
{
    const std::uint32_t end = first + count;
    if (!Present() || end <= kAreaRegister || first >= kFirstParameter + kParameterRegisters)
        return;
    const std::uint32_t area = store.GetLong(kAreaRegister);
    if (area >= m_areas.size())
        return;
    auto& kept = m_areas[area];
    // A write of 5472 and 5473 alone ends at 5474 and loads the area into view; one that reaches
    // 5474 or beyond saves the view.
    if (end > kFirstParameter) {
        for (std::uint32_t i = 0; i < kParameterRegisters; ++i)
            kept[i] = store.Get(kFirstParameter + i);
    } else {
        for (std::uint32_t i = 0; i < kParameterRegisters; ++i)
            store.Set(kFirstParameter + i, kept[i]);
    }
}

} // namespace sim
