// The update exchange of a Bluetooth sensor after its update command: blocks
// of 72 image bytes (0x71, index, data) and a closing block (0x71, index,
// 34 times C0 DE, the CRC-32/MPEG-2 of the image), each answered through
// the adapter with F1, the index and 0x06 (taken), 0x15 (send it again) or
// 0x18 (the sensor gives up), or with FF and an error number.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace sim {

using Bytes = std::vector<std::uint8_t>;

struct BluetoothUpdateFaults {
    int nakBlocks = 0;   // answer the next N blocks 0x15
    int errorAt = -1;    // answer this block (counted from 0) FF, errorNumber
    int errorNumber = 1;
    int silentFrom = -1; // no answer from this block on
    // Counted as the blocks arrive, repeats included:
    int lostAt = -1;  // this block is taken, but its answer is lost
    int staleAt = -1; // this block is not taken (0x15), and that answer
                      // comes behind the answer the block before got,
                      // sent again (as a relay that held it)
};

class BluetoothSensorUpdate {
public:
    static constexpr std::uint8_t Command = 0x71;
    static constexpr std::size_t kBlock = 72;

    void Begin(std::uint8_t address);
    bool Active() const { return m_active; }
    std::uint8_t Address() const { return m_address; }

    // The reply data to a block; nothing when the sensor stays silent.
    std::optional<Bytes> Answer(const Bytes& payload);
    // Whether the last answer is to go behind a stale copy of the one
    // before; asked once.
    bool TakeStale() { return std::exchange(m_stale, false); }
    // The image of a finished exchange (CRC checked), once.
    bool TakeImage(Bytes& image);
    void SetFaults(const BluetoothUpdateFaults& faults) { m_faults = faults; }
    // The index of every block received, the closing block's included.
    const std::vector<std::uint8_t>& Indexes() const { return m_indexes; }

    static std::uint32_t Crc32Mpeg2(const Bytes& data);

private:
    // The sensor's own answer to a block (the `block`th to arrive).
    Bytes Take(const Bytes& payload, int block);

    bool m_active = false;
    std::uint8_t m_address = 0;
    Bytes m_image;
    std::vector<std::uint8_t> m_indexes;
    int m_blocks = 0; // blocks answered, repeats included
    bool m_stale = false;
    BluetoothUpdateFaults m_faults;
    std::optional<Bytes> m_finished;
};

} // namespace sim
