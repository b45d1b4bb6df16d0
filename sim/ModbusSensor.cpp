/*
 * Turns one Modbus RTU request into its reply, working on a register store that the constructor
 * fills from the profile. Reads let the clock act on the store and then copy words out. Writes are
 * checked first, then either go through the login or are stored and passed to Follow, which tells
 * the helper tables in turn. The address and the line speed change last, once the reply is built.
 */
#include "sim/ModbusSensor.h"

#include "sim/fixtures/FixtureGroups.h"

namespace sim {
namespace {
const unsigned kBaudRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
constexpr std::uint32_t kBaudIndexes = sizeof kBaudRates / sizeof kBaudRates[0];
} // namespace

ModbusSensor::ModbusSensor(const SensorProfile& profile, std::uint8_t address, const LevelPasswords& passwords)
    : m_profile(&profile), m_address(address), m_login(passwords)
{
    FillSensorRegisters(profile, m_store);
    m_sets.Fill(profile, m_store);
    m_points.Set(profile);
    m_history.Fill(m_store);
    // Set after the fills above, so the address passed in replaces whatever they put in this
    // register.
    m_store.SetLong(kAddressRegister, address);
    m_areas.Set(m_store, fixtures::MeasuringAreaRegisters(profile));
    m_units.Fill(m_store);
}

rtu::Bytes ModbusSensor::Answer(const rtu::Bytes& request, std::optional<WriteLogEntry>& written)
{
    // Stays empty for a read or a refused write.
    written.reset();
    const std::uint8_t address = request[0];
    const std::uint8_t function = request[1];
    auto word = [&](std::size_t at) { return static_cast<std::uint16_t>((request[at] << 8) | request[at + 1]); };

    if (function == 3 || function == 4) {
        if (request.size() != 8)
            return rtu::ExceptionReply(address, function, 3);
        const std::uint16_t start = word(2), count = word(4);
        if (count < 1 || count > 125)
            return rtu::ExceptionReply(address, function, 3);
        // The frame counts registers from 0 and the store from 1: a start of 4095 means register
        // 4096.
        if (!m_store.Defined(start + 1u, count))
            return rtu::ExceptionReply(address, function, 2);
        m_clock.BeforeRead(m_store, start + 1u, count);
        rtu::Bytes reply{address, function, static_cast<std::uint8_t>(2 * count)};
        for (auto w : m_store.Words(start + 1u, count)) {
            reply.push_back(static_cast<std::uint8_t>(w >> 8));
            reply.push_back(static_cast<std::uint8_t>(w & 0xFF));
        }
        rtu::AppendCrc(reply);
        return reply;
    }
    if (function == 16) {
        if (request.size() < 9)
            return rtu::ExceptionReply(address, function, 3);
        const std::uint16_t start = word(2), count = word(4);
        // Nine bytes surround the words: address, function, start (2), count (2), byte count and
        // CRC (2). Two registers thus need a byte count of 4 and 13 bytes in all.
        if (count < 1 || count > 123 || request[6] != 2 * count || request.size() != 9u + 2 * count)
            return rtu::ExceptionReply(address, function, 3);
        if (!m_store.Defined(start + 1u, count))
            return rtu::ExceptionReply(address, function, 2);
        WriteLogEntry entry{m_address, start + 1u, count, {}};
        for (std::uint16_t i = 0; i < count; ++i)
            entry.words.push_back(word(7 + 2 * i));
        const bool moves = entry.reg <= kAddressRegister && kAddressRegister < entry.reg + count;
        const std::uint16_t newAddress = moves ? entry.words[kAddressRegister - entry.reg] : 0;
        if (moves && (newAddress < 1 || newAddress > 247))
            return rtu::ExceptionReply(address, function, 3);
        // Only an index of the table moves the line; any other value is
        // just stored.
        const std::uint16_t baudIndex =
            entry.reg <= kBaudRegister && kBaudRegister < entry.reg + count ? entry.words[kBaudRegister - entry.reg] : kBaudIndexes;
        // Without the baud register in the write the index is 8, one past the table, so this is
        // false.
        const bool newBaud = baudIndex < kBaudIndexes;
        const auto longAt = [&](std::size_t i) { return entry.words[i] | (std::uint32_t(entry.words[i + 1]) << 16); };
        // True when the write touches any of registers 4288 to 4295, even in part; the next check
        // then lets through only a whole block of four.
        const bool login = entry.reg < kPasswordRegister + 4 && entry.reg + count > kLoginRegister;
        if (login && !((entry.reg == kLoginRegister || entry.reg == kPasswordRegister) && count == 4))
            return rtu::ExceptionReply(address, function, 3);
        if (login && entry.reg == kLoginRegister) {
            m_store.SetLong(kLoginRegister, m_login.Grant(longAt(0), longAt(2)));
            m_store.SetLong(kLoginRegister + 2, 0);
        } else if (login) {
            // The level is what register 4288 holds now; the new password goes to m_login and not
            // into the store.
            if (!m_login.Change(m_store.GetLong(kLoginRegister), longAt(0), longAt(2)))
                return rtu::ExceptionReply(address, function, 3);
        } else {
            // Asked before anything is stored, so a refused write leaves the registers as they
            // were.
            if (!m_history.Takes(entry.reg, entry.words))
                return rtu::ExceptionReply(address, function, 3);
            m_store.SetWords(entry.reg, entry.words);
            Follow(entry.reg, count);
        }
        rtu::Bytes reply(request.begin(), request.begin() + 6);
        rtu::AppendCrc(reply);
        if (moves)
            m_address = static_cast<std::uint8_t>(newAddress);
        if (newBaud)
            m_lineBaud = kBaudRates[baudIndex];
        written = std::move(entry);
        return reply;
    }
    return rtu::ExceptionReply(address, function, 1);
}

void ModbusSensor::Follow(std::uint32_t reg, std::uint32_t count)
{
    m_clock.AfterWrite(m_store, reg, count);
    m_units.AfterWrite(m_store, reg, count);
    m_areas.AfterWrite(m_store, reg, count);
    m_sets.AfterWrite(m_store, reg, count);
    m_points.AfterWrite(m_store, reg, count);
    m_history.AfterWrite(m_store, reg, count);
}

// Skips the checks of Answer and leaves m_address and m_lineBaud alone, even when the words cover
// their registers.
void ModbusSensor::Keep(std::uint32_t first, const std::vector<std::uint16_t>& words)
{
    m_store.SetWords(first, words);
    Follow(first, static_cast<std::uint32_t>(words.size()));
}

} // namespace sim
