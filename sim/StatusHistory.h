// The sensor's warning and error histories: thirteen entries each (0 the
// latest). Registers 4756-4767 show one warning entry (its number, its
// operating hours, its four warning words) and 4820-4831 one error entry;
// writing an entry number to the first two registers of a block shows that
// entry. A number beyond the history is refused.
#pragma once

#include "sim/RegisterStore.h"

#include <cstdint>
#include <vector>

namespace sim {

class StatusHistory {
public:
    static constexpr std::uint32_t kWarnings = 4756;
    static constexpr std::uint32_t kErrors = 4820;
    static constexpr std::uint32_t kEntries = 13;

    // Shows entry 0 of both histories.
    void Fill(RegisterStore& store) const;
    // Whether the sensor takes a write of these words at `first` (an entry
    // number must be one of the history's).
    bool Takes(std::uint32_t first, const std::vector<std::uint16_t>& words) const;
    // After a write of [first, first + count): a new entry number shows its
    // entry.
    void AfterWrite(RegisterStore& store, std::uint32_t first, std::uint32_t count) const;

    // The contents of an entry: the operating hours and the four words.
    struct Entry {
        float hours;
        std::uint32_t words[4];
    };
    static Entry Warning(std::uint32_t n);
    static Entry Error(std::uint32_t n);

private:
    static void Show(RegisterStore& store, std::uint32_t block, std::uint32_t n);
};

} // namespace sim
