// Faults the simulator puts into its Modbus replies, on demand.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

enum class FaultKind {
    WrongCrc,     // the reply's CRC is wrong
    NoAnswer,     // no reply at all
    WrongAddress, // the reply comes from another address (value, default address + 1)
    Exception,    // an exception reply with code `value` instead of the answer
    Garbage,      // `value` bytes of noise instead of the reply (default 7)
    ShortReply,   // only the first `value` bytes of the reply (default half)
    Delay,        // the reply comes `value` ms late
    Echo,         // the request comes back in place of the reply
};

struct Fault {
    FaultKind kind = FaultKind::NoAnswer;
    int value = 0;
    bool once = false;        // one reply only, else until cleared
    std::uint8_t address = 0; // the sensor it concerns; 0 for every sensor
    // Only replies to requests that start at this register (1-based); 0
    // for every request. Set by tests, not from the command line.
    std::uint32_t reg = 0;
    // Only replies to requests of this function code (a write, 16, where
    // the reads of the same registers answer soundly); 0 for any. Set by
    // tests, not from the command line.
    std::uint8_t function = 0;
};

// "crc", "no-answer", "wrong-address[:A]", "exception:C", "garbage[:N]",
// "short[:N]", "delay:MS", "echo", each optionally followed by "@ADDRESS" and
// ",once". Nothing for a text it does not understand.
std::optional<Fault> ParseFault(const std::string& text);
std::string FaultName(FaultKind kind);

// What the faults of one reply do besides changing the Modbus reply itself.
struct FaultEffect {
    bool suppress = false;
    int delayMs = 0;
    int garbage = -1;    // bytes of noise instead of the line bytes, -1 none
    int truncateTo = -1; // keep only this many line bytes, -1 all
    bool echo = false;   // the request goes back in place of the reply
};

// The active faults. Apply() changes a Modbus reply (exception, address,
// CRC) and tells what else to do with the bytes sent on the line.
class FaultInjector {
public:
    void Add(const Fault& fault) { m_faults.push_back(fault); }
    void Clear() { m_faults.clear(); }
    bool Empty() const { return m_faults.empty(); }
    // `requestRegister`: the first register (1-based) of the request.
    FaultEffect Apply(std::uint8_t sensorAddress, std::vector<std::uint8_t>& reply, std::uint32_t requestRegister = 0);
    // The same for the answer of a device that is not speaking Modbus (a
    // boot loader, an update protocol): crc and exception make every byte
    // of the answer the device's `refusal`; wrong-address does nothing.
    FaultEffect ApplyToDevice(std::uint8_t sensorAddress, std::vector<std::uint8_t>& reply, std::uint8_t refusal);

private:
    // The faults for the sensor (and the request's first register and
    // function code, 0 for any); a one-time fault is used up.
    std::vector<Fault> TakeActive(std::uint8_t sensorAddress, std::uint32_t requestRegister = 0, std::uint8_t function = 0);

    std::vector<Fault> m_faults;
};

// Deterministic noise for the garbage fault.
std::vector<std::uint8_t> GarbageBytes(int count);

} // namespace sim
