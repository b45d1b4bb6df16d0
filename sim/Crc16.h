// CRC-16/MODBUS: polynomial 0x8005 reflected (0xA001), initial 0xFFFF, no
// final XOR. Modbus RTU sends it low byte first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim {

std::uint16_t Crc16Modbus(const std::uint8_t* data, std::size_t size);

} // namespace sim
