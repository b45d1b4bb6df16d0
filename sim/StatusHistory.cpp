#include "sim/StatusHistory.h"

namespace sim {

StatusHistory::Entry StatusHistory::Warning(std::uint32_t n)
{
    // Entry n > 0: measurement warning bit n - 1, and calibration warning
    // bit 5 on the odd entries; entry 0 holds none.
    if (n == 0)
        return {0.0f, {0, 0, 0, 0}};
    return {24.5f * static_cast<float>(n), {1u << (n - 1), (n % 2) ? 0x20u : 0u, 0, 0}};
}

StatusHistory::Entry StatusHistory::Error(std::uint32_t n)
{
    // Entry n > 0: interface error bit n + 3.
    if (n == 0)
        return {0.0f, {0, 0, 0, 0}};
    return {10.25f * static_cast<float>(n), {0, 0, 1u << (n + 3), 0}};
}

void StatusHistory::Show(RegisterStore& store, std::uint32_t block, std::uint32_t n)
{
    const Entry e = block == kWarnings ? Warning(n) : Error(n);
    store.SetLong(block, n);
    store.SetFloat(block + 2, e.hours);
    for (std::uint32_t i = 0; i < 4; ++i)
        store.SetLong(block + 4 + 2 * i, e.words[i]);
}

void StatusHistory::Fill(RegisterStore& store) const
{
    Show(store, kWarnings, 0);
    Show(store, kErrors, 0);
}

bool StatusHistory::Takes(std::uint32_t first, const std::vector<std::uint16_t>& words) const
{
    for (std::uint32_t block : {kWarnings, kErrors}) {
        if (first > block + 1 || first + words.size() <= block)
            continue;
        // Only the whole number, and only one the history holds.
        if (first != block || words.size() < 2)
            return false;
        if ((words[0] | (std::uint32_t(words[1]) << 16)) >= kEntries)
            return false;
    }
    return true;
}

void StatusHistory::AfterWrite(RegisterStore& store, std::uint32_t first, std::uint32_t count) const
{
    for (std::uint32_t block : {kWarnings, kErrors})
        if (first <= block && block < first + count)
            Show(store, block, store.GetLong(block));
}

} // namespace sim
