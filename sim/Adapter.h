// A wireless adapter (or radio dongle) in front of the simulated sensors,
// speaking the adapter framing protocol: the query commands, the dongle's
// data entries and Modbus requests wrapped for one of its devices.
#pragma once

#include "sim/AdapterFraming.h"
#include "sim/AdapterKind.h"
#include "sim/ModbusSensor.h"
#include "sim/WirelessAdapterSlots.h"

#include <functional>
#include <optional>

namespace sim {

class Adapter {
public:
    static constexpr std::size_t kSlots = 8;

    explicit Adapter(AdapterKind kind);

    // The device byte under which the adapter lists sensor `index`.
    static std::uint8_t DeviceByte(std::size_t index) { return static_cast<std::uint8_t>(0x11 + index); }
    // A Bluetooth sensor answers on its own link, which the Bluetooth
    // adapter connects to one sensor at a time, at this Modbus address
    // (whatever address it has in the simulator); a sensor behind the radio
    // adapter answers at its own, which the adapter tells (0x62).
    static constexpr std::uint8_t kBluetoothSensorAddress = 1;
    // The Modbus address at which the sensor answers behind an adapter of
    // this kind.
    std::uint8_t LinkAddress(const ModbusSensor& sensor) const
    {
        return m_kind == AdapterKind::Bluetooth ? kBluetoothSensorAddress : sensor.Address();
    }

    // Passes a wrapped Modbus request to sensor `index`; its reply, or
    // nothing when the sensor does not answer.
    using ModbusRoute = std::function<std::optional<Bytes>(std::size_t index, const Bytes& request)>;

    // The reply payload (command + 0x80 first) to a request payload, or
    // nothing when the adapter stays silent.
    std::optional<Bytes> Answer(const Bytes& request, const std::vector<ModbusSensor>& sensors, const ModbusRoute& modbus);

    AdapterKind Kind() const { return m_kind; }
    // Whether the Bluetooth adapter holds a link to the device in `slot`
    // (its last link command a connect).
    bool LinkOpen(std::size_t slot) const { return slot < kSlots && m_bleState[slot] == 0x10; }
    // Devices listed after the sensors' with no sensor behind them.
    void SetEmptyDevices(std::size_t count) { m_emptyDevices = count; }
    // The dongle's firmware identification (data entry 15); empty: the
    // default of its link, which names the firmware files of its kind.
    void SetDongleFirmware(const std::string& text) { m_dongleFirmware = text; }
    // The dongle's configuration table as it arrived (its twelve texts,
    // padding kept): the dongle answers entries 1 to 12 with them from then
    // on. Empty before any arrived.
    void KeepDongleTable(const std::vector<std::string>& texts) { m_dongleTable = texts; }
    const std::vector<std::string>& DongleTable() const { return m_dongleTable; }
    // The wireless adapters in the device slots (data entries and their
    // block transfer).
    WirelessAdapterSlots& Slots() { return m_slots; }
    const WirelessAdapterSlots& Slots() const { return m_slots; }

private:
    // The slot of a device byte listed; the slots from sensorCount on have
    // no sensor behind them.
    std::optional<std::size_t> Device(std::uint8_t deviceByte, std::size_t sensorCount) const;
    Bytes DongleEntry(std::uint8_t entry) const;

    AdapterKind m_kind;
    std::uint8_t m_mode48;               // mode of command 0x48 (wireless adapter)
    std::uint8_t m_mode3C;               // mode of command 0x3C (Bluetooth adapter)
    std::uint8_t m_bleState[kSlots];     // last BLE command per device (upper four bits)
    std::uint8_t m_radioLink[kSlots];    // last link command of 0x68 per device
    WirelessAdapterSlots m_slots;
    std::string m_dongleFirmware;
    std::vector<std::string> m_dongleTable;
    std::size_t m_emptyDevices = 0;
};

} // namespace sim
