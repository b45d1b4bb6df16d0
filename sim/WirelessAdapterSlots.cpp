/*
 * Answers requests to the simulated adapters, one slot per adapter. Answer picks the path by the
 * command byte: 0x6A reads a data entry through Entry, 0x6E opens a transfer, and 0x6F hands a
 * block to AnswerBlock, which needs that announcement first. A configuration table received whole
 * feeds back into Entry, which then prefers its texts to the built-in ones. Transfer state belongs
 * to the slot, while faults, the lost-answer flag and the firmware text are shared.
 */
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

// The adapter's configuration (entries 1 to 12, as the last table written
// holds them), address, link quality, firmware and state, as a field unit on
// its link keeps them: a second-generation radio adapter on the dongle's
// network, or a Bluetooth adapter, whose address is the one the link reports
// for it.
Bytes WirelessAdapterSlots::Entry(std::uint8_t entry, std::size_t slot) const
{
    auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    const std::vector<std::string>& written = m_slots[slot].texts;
    // Entry 1 is texts[0]; until a table has been received the list is empty and the built-in
    // values below answer instead.
    if (entry >= 1 && static_cast<std::size_t>(entry) <= written.size())
        return text(written[entry - 1]);
    const bool bluetooth = m_kind == AdapterKind::Bluetooth;
    auto pick = [&](const char* radio, const char* bt) { return text(bluetooth ? bt : radio); };
    const std::string unit = std::to_string(slot + 1);
    // Texts count units from 1, address bytes from 0: slot 2 is Field unit 3, with a radio address
    // ending 0x07 0xFF.
    const auto device = static_cast<std::uint8_t>(slot);
    switch (entry) {
    case 0x01: return pick("Zel RF Adapter", "Zel BT Adapter");
    case 0x02: return text((bluetooth ? "BA2409121" : "RA2407031") + unit);
    case 0x03: return pick("HW 1.4", "HW 2.0");
    case 0x04: return pick("11", "adaptive");
    case 0x05: return text("Field unit " + unit);
    case 0x06: return pick("ZELNET-1", "ZEL-BT");
    case 0x07: return pick("AB12", "4F2A");
    case 0x08: return pick("10 dBm", "4 dBm");
    case 0x09: return text("5 s");
    case 0x0A: return text("3");
    case 0x0B: return pick("2024-07-03", "2024-09-12");
    case 0x0C: return pick("Battery 2027", "Battery 2028");
    case 0x0D:
        if (bluetooth)
            return {0x25, 0x4E, 0x11, static_cast<std::uint8_t>(0x30 + device)};
        return {0x2A, 0x07, 0x00, static_cast<std::uint8_t>(0x05 + device), 0xFF};
    case 0x0E: return pick("LQI 0198\r\n", "RSSI -61\r\n"); // the page shows the first eight bytes
    case 0x0F:
        if (!m_firmware.empty())
            return text(m_firmware);
        return pick("KD2MS002", "KD0MB002");
    case 0x10: return text("3.6 V");
    case 0x11: return pick("4380 h", "2190 h");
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
        // The length comes high byte first, the CRC low byte first: 00 00 02 00 is 512, and 34 12
        // is 0x1234.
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
    // Recorded before the faults and the order check, so refused and repeated blocks show up as
    // well.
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
    // The index is one byte and wraps: with 256 blocks stored, index 0 is the next block and 255
    // the repeat, which is acknowledged but not stored again.
    if (index != static_cast<std::uint8_t>(number))
        return index == static_cast<std::uint8_t>(number - 1) ? kAccepted : kNotAccepted; // a repeat of the last block
    s.image.insert(s.image.end(), request.begin() + 3, request.end());
    if (s.image.size() < s.length)
        return kAccepted;
    s.announced = false;
    // The image grows by whole blocks, so a length that is not a multiple of 64 fails here: 100
    // announced gives 128 received and the answer 0x18.
    if (s.image.size() != s.length || Crc16Modbus(s.image.data(), s.image.size()) != s.crc)
        return kCancelled;
    // A configuration table starts its first row with 0xF8 0x00.
    if (s.image.size() == 512 && s.image[0] == 0xF8 && s.image[1] == 0x00) {
        // Rows are 16 bytes, so rows 16 to 27 are bytes 256 to 447; each text keeps its full 16
        // bytes.
        s.texts.clear();
        for (std::size_t row = 16; row < 28; ++row)
            s.texts.emplace_back(s.image.begin() + static_cast<std::ptrdiff_t>(16 * row),
                                 s.image.begin() + static_cast<std::ptrdiff_t>(16 * row + 16));
    }
    s.images.push_back(s.image);
    // The image is already stored and the transfer closed, so a sender that repeats its last block
    // after the lost answer gets 0x18.
    if (m_faults.lostEnds > 0) {
        --m_faults.lostEnds;
        m_lost = true;
    }
    return kEnd;
}

} // namespace sim
