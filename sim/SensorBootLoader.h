// The boot loader a simulated sensor runs after its update command: either
// the XModem family (each start request 'd' answered with 'C', then an
// XModem-CRC download) or the step family (identification on 0x08, then
// packets 0x07 0x0E n command address data checksum for erase, write,
// verify, protect and run, each answered 0x06 accepted or 0x07 refused).
//
// A download that stops is abandoned: when the line falls silent with a
// whole Modbus request to the sensor in the input, the application runs
// again and answers it. One the sender cancels (XModem's two CAN bytes)
// leaves the boot loader waiting for the next start request.
#pragma once

#include "sim/XModemReceiver.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct BootLoaderFaults {
    char refuseCommand = 0;  // refuse every packet of this command ('E', 'W', 'V', 'P', 'R')
    int silentAfter = -1;    // answer this many times, then stay silent
    bool wrongChip = false;  // identify as another chip
    int hangUpAfter = -1;    // answer this many times, then the line goes dead
    int lateEndMs = 0;       // the answer that ends a download (the EOT's ACK, run's) comes this late
    int refusedPacket = -1;  // step family: refuse packet N (from 0) the first time it comes
    int repeatedAnswer = -1; // step family: the answer to packet N (from 0) comes again, in front of the next answer
};

class SensorBootLoader {
public:
    enum class Family { XModem, Step };

    static constexpr std::uint8_t StartRequest = 'd';
    static constexpr std::uint8_t Ready = 'C';
    static constexpr std::uint8_t Identify = 0x08;
    static constexpr std::uint8_t Accepted = 0x06;
    static constexpr std::uint8_t Refused = 0x07;
    // The chip's answer to 0x08: 24 bytes.
    static const std::string kIdentity;

    void Begin(Family family, std::uint8_t address, std::uint32_t protectKey);
    bool Active() const { return m_active; }
    Family Kind() const { return m_family; }
    std::uint8_t Address() const { return m_address; }
    bool HasInput() const { return !m_input.empty(); }
    bool HangsUp() const { return m_faults.hangUpAfter >= 0 && m_answers >= m_faults.hangUpAfter; }
    int LateEndMs() const { return m_faults.lateEndMs; }

    // Bytes from the line; the bytes to answer.
    Bytes Add(const std::uint8_t* data, std::size_t size);
    // The line fell silent. A whole Modbus request to the sensor in the
    // input ends the boot loader and is returned; otherwise a block cut
    // short is NAKed (its answer in `answer`) and the input dropped.
    std::optional<Bytes> Idle(Bytes& answer);

    // The image of a finished download (XModem: with the last block's
    // padding; step: the bytes written), once.
    bool TakeImage(Bytes& image);

    void SetFaults(const BootLoaderFaults& faults) { m_faults = faults; }
    void SetXModemFaults(const XModemFaults& faults) { m_xmodem.SetFaults(faults); }
    // The number of every XModem block that arrived whole (XModem family).
    const std::vector<std::uint8_t>& XModemBlockNumbers() const { return m_xmodem.BlockNumbers(); }
    // The commands of the packets received, in order (step family).
    const std::string& Commands() const { return m_commands; }

private:
    Bytes AddXModem(const std::uint8_t* data, std::size_t size);
    Bytes AddStep();
    std::uint8_t AnswerPacket(const Bytes& packet);
    Bytes Answer(Bytes bytes);
    void Finish(Bytes image);

    bool m_active = false;
    Family m_family = Family::XModem;
    std::uint8_t m_address = 0;
    std::uint32_t m_protectKey = 0;
    bool m_started = false;
    Bytes m_input; // bytes since the last answer (step family: unparsed)
    XModemReceiver m_xmodem;
    Bytes m_flash;
    bool m_erased = false;
    std::size_t m_end = 0;
    std::string m_commands;
    BootLoaderFaults m_faults;
    int m_answers = 0;
    int m_packets = 0;  // step family: packets answered
    Bytes m_repeated;   // an answer to come again in front of the next
    std::optional<Bytes> m_image;
};

} // namespace sim
