// Faults the simulator puts into its replies, on demand.
//
// A fault strikes every reply of the sensors (or of one sensor, and with
// command=HH the adapter's replies for that sensor's device), or only some
// of them:
//   register=N   the replies to requests that start at register N (1-based,
//                as the register maps count): one block of a page; on a
//                wireless link the adapter frame that carries that reply
//   command=HH   the adapter's replies to adapter command HH (hexadecimal,
//                the first byte of the request's payload), such as 4A for
//                the dongle's data entries or 6A for an adapter's; 01 is
//                the frame that carries any Modbus reply, 71 the Bluetooth
//                sensor's answer to a block of its firmware update
//   entry=N      with command=HH: only its replies to the requests for data
//                entry N (the request's third byte, as 4A and 6A ask)
//   after=N      the first N replies it would strike go out sound: it strikes
//                a later reading of the same block or entry (with once, only
//                the N+1st)
//   byte=N       damage only: the Nth data byte of the adapter's reply (1 the
//                first after the device byte) in place of the last
//   from=MS, to=MS, seed=N
//                late-sometimes only: how late the replies it strikes come
//                (from MS to MS, evenly), and the seed of the draws that
//                pick them (the same seed, the same replies)
// On the command line (zelsim --fault) a fault is written
//   KIND[:VALUE][@ADDRESS][,once][,after=N][,register=N][,at=N][,command=HH[,entry=N][,byte=N]]
//   at=N         clamp only: the register the kept words go to (the write's
//                first by default)
// A clamp's value is the words kept, hexadecimal, in register order:
// "clamp:6666/4066,register=4380,at=4386" keeps the single 3.6 there.
// for example "delay:600,register=2504", "late-sometimes:30,from=350,to=3000,seed=7", "double:50,register=4096",
// "unclosed,command=4A", "control-char,command=4A", "other-device:2,register=2048",
// "damage:90,command=40", "damage:90,command=40,byte=2", "stale:30,register=1600",
// "cut,command=4A,entry=10", "no-answer,command=4A,entry=12,after=1",
// "exception:3@2,command=62,after=1,once".
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sim {

enum class FaultKind {
    WrongCrc,     // the reply's CRC is wrong
    NoAnswer,     // no reply at all
    WrongAddress, // the reply comes from another address (value, default address + 1)
    Exception,    // an exception reply with code `value` instead of the answer
                  // (an adapter command: an error reply with that code)
    Garbage,      // `value` bytes of noise instead of the reply (default 7)
    ShortReply,   // only the first `value` bytes of the reply (default half)
    Delay,        // the reply comes `value` ms late
    Echo,         // the request comes back in place of the reply
    Doubled,      // the reply goes out twice: the copy right behind it, or
                  // after `value` ms of silence behind it on the line (with
                  // line timing, where less than the gap between frames is
                  // none; else `value` ms after the reply went out),
                  // and in front of the next reply at the latest (as a relay
                  // that held it would send it)
    Unclosed,     // an adapter frame goes out without its closing flag
    ControlChar,  // the first text character (0x21-0x7E) of the reply's data
                  // becomes control character `value` (1-31, default 1), the
                  // reply otherwise sound (its CRC matches)
    OtherDevice,  // another device's data: the sensor at address `value`
                  // (default the first other one) answers a read in place
                  // of the one asked, with its own address; an adapter
                  // command is answered as for that sensor's device byte.
                  // With no other sensor, the reply's address is changed as
                  // wrong-address does.
    Stale,        // the reply before this one comes again in its place, and
                  // this one `value` ms later (default 20), in front of the
                  // next reply at the latest: as a relay that held a copy of
                  // the earlier reply sends it
    Damaged,      // the last data byte of an adapter's reply (or the one
                  // `byte` names) becomes `value` (default 0x5A), as a relay
                  // that damaged it sends it: the adapter's frames carry no
                  // checksum to tell
    Cut,          // the last `value` data bytes (default 1) of an adapter's
                  // reply are lost on the way, its frame closed as sound, as a
                  // relay that dropped them sends it
    Unkept,       // the sensor answers a write as taken but keeps what its
                  // registers held, as a sensor that does not take a value
                  // it acknowledges (a selection it will not make)
    Clamp,        // the sensor answers a write as taken and keeps other
                  // words than written: `kept` from register `at` (the
                  // write's first when 0), as a sensor that clamps a value
                  // to its limit or rounds it
    LateSometimes, // `value` percent of the replies come late, each by a
                   // time drawn from `from` to `to` ms
};

struct Fault {
    FaultKind kind = FaultKind::NoAnswer;
    int value = 0;
    bool once = false;        // one reply only, else until cleared
    // The sensor it concerns (with `command`: the adapter's replies for that
    // sensor's device); 0 for every sensor.
    std::uint8_t address = 0;
    // Only replies to requests that start at this register (1-based); 0
    // for every request.
    std::uint32_t reg = 0;
    // Only replies to requests of this function code (a write, 16, where
    // the reads of the same registers answer soundly); 0 for any. Set by
    // tests, not from the command line.
    std::uint8_t function = 0;
    // Only the adapter's replies to this adapter command; -1 for the
    // sensors' replies (and the answers of the devices' update protocols).
    int command = -1;
    // With `command`: only the replies to the requests for this data entry
    // (the request's third byte); -1 for any.
    int entry = -1;
    // The replies it leaves sound before it strikes.
    int after = 0;
    // Damaged: the data byte it changes, counted from 1; 0 for the last.
    int byte = 0;
    // Clamp: the words kept in place of those written, from register `at`.
    std::vector<std::uint16_t> kept;
    std::uint32_t at = 0;
    // LateSometimes: how late, and the state of its draws (the seed first).
    int from = 0;
    int to = 0;
    std::uint32_t draws = 1;
};

// The form above; nothing for a text it does not understand.
std::optional<Fault> ParseFault(const std::string& text);
std::string FaultName(FaultKind kind);

// What the faults of one reply do besides changing the reply itself.
struct FaultEffect {
    bool suppress = false;
    int delayMs = 0;
    int garbage = -1;     // bytes of noise instead of the line bytes, -1 none
    int truncateTo = -1;  // keep only this many line bytes, -1 all
    bool echo = false;    // the request goes back in place of the reply
    int copyAfterMs = -1; // a second copy of the line bytes this much later, -1 none
    int staleAfterMs = -1; // the reply before in place of the line bytes, which come this much later; -1 none
    bool unclosed = false; // an adapter frame loses its closing flag

    // Both effects at once.
    void Add(const FaultEffect& other);
};

using Bytes = std::vector<std::uint8_t>;

// The active faults. Apply() changes a Modbus reply (exception, address,
// CRC, its data) and tells what else to do with the bytes sent on the line.
class FaultInjector {
public:
    // The reply the sensor at `address` (0: the first other sensor) would
    // give to the same request; nothing when there is no such sensor.
    using OtherReply = std::function<std::optional<Bytes>(std::uint8_t address)>;

    void Add(const Fault& fault) { m_faults.push_back(fault); }
    void Clear() { m_faults.clear(); }
    bool Empty() const { return m_faults.empty(); }
    // The faults of what the sensor keeps of a write that starts at
    // `requestRegister` (unkept and clamp faults, used as the others are).
    std::vector<Fault> TakeKept(std::uint8_t sensorAddress, std::uint32_t requestRegister);
    // `requestRegister`: the first register (1-based) of the request.
    FaultEffect Apply(std::uint8_t sensorAddress, Bytes& reply, std::uint32_t requestRegister = 0, const OtherReply& other = {});
    // The same for the answer of a device that is not speaking Modbus (a
    // boot loader, an update protocol): crc and exception make every byte
    // of the answer the device's `refusal`; wrong-address does nothing.
    FaultEffect ApplyToDevice(std::uint8_t sensorAddress, Bytes& reply, std::uint8_t refusal);
    // The faults of the adapter's reply payload (command + 0x80, sub byte,
    // data) to adapter command `command`; `other` gives the reply for the
    // device byte of the sensor at an address (0: the first other one).
    // crc and wrong-address mean nothing there. `entry`: the request's
    // third byte, -1 when it has none; `sensorAddress`: the address of the
    // sensor whose device the request names, 0 for none.
    FaultEffect ApplyToAdapter(std::uint8_t command, Bytes& reply, const OtherReply& other = {}, int entry = -1, std::uint8_t sensorAddress = 0);

private:
    // The faults for the sensor (and the request's first register, function
    // code, adapter command and entry, 0 and -1 for none): those of its
    // reply, or those of what it keeps of a write; a one-time fault is used
    // up.
    std::vector<Fault> TakeActive(std::uint8_t sensorAddress, std::uint32_t requestRegister = 0, std::uint8_t function = 0,
                                  int command = -1, int entry = -1, bool kept = false);

    std::vector<Fault> m_faults;
};

// Deterministic noise for the garbage fault.
Bytes GarbageBytes(int count);

} // namespace sim
