// Modbus RTU frames: building requests (for tests and tools) and finding the
// length of a request in a byte stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim::rtu {

using Bytes = std::vector<std::uint8_t>;

// Appends the CRC, low byte first.
void AppendCrc(Bytes& frame);
// True when the last two bytes are the CRC of the bytes before them.
bool CrcValid(const std::uint8_t* frame, std::size_t size);

// Function 3 or 4: address, function, start (0-based wire address), count.
Bytes ReadRequest(std::uint8_t address, std::uint8_t function, std::uint16_t start, std::uint16_t count);
// Function 16 with the given register values.
Bytes WriteRequest(std::uint8_t address, std::uint16_t start, const std::vector<std::uint16_t>& values);
// An exception reply: address, function | 0x80, code, CRC.
Bytes ExceptionReply(std::uint8_t address, std::uint8_t function, std::uint8_t code);

// The length of the request that starts at `data` as far as its header
// tells: 0 when more bytes are needed to know, and the maximum RTU frame
// size (256) for a function whose requests we do not know.
std::size_t RequestLength(const std::uint8_t* data, std::size_t size);

constexpr std::size_t kMaxFrame = 256;

} // namespace sim::rtu
