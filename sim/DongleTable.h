// The radio dongle's configuration table as it arrives by XModem: 32 rows
// of 16 bytes; row 0 is 00 F8 00 00 "ZEL" and nine bytes 0xFF, rows 16 to
// 27 hold the twelve texts (space-padded), all other rows 0xFF.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

constexpr std::size_t kDongleTableSize = 512;

// The twelve texts (16 characters each, padding kept), or nothing when the
// image is not such a table.
std::optional<std::vector<std::string>> DecodeDongleTable(const std::vector<std::uint8_t>& image);

} // namespace sim
