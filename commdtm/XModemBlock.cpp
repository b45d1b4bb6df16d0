/*
 * Builds the blocks of an XModem transfer and does its reads and writes on the link. Count gives
 * the number of blocks, Build makes each frame, and the waits read the receiver's bytes one at a
 * time. No state is kept between calls, and both waits end early when the port is closed or the
 * link is stopped.
 */
#include "XModemBlock.h"

#include "Checksum.h"
#include "ProtocolFunction.h"

DWORD XModemBlock::Count(const CBinaryData& image, DWORD blockSize)
{
    if (blockSize == 0)
        return 0;
    return (image.GetLength() + blockSize - 1) / blockSize;
}

// With 300 bytes in blocks of 128, Count gives 427 / 128 = 3; block 3 starts at offset 256, takes
// 44 bytes and leaves 84 as Filler. `number` must be at least 1, since 0 would wrap the offset.
std::vector<BYTE> XModemBlock::Build(const CBinaryData& image, DWORD number, DWORD blockSize)
{
    std::vector<BYTE> frame(blockSize + 5, Filler);
    frame[0] = blockSize == 128 ? SOH : STX;
    // Only the header byte wraps: block 256 goes out as 0 with complement 255, while the offset
    // uses the full number.
    frame[1] = static_cast<BYTE>(number & 0xFF);
    frame[2] = static_cast<BYTE>(~frame[1]);
    DWORD offset = (number - 1) * blockSize;
    for (DWORD i = 0; i < blockSize && offset + i < image.GetLength(); ++i)
        frame[3 + i] = image[offset + i];
    Checksum checksum;
    WORD crc = checksum.Crc16XModem(frame.data(), 3, static_cast<WORD>(blockSize));
    frame[3 + blockSize] = HIBYTE(crc);
    frame[4 + blockSize] = LOBYTE(crc);
    return frame;
}

XModemBlock::Answer XModemBlock::WaitForAnswer(ProtocolFunction& link, BYTE& value)
{
    value = 0;
    ReadClock clock;
    do {
        if (!link.IsPortOpen())
            break;
        DWORD read = 0;
        if (link.ReadRaw(&value, 1, read, &clock)) {
            if (read == 0)
                return Answer::Silent;
            // Asked before the byte is judged, so an ACK with more bytes behind it does not count
            // as one.
            if (link.Behind())
                return Answer::Unsure;
            if (value == ACK)
                return Answer::Ack;
            return value == NAK ? Answer::Nak : Answer::Other;
        }
        // A cancelled wait: no answer can come any more.
        if (link.Stopped())
            break;
    } while (clock.Elapsed() < AnswerWait);
    return Answer::NoRead;
}

bool XModemBlock::WaitForReceiver(ProtocolFunction& link, DWORD timeout)
{
    ReadClock clock;
    while (clock.Elapsed() < timeout && link.IsPortOpen() && !link.Stopped()) {
        BYTE b = 0;
        DWORD read = 0;
        if (link.ReadRaw(&b, 1, read, &clock) && read == 1 && b == ReceiverReady)
            return true;
    }
    return false;
}

void XModemBlock::Cancel(ProtocolFunction& link)
{
    const BYTE cancel[] = {CAN, CAN};
    link.PurgeAndWrite(cancel, sizeof cancel);
}

bool XModemBlock::Write(ProtocolFunction& link, const BYTE* frame, DWORD length) { return link.PurgeAndWrite(frame, length); }

bool XModemBlock::LinkInterrupted(ProtocolFunction& link) { return link.Stopped(); }
