// The receiving side of XModem-CRC, as a device in its update mode runs it:
// 128-byte blocks (SOH, number, complement, data, CRC-16/XMODEM high byte
// first) answered with ACK or NAK, and EOT ending the transfer. Two CAN
// bytes between blocks are the sender giving the transfer up: the device
// drops what it received, keeps what it had and leaves its update mode.
// Faults make it answer otherwise, so a sender's retries can be seen on the
// wire.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

using Bytes = std::vector<std::uint8_t>;

struct XModemFaults {
    int nakBlocks = 0;      // NAK the next N blocks
    int silentBlocks = 0;   // leave the next N blocks unanswered
    int strangeAnswer = -1; // answer the next block with this byte
    int nakEots = 0;        // NAK the next N EOTs
    int silentEots = 0;     // leave the next N EOTs unanswered
    // The transfer taken whole: the ACK that ends it is lost on its way, or
    // comes twice right behind itself, the next N times.
    int lostEotAcks = 0;
    int doubledEotAcks = 0;
    // By the block number on the line (block 256 is 0 there); -1 none.
    int refusedBlock = -1;   // NAK block N the first time it comes
    int repeatedAnswer = -1; // the answer to block N comes again, in front
                             // of the answer to what comes next
};

class XModemReceiver {
public:
    static constexpr std::uint8_t SOH = 0x01;
    static constexpr std::uint8_t EOT = 0x04;
    static constexpr std::uint8_t ACK = 0x06;
    static constexpr std::uint8_t NAK = 0x15;
    static constexpr std::uint8_t CAN = 0x18;
    static constexpr std::size_t kBlock = 128;

    // Starts a transfer with an empty image, expecting block 1.
    void Begin();
    bool Active() const { return m_active; }
    // The sender gave the last transfer up (its two CAN bytes).
    bool Cancelled() const { return m_cancelled; }
    bool InBlock() const { return !m_in.empty(); }

    // Bytes from the line; answers the bytes to send back.
    Bytes Add(const std::uint8_t* data, std::size_t size);
    // The line fell silent inside a block: the block is dropped and NAKed.
    Bytes Timeout();

    // After an acknowledged EOT: the image received (the last block's
    // padding included), once.
    bool TakeFinished(Bytes& image);

    void SetFaults(const XModemFaults& faults) { m_faults = faults; }
    // The number of every block that arrived whole, repeats included.
    const std::vector<std::uint8_t>& BlockNumbers() const { return m_numbers; }
    int EotsSeen() const { return m_eots; }

private:
    Bytes AnswerBlock();
    Bytes AnswerEot();
    // An answer, with a repeated one in front of it.
    Bytes Answered(Bytes answer);

    bool m_active = false;
    bool m_finished = false;
    bool m_cancelled = false;
    std::uint8_t m_expected = 1;
    Bytes m_in;
    Bytes m_image;
    XModemFaults m_faults;
    Bytes m_repeated;
    std::vector<std::uint8_t> m_numbers;
    int m_eots = 0;
};

} // namespace sim
