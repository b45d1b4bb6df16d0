/*
 * Plays the sensor's side of a block-wise image transfer, with faults on demand. Begin opens an
 * exchange; Answer numbers each well-formed block and applies the silent, stale and lost faults
 * around Take, which stores data or checks the closing block. Reaching the CRC check ends the
 * exchange either way, and a matching image then waits for TakeImage.
 */
#include "sim/BluetoothSensorUpdate.h"

namespace sim {
namespace {
constexpr std::uint8_t kBlockReply = 0xF1;
constexpr std::uint8_t kAccepted = 0x06;
constexpr std::uint8_t kNotAccepted = 0x15;
constexpr std::uint8_t kCancelled = 0x18;

// Needs a payload of full length, which Answer has checked: bytes 2 to 69 are the marker pairs, 70
// to 73 the CRC.
bool IsClosing(const Bytes& payload)
{
    for (std::size_t i = 2; i < 70; i += 2)
        if (payload[i] != 0xC0 || payload[i + 1] != 0xDE)
            return false;
    return true;
}
} // namespace

// Works from the top bit down with no final inversion, so an empty image gives FFFFFFFF.
std::uint32_t BluetoothSensorUpdate::Crc32Mpeg2(const Bytes& data)
{
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::uint8_t b : data) {
        crc ^= std::uint32_t(b) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

void BluetoothSensorUpdate::Begin(std::uint8_t address)
{
    m_active = true;
    m_address = address;
    m_image.clear();
    m_indexes.clear();
    m_blocks = 0;
    m_stale = false;
}

std::optional<Bytes> BluetoothSensorUpdate::Answer(const Bytes& payload)
{
    if (!m_active || payload.size() != 2 + kBlock || payload[0] != Command)
        return std::nullopt;
    const std::uint8_t index = payload[1];
    // Counted before the faults are tried, so silent and refused blocks use up a number too.
    const int block = m_blocks++;
    m_indexes.push_back(index);
    if (m_faults.silentFrom >= 0 && block >= m_faults.silentFrom)
        return std::nullopt;
    if (block == m_faults.staleAt) {
        m_stale = true;
        return Bytes{kBlockReply, index, kNotAccepted};
    }
    // Runs before the answer is lost, so the image already has the block and its repeat is
    // accepted in Take.
    Bytes answer = Take(payload, block);
    if (block == m_faults.lostAt)
        return std::nullopt;
    return answer;
}

Bytes BluetoothSensorUpdate::Take(const Bytes& payload, int block)
{
    const std::uint8_t index = payload[1];
    if (block == m_faults.errorAt)
        return Bytes{0xFF, static_cast<std::uint8_t>(m_faults.errorNumber)};
    if (m_faults.nakBlocks > 0) {
        --m_faults.nakBlocks;
        return Bytes{kBlockReply, index, kNotAccepted};
    }
    if (IsClosing(payload)) {
        const std::uint32_t crc = std::uint32_t(payload[70]) << 24 | std::uint32_t(payload[71]) << 16 | std::uint32_t(payload[72]) << 8 |
                                  payload[73];
        m_active = false;
        if (crc != Crc32Mpeg2(m_image))
            return Bytes{kBlockReply, index, kCancelled};
        m_finished = m_image;
        return Bytes{kBlockReply, index, kAccepted};
    }
    // Indexes wrap at 256. With 144 bytes held, 2 is expected: index 2 is appended, a repeated 1
    // is accepted without being stored twice, and 0 is refused.
    const auto expected = static_cast<std::uint8_t>(m_image.size() / kBlock);
    if (index == expected)
        m_image.insert(m_image.end(), payload.begin() + 2, payload.end());
    else if (index != static_cast<std::uint8_t>(expected - 1)) // not a repeat of the last one
        return Bytes{kBlockReply, index, kNotAccepted};
    return Bytes{kBlockReply, index, kAccepted};
}

bool BluetoothSensorUpdate::TakeImage(Bytes& image)
{
    if (!m_finished)
        return false;
    image = std::move(*m_finished);
    m_finished.reset();
    return true;
}

} // namespace sim
