// One simulated sensor on the bus: answers Modbus RTU requests (functions
// 3, 4 and 16) from its register store.
#pragma once

#include "sim/CalibrationPoints.h"
#include "sim/ChannelUnits.h"
#include "sim/MeasuringAreas.h"
#include "sim/CalibrationSetBanks.h"
#include "sim/OperatorLogin.h"
#include "sim/RegisterStore.h"
#include "sim/RtuFrame.h"
#include "sim/SensorClock.h"
#include "sim/SensorFixture.h"
#include "sim/StatusHistory.h"
#include "sim/WriteLog.h"

#include <optional>

namespace sim {

// Register 4096 holds the sensor's own bus address (low word).
constexpr std::uint32_t kAddressRegister = 4096;
// Register 4102 holds the index of the sensor's baud rate.
constexpr std::uint32_t kBaudRegister = 4102;

class ModbusSensor {
public:
    ModbusSensor(const SensorProfile& profile, std::uint8_t address, const LevelPasswords& passwords = {});

    std::uint8_t Address() const { return m_address; }
    const SensorProfile& Profile() const { return *m_profile; }
    RegisterStore& Store() { return m_store; }
    const RegisterStore& Store() const { return m_store; }

    // Whether the sensor answers a request to `address` (its own, or 0).
    bool Accepts(std::uint8_t address) const { return address == m_address || address == 0; }
    // The baud rate the sensor was set to by a write of its baud register,
    // 0 while none was written: from then on, where the simulator follows
    // line speeds, it hears only a line at that rate (the reply to the
    // write itself still goes out at the old one).
    unsigned LineBaud() const { return m_lineBaud; }
    // Whether a request at the line's baud rate (0: unknown) reaches it.
    bool Hears(unsigned lineBaud) const { return m_lineBaud == 0 || lineBaud == 0 || lineBaud == m_lineBaud; }

    // The reply to a request with a valid CRC: the answer, or an exception
    // reply (1 unknown function, 2 register outside the map, 3 bad count or
    // an address outside 1-247 for register 4096). A write that the sensor
    // accepted goes to `written`; one to register 4096 moves the sensor to
    // the new address (the reply still comes from the old one), one of a
    // baud index of the table (0: 1200 ... 7: 115200) to register 4102 to
    // that baud rate (LineBaud). Writes to
    // the login and password registers go through the operator login: only
    // the four registers from 4288 or from 4292 at once (else exception 3);
    // a password change the login level does not allow is exception 3.
    // A write of another unit to a channel gives its values in that unit
    // (ChannelUnits).
    rtu::Bytes Answer(const rtu::Bytes& request, std::optional<WriteLogEntry>& written);
    // Words the sensor keeps in place of those a write carried (a clamp),
    // set as a write sets them: its clock and tables follow them.
    void Keep(std::uint32_t first, const std::vector<std::uint16_t>& words);

private:
    // What follows a write of `count` registers from `reg`.
    void Follow(std::uint32_t reg, std::uint32_t count);
    const SensorProfile* m_profile;
    std::uint8_t m_address;
    unsigned m_lineBaud = 0;
    RegisterStore m_store;
    SensorClock m_clock;
    ChannelUnits m_units;
    MeasuringAreas m_areas;
    CalibrationSetBanks m_sets;
    CalibrationPoints m_points;
    OperatorLogin m_login;
    StatusHistory m_history;
};

} // namespace sim
