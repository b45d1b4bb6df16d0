// One XModem-CRC block: SOH (128-byte blocks) or STX, the block number
// modulo 256, its one's complement, the data (0x1A past the end of the
// image) and the CRC-16/XMODEM of the data, high byte first.
#pragma once

#include "BinaryData.h"

#include <vector>

class ProtocolFunction;

class XModemBlock {
public:
    static constexpr BYTE SOH = 0x01;
    static constexpr BYTE STX = 0x02;
    static constexpr BYTE EOT = 0x04;
    static constexpr BYTE ACK = 0x06;
    static constexpr BYTE NAK = 0x15;
    static constexpr BYTE CAN = 0x18;
    static constexpr BYTE Filler = 0x1A;

    // Blocks needed for an image: its length divided by the block size,
    // rounded up.
    static DWORD Count(const CBinaryData& image, DWORD blockSize);
    // Block `number` (counted from 1) of the image: blockSize + 5 bytes.
    static std::vector<BYTE> Build(const CBinaryData& image, DWORD number, DWORD blockSize);

    // The receiver's answer to a block or to the EOT. Single bytes are read
    // from the port; the first read call that succeeds decides, also when
    // the port's read time-out ended it without a byte (Silent). Failing
    // calls are repeated for up to 2000 ms (NoRead). An answer with another
    // byte right behind it, before the line was silent for the time between
    // frames, may answer an earlier block: it is none (Unsure), and the
    // block goes again (the receiver acknowledges a block it took again).
    enum class Answer { Ack, Nak, Silent, NoRead, Other, Unsure };
    static Answer WaitForAnswer(ProtocolFunction& link, BYTE& value);
    // Single bytes read until the receiver's 'C' (any other byte is no
    // such answer) or until `timeout` ms passed; false also when the
    // program's stop ended the wait.
    static bool WaitForReceiver(ProtocolFunction& link, DWORD timeout);
    static constexpr BYTE ReceiverReady = 'C';
    // Two CAN bytes: the sender gives the transfer up, so the receiver
    // leaves its update mode and does not wait for the rest.
    static void Cancel(ProtocolFunction& link);
    static constexpr DWORD AnswerWait = 2000;
    static constexpr int Attempts = 8;

    // A frame written until the receiver answers ACK, at most Attempts
    // times; a NAK, silence or an unsure answer costs an attempt, and so
    // does any other answer unless other is Ends, which stops at once
    // (Unexpected). writeFailed
    // runs for every write that failed. WriteFailed: the last attempt's write
    // failed.
    // Interrupted: the link's waits were cancelled (the program stops); no
    // further attempt is made, and the receiver is told (Cancel).
    // `unsure`, when given, tells whether an answer was lost or could not
    // be read (silence, an unsure or other answer, or none read) rather
    // than refused (NAK).
    enum class Sent { Acknowledged, NotAcknowledged, WriteFailed, Unexpected, Interrupted };
    enum class OtherAnswer { CostsAnAttempt, Ends };
    template <typename OnWriteFailure>
    static Sent SendUntilAcknowledged(ProtocolFunction& link, const BYTE* frame, DWORD length, OnWriteFailure writeFailed,
                                      OtherAnswer other = OtherAnswer::CostsAnAttempt, bool* unsure = nullptr)
    {
        bool written = false;
        for (int attempt = 0; attempt < Attempts; ++attempt) {
            if (LinkInterrupted(link)) {
                Cancel(link);
                return Sent::Interrupted;
            }
            written = Write(link, frame, length);
            if (!written) {
                writeFailed();
                continue;
            }
            BYTE value = 0;
            const Answer answer = WaitForAnswer(link, value);
            if (answer == Answer::Ack)
                return Sent::Acknowledged;
            if (unsure && answer != Answer::Nak)
                *unsure = true;
            if (answer == Answer::Other && other == OtherAnswer::Ends)
                return Sent::Unexpected;
        }
        return written ? Sent::NotAcknowledged : Sent::WriteFailed;
    }

    // The EOT that ends a transfer whose blocks were all acknowledged, sent
    // until acknowledged. A receiver that takes it stores the image and
    // leaves its update mode, answering no EOT after: where no ACK came but
    // an answer was lost, came doubled or could not be read, it may have
    // taken the image (Unconfirmed), also where the program's stop cut the
    // wait for the answer to an EOT that went out; where every answer was a
    // NAK, it refused the end (Refused).
    enum class Ended { Acknowledged, Refused, Unconfirmed, WriteFailed, Interrupted };
    template <typename OnWriteFailure>
    static Ended SendEnd(ProtocolFunction& link, OnWriteFailure writeFailed)
    {
        const BYTE eot = EOT;
        bool unsure = false;
        switch (SendUntilAcknowledged(link, &eot, 1, writeFailed, OtherAnswer::CostsAnAttempt, &unsure)) {
        case Sent::Acknowledged:
            return Ended::Acknowledged;
        case Sent::WriteFailed:
            return Ended::WriteFailed;
        case Sent::Interrupted:
            return unsure ? Ended::Unconfirmed : Ended::Interrupted;
        default:
            return unsure ? Ended::Unconfirmed : Ended::Refused;
        }
    }

private:
    static bool Write(ProtocolFunction& link, const BYTE* frame, DWORD length);
    static bool LinkInterrupted(ProtocolFunction& link);
};
