// The wireless adapters in the device slots behind the radio link: their
// data entries (0x6A), and their firmware or configuration table by their
// block transfer: an announcement (0x6E: length, CRC-16/MODBUS) and blocks
// of 64 bytes (0x6F), each answered 0x06, 0x04 after the last one, 0x15 for
// a block not taken, 0x18 when the adapter gives up.
#pragma once

#include "sim/AdapterKind.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sim {

using Bytes = std::vector<std::uint8_t>;

struct AdapterTransferFaults {
    bool refuseAnnouncement = false;
    int nakBlocks = 0;   // answer the next N blocks 0x15
    int cancelAt = -1;   // answer 0x18 to this block
    int endAt = -1;      // answer 0x04 to this block
    int lostEnds = 0;    // the next N transfers taken whole: the answer
                         // 0x04 that ends each is lost on its way
};

class WirelessAdapterSlots {
public:
    static constexpr std::size_t kSlots = 8;

    // The adapters of the link's kind: radio adapters, or Bluetooth ones.
    explicit WirelessAdapterSlots(AdapterKind kind) : m_kind(kind) {}

    // The reply payload (command + 0x80, device byte, data) to a request
    // for the adapter in `slot`; nothing for a command it does not serve.
    std::optional<Bytes> Answer(const Bytes& request, std::size_t slot);

    // The images received whole, in order.
    const std::vector<Bytes>& Images(std::size_t slot) const { return m_slots.at(slot).images; }
    // The twelve texts of the last configuration table received (the
    // adapter answers its entries 1 to 12 with them from then on).
    const std::vector<std::string>& Texts(std::size_t slot) const { return m_slots.at(slot).texts; }
    // The index of every block received, repeats included.
    const std::vector<std::uint8_t>& BlockIndexes(std::size_t slot) const { return m_slots.at(slot).indexes; }
    void SetFaults(const AdapterTransferFaults& faults) { m_faults = faults; }
    // Whether the answer just given is lost on its way (a fault), once.
    bool TakeLost() { return std::exchange(m_lost, false); }
    // The adapters' firmware identification (data entry 15); empty: the
    // default of their kind, which names the firmware files they take.
    void SetFirmware(const std::string& text) { m_firmware = text; }

private:
    struct Slot {
        bool announced = false;
        std::uint32_t length = 0;
        std::uint16_t crc = 0;
        Bytes image;
        std::vector<Bytes> images;
        std::vector<std::string> texts;
        std::vector<std::uint8_t> indexes;
    };
    Bytes Entry(std::uint8_t entry, std::size_t slot) const;
    std::uint8_t AnswerBlock(Slot& slot, const Bytes& request);

    std::array<Slot, kSlots> m_slots;
    AdapterKind m_kind;
    AdapterTransferFaults m_faults;
    bool m_lost = false;
    std::string m_firmware;
};

} // namespace sim
