#include "sim/WirelessAdapterSlots.h"

#include "sim/Crc16.h"

namespace sim {
namespace {

constexpr std::uint8_t kAccepted = 0x06;
constexpr std::uint8_t kEnd = 0x04;
constexpr std::uint8_t kNotAccepted = 0x15;
constexpr std::uint8_t kCancelled = 0x18;
constexpr std::size_t kBlock = 64;

} // namespace

// The adapter's configuration (entries 1 to 12), address, link quality,
// firmware and state, as a field unit on the dongle's network keeps them.
Bytes WirelessAdapterSlots::Entry(std::uint8_t entry, std::size_t slot) const
{
    auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    const std::string unit = std::to_string(slot + 1);
    switch (entry) {
    case 0x01: return text("Zel RF Adapter");
    case 0x02: return text("RA2407031" + unit);
    case 0x03: return text("HW 1.4");
    case 0x04: return text("11");
    case 0x05: return text("Field unit " + unit);
    case 0x06: return text("ZELNET-1");
    case 0x07: return text("AB12");
    case 0x08: return text("10 dBm");
    case 0x09: return text("5 s");
    case 0x0A: return text("3");
    case 0x0B: return text("2024-07-03");
    case 0x0C: return text("Battery 2027");
    case 0x0D: return {0x2A, 0x07, 0x00, static_cast<std::uint8_t>(0x05 + slot), 0xFF};
    case 0x0E: return text("LQI 0198\r\n"); // the page shows the first eight bytes
    case 0x0F: return text(m_firmware);
    case 0x10: return text("3.6 V");
    case 0x11: return text("4380 h");
    case 0x12: return text("1");
    default: return text("-");
    }
}

std::optional<Bytes> WirelessAdapterSlots::Answer(const Bytes& request, std::size_t slot)
{
    if (request.size() < 2 || slot >= kSlots)
        return std::nullopt;
    const std::uint8_t command = request[0];
    Bytes reply{static_cast<std::uint8_t>(command + 0x80), request[1]};
    Slot& s = m_slots[slot];
    switch (command) {
    case 0x6A: {
        if (request.size() < 3)
            return std::nullopt;
        Bytes data = Entry(request[2], slot);
        reply.insert(reply.end(), data.begin(), data.end());
        return reply;
    }
    case 0x6E:
        if (request.size() < 8 || m_faults.refuseAnnouncement) {
            reply.push_back(kNotAccepted);
            return reply;
        }
        s.announced = true;
        s.length = std::uint32_t(request[2]) << 24 | std::uint32_t(request[3]) << 16 | std::uint32_t(request[4]) << 8 | request[5];
        s.crc = static_cast<std::uint16_t>(request[6] | request[7] << 8);
        s.image.clear();
        s.indexes.clear();
        reply.push_back(kAccepted);
        return reply;
    case 0x6F:
        reply.push_back(AnswerBlock(s, request));
        return reply;
    default:
        return std::nullopt;
    }
}

std::uint8_t WirelessAdapterSlots::AnswerBlock(Slot& s, const Bytes& request)
{
    if (request.size() != 3 + kBlock || !s.announced)
        return kCancelled;
    const std::uint8_t index = request[2];
    s.indexes.push_back(index);
    const int number = static_cast<int>(s.image.size() / kBlock);
    if (m_faults.nakBlocks > 0) {
        --m_faults.nakBlocks;
        return kNotAccepted;
    }
    if (number == m_faults.cancelAt) {
        s.announced = false;
        return kCancelled;
    }
    if (number == m_faults.endAt)
        return kEnd;
    if (index != static_cast<std::uint8_t>(number))
        return index == static_cast<std::uint8_t>(number - 1) ? kAccepted : kNotAccepted; // a repeat of the last block
    s.image.insert(s.image.end(), request.begin() + 3, request.end());
    if (s.image.size() < s.length)
        return kAccepted;
    s.announced = false;
    if (s.image.size() != s.length || Crc16Modbus(s.image.data(), s.image.size()) != s.crc)
        return kCancelled;
    // A configuration table starts its first row with 0xF8 0x00.
    if (s.image.size() == 512 && s.image[0] == 0xF8 && s.image[1] == 0x00) {
        s.texts.clear();
        for (std::size_t row = 16; row < 28; ++row)
            s.texts.emplace_back(s.image.begin() + static_cast<std::ptrdiff_t>(16 * row),
                                 s.image.begin() + static_cast<std::ptrdiff_t>(16 * row + 16));
    }
    s.images.push_back(s.image);
    return kEnd;
}

} // namespace sim
