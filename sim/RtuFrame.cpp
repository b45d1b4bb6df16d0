/*
 * Builds Modbus RTU requests and exception replies as byte vectors, checks their CRC and measures
 * the request at the head of a byte stream. The builders write 16-bit header fields and register
 * values high byte first and call AppendCrc last, because the CRC covers every byte in front of
 * it.
 */
#include "sim/RtuFrame.h"

#include "sim/Crc16.h"

namespace sim::rtu {

void AppendCrc(Bytes& frame)
{
    std::uint16_t crc = Crc16Modbus(frame.data(), frame.size());
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
}

bool CrcValid(const std::uint8_t* frame, std::size_t size)
{
    // With fewer than three bytes nothing stands in front of the CRC, and size - 2 would wrap
    // around for 0 or 1.
    if (size < 3)
        return false;
    std::uint16_t crc = Crc16Modbus(frame, size - 2);
    return frame[size - 2] == (crc & 0xFF) && frame[size - 1] == (crc >> 8);
}

Bytes ReadRequest(std::uint8_t address, std::uint8_t function, std::uint16_t start, std::uint16_t count)
{
    Bytes f{address, function, static_cast<std::uint8_t>(start >> 8), static_cast<std::uint8_t>(start & 0xFF),
            static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count & 0xFF)};
    AppendCrc(f);
    return f;
}

Bytes WriteRequest(std::uint8_t address, std::uint16_t start, const std::vector<std::uint16_t>& values)
{
    auto count = static_cast<std::uint16_t>(values.size());
    // The byte count has one byte, so the list may hold 127 values (254 bytes) at most.
    Bytes f{address, 16, static_cast<std::uint8_t>(start >> 8), static_cast<std::uint8_t>(start & 0xFF),
            static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count & 0xFF),
            static_cast<std::uint8_t>(2 * count)};
    for (auto v : values) {
        f.push_back(static_cast<std::uint8_t>(v >> 8));
        f.push_back(static_cast<std::uint8_t>(v & 0xFF));
    }
    AppendCrc(f);
    return f;
}

Bytes ExceptionReply(std::uint8_t address, std::uint8_t function, std::uint8_t code)
{
    Bytes f{address, static_cast<std::uint8_t>(function | 0x80), code};
    AppendCrc(f);
    return f;
}

std::size_t RequestLength(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    switch (data[1]) {
    case 3:
    case 4:
        return 8;
    case 16:
        // Seven header bytes, the data and two CRC bytes: two registers give data[6] = 4 and a
        // length of 13.
        return size < 7 ? 0 : 9 + static_cast<std::size_t>(data[6]);
    default:
        return kMaxFrame;
    }
}

} // namespace sim::rtu
