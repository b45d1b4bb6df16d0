#include "sim/Adapter.h"

#include <string>

namespace sim {
namespace {

Bytes ErrorReply(std::uint8_t command, std::uint8_t code)
{
    return {static_cast<std::uint8_t>((command + 0x80) | 0x0F), code};
}

// Error codes of an error reply.
constexpr std::uint8_t kUnknownCommand = 0;
constexpr std::uint8_t kUnknownDevice = 3;
constexpr std::uint8_t kBadRequest = 4;

} // namespace

Adapter::Adapter(AdapterKind kind) : m_kind(kind), m_mode48(0x10), m_mode3C(0x01), m_slots(kind)
{
    for (std::size_t i = 0; i < kSlots; ++i) {
        m_bleState[i] = 0x20; // disconnected
        m_radioLink[i] = 0x10; // closed
    }
}

std::optional<std::size_t> Adapter::Device(std::uint8_t deviceByte, std::size_t sensorCount) const
{
    for (std::size_t i = 0; i < sensorCount + m_emptyDevices && i < kSlots; ++i)
        if (DeviceByte(i) == deviceByte)
            return i;
    return std::nullopt;
}

Bytes Adapter::DongleEntry(std::uint8_t entry) const
{
    auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    const bool bluetooth = m_kind == AdapterKind::Bluetooth;
    auto pick = [&](const char* radio, const char* bt) { return text(bluetooth ? bt : radio); };
    // Its configuration (entries 1 to 12, as the last table written holds
    // them), address, link quality, firmware and state, as the dongle of its
    // link keeps them.
    if (entry >= 1 && static_cast<std::size_t>(entry) <= m_dongleTable.size())
        return text(m_dongleTable[entry - 1]);
    switch (entry) {
    case 0x01: return pick("Zel RF Dongle", "Zel BT Dongle");
    case 0x02: return pick("DG24061101", "DB24091201");
    case 0x03: return pick("HW 2.1", "HW 3.0");
    case 0x04: return pick("11", "adaptive");
    case 0x05: return text("Control room  ");
    case 0x06: return pick("ZELNET-1", "ZEL-BT");
    case 0x07: return pick("AB12", "4F2A");
    case 0x08: return pick("10 dBm", "4 dBm");
    case 0x09: return text("5 s");
    case 0x0A: return text("3");
    case 0x0B: return pick("2024-06-11", "2024-09-12");
    case 0x0C: return pick("Spare DG24061102", "Spare DB24091202");
    case 0x0D: return bluetooth ? Bytes{0x00, 0x80, 0x25, 0x4E, 0x10, 0x01} : Bytes{0x12, 0xAB, 0x34, 0xCD};
    case 0x0E: return pick("LQI 0231", "RSSI -58");
    case 0x10: return text("5.0 V");
    case 0x11: return pick("8760 h", "2190 h");
    case 0x12: return text("2");
    // The firmware identification: its first five characters name the
    // firmware files of the dongle's kind; the Bluetooth dongle names its
    // hardware too, whose port mode the serial settings look after.
    case 0x0F:
        if (!m_dongleFirmware.empty())
            return text(m_dongleFirmware);
        return pick("TNVMS002", "TNVMB003 TNVGB");
    default: return text("-");
    }
}

std::optional<Bytes> Adapter::Answer(const Bytes& request, const std::vector<ModbusSensor>& sensors, const ModbusRoute& modbus)
{
    if (request.empty())
        return std::nullopt;
    const std::uint8_t command = request[0];
    const std::uint8_t reply = static_cast<std::uint8_t>(command + 0x80);
    if (request.size() < 2)
        return ErrorReply(command, kBadRequest);
    const std::uint8_t sub = request[1];
    auto device = Device(sub, sensors.size());
    // An adapter with nothing behind it.
    const bool empty = device && *device >= sensors.size();

    switch (command) {
    case 0x40: { // device list
        Bytes r{reply, sub};
        for (std::size_t i = 0; i < kSlots; ++i)
            r.push_back(i < sensors.size() + m_emptyDevices ? DeviceByte(i) : 0);
        return r;
    }
    case 0x4A: { // dongle data entry
        if (request.size() < 3 || request[2] < 0x01 || request[2] > 0x12)
            return ErrorReply(command, kUnknownDevice);
        Bytes r{reply, sub};
        Bytes data = DongleEntry(request[2]);
        r.insert(r.end(), data.begin(), data.end());
        return r;
    }
    case 0x48: // adapter mode: 0 asks, anything else sets
        if (sub != 0)
            m_mode48 = sub;
        return Bytes{reply, m_mode48};
    case 0x3C:
        if (sub != 0)
            m_mode3C = sub;
        return Bytes{reply, m_mode3C};
    case 0x62: // Modbus address of a device
        if (!device)
            return ErrorReply(command, kUnknownDevice);
        if (empty)
            return Bytes{reply, sub};
        return Bytes{reply, sub, LinkAddress(sensors[*device])};
    case 0x64: { // radio address of a device
        if (!device)
            return ErrorReply(command, kUnknownDevice);
        Bytes r{reply, sub};
        if (m_kind == AdapterKind::Bluetooth)
            r.insert(r.end(), {0x00, 0x80, 0x25, 0x4E, 0x11, static_cast<std::uint8_t>(0x30 + *device)});
        else
            r.insert(r.end(), {0x00, 0x13, 0xA2, 0x00, 0x41, 0x5C, 0x3B, static_cast<std::uint8_t>(0x10 + *device)});
        return r;
    }
    case 0x68: // open (0x50) or close (0x10) the radio link
        if (!device || request.size() < 3)
            return ErrorReply(command, device ? kBadRequest : kUnknownDevice);
        m_radioLink[*device] = request[2];
        return Bytes{reply, sub, request[2]};
    case 0x70: { // Bluetooth link: 0x10 connect, 0x20 disconnect, 0x00 status
        if (m_kind != AdapterKind::Bluetooth)
            return ErrorReply(command, kUnknownCommand);
        if (!device || request.size() < 3)
            return ErrorReply(command, device ? kBadRequest : kUnknownDevice);
        if (request[2] != 0)
            m_bleState[*device] = request[2] & 0xF0;
        return Bytes{reply, sub, static_cast<std::uint8_t>(m_bleState[*device] | 0x03)};
    }
    case 0x01: { // a Modbus request for a device
        if (!device)
            return ErrorReply(command, kUnknownDevice);
        if (empty)
            return ErrorReply(command, kBadRequest);
        Bytes rtuRequest(request.begin() + 2, request.end());
        auto rtuReply = modbus(*device, rtuRequest);
        if (!rtuReply)
            return std::nullopt;
        Bytes r{reply, sub};
        r.insert(r.end(), rtuReply->begin(), rtuReply->end());
        return r;
    }
    case 0x6A: // an adapter's data entry, firmware announcement and blocks
    case 0x6E:
    case 0x6F: {
        if (!device)
            return ErrorReply(command, kUnknownDevice);
        // A sensor of the new generation on the Bluetooth link is a
        // Bluetooth device itself, not behind an adapter: it has no
        // adapter entries.
        if (m_kind == AdapterKind::Bluetooth && !empty && sensors[*device].Profile().Generation() == 'H')
            return ErrorReply(command, kUnknownCommand);
        auto r = m_slots.Answer(request, *device);
        return r ? *r : ErrorReply(command, kBadRequest);
    }
    default:
        return ErrorReply(command, kUnknownCommand);
    }
}

} // namespace sim
