/*
 * Builds the bytes of read and write requests and judges the bytes that come back, without keeping
 * any state. The two reply checks look for an exception first and then for the exact normal reply.
 * Diagnose is for a reply they found Invalid and names the first flaw that fits.
 */
#include "ModbusRtuFrame.h"

#include "Checksum.h"

#include <algorithm>
#include <iterator>

namespace {

void AppendCrc(std::vector<BYTE>& frame)
{
    Checksum checksum;
    WORD crc = checksum.Crc16Modbus(frame.data(), static_cast<WORD>(frame.size()));
    frame.push_back(LOBYTE(crc));
    frame.push_back(HIBYTE(crc));
}

bool AddressMatches(BYTE replied, BYTE requested) { return requested == 0 || replied == requested; }

} // namespace

std::vector<BYTE> ModbusRtuFrame::BuildReadRequest(BYTE address, BYTE function, WORD start, WORD count)
{
    std::vector<BYTE> frame{address, function, HIBYTE(start), LOBYTE(start), HIBYTE(count), LOBYTE(count)};
    AppendCrc(frame);
    return frame;
}

std::vector<BYTE> ModbusRtuFrame::BuildWriteRequest(BYTE address, BYTE function, WORD start, WORD count, const BYTE* data)
{
    // Seven head bytes, then the registers: a count of 2 gives 11 bytes, 13 with the CRC. `data`
    // must hold 2 * count bytes, and a count above 127 would not fit the one-byte byte count;
    // ModbusTransfer::Run checks both beforehand.
    std::vector<BYTE> frame(7 + 2 * static_cast<std::size_t>(count));
    const BYTE head[] = {address, function, HIBYTE(start), LOBYTE(start), HIBYTE(count), LOBYTE(count), static_cast<BYTE>(2 * count)};
    std::copy(std::begin(head), std::end(head), frame.begin());
    std::copy(data, data + 2 * static_cast<std::size_t>(count), frame.begin() + 7);
    AppendCrc(frame);
    return frame;
}

BYTE ModbusRtuFrame::CheckRange(WORD start, WORD count, WORD maxCount)
{
    if (count < 1 || count > maxCount)
        return 3;
    // Start 0xFFFF with count 1 reaches exactly 0x10000 and passes; count 2 is refused.
    if (static_cast<DWORD>(start) + count > 0x10000u)
        return 2;
    return 0;
}

bool ModbusRtuFrame::CrcMatches(const BYTE* frame, DWORD length)
{
    // Below 2 the unsigned `length - 2` would wrap around, and above 0xFFFF the cast to WORD would
    // cut the length.
    if (length < 3 || length > 0xFFFF)
        return false;
    Checksum checksum;
    WORD crc = checksum.Crc16Modbus(frame, static_cast<WORD>(length - 2));
    return frame[length - 2] == LOBYTE(crc) && frame[length - 1] == HIBYTE(crc);
}

bool ModbusRtuFrame::IsException(const BYTE* reply, DWORD length, BYTE address, BYTE function, BYTE& exceptionCode)
{
    // The length is tested first, so no byte beyond the reply is read. Function 3 is refused as
    // 0x83. `exceptionCode` is written only when the answer is true.
    if (length != 5 || !AddressMatches(reply[0], address) || reply[1] != static_cast<BYTE>(function | 0x80) ||
        !CrcMatches(reply, length))
        return false;
    exceptionCode = reply[2];
    return true;
}

ModbusRtuFrame::Reply ModbusRtuFrame::CheckReadReply(const BYTE* reply, DWORD length, BYTE address, BYTE function, WORD count,
                                                     BYTE& exceptionCode)
{
    if (IsException(reply, length, address, function, exceptionCode))
        return Reply::Exception;
    // For a count of 2 the reply must be 9 bytes long with a byte count of 4.
    if (length != ReadReplyLength(count) || !AddressMatches(reply[0], address) || reply[1] != function ||
        reply[2] != static_cast<BYTE>(2 * count) || !CrcMatches(reply, length))
        return Reply::Invalid;
    return Reply::Normal;
}

ModbusRtuFrame::Reply ModbusRtuFrame::CheckWriteReply(const BYTE* reply, DWORD length, BYTE address, BYTE function, WORD start,
                                                      WORD count, BYTE& exceptionCode)
{
    if (IsException(reply, length, address, function, exceptionCode))
        return Reply::Exception;
    if (length != WriteReplyLength || !AddressMatches(reply[0], address) || reply[1] != function || reply[2] != HIBYTE(start) ||
        reply[3] != LOBYTE(start) || reply[4] != HIBYTE(count) || reply[5] != LOBYTE(count) || !CrcMatches(reply, length))
        return Reply::Invalid;
    return Reply::Normal;
}

bool ModbusRtuFrame::IsEcho(const std::vector<BYTE>& request, const BYTE* reply, DWORD length)
{
    // The seventh byte tells the two apart: the byte count in a write request, the first CRC byte
    // in a write reply. An echo cut off after seven bytes still counts.
    constexpr DWORD kEchoBytes = 7;
    const DWORD compared = std::min<DWORD>(length, static_cast<DWORD>(request.size()));
    return compared >= kEchoBytes && std::equal(reply, reply + compared, request.begin());
}

ModbusRtuFrame::Flaw ModbusRtuFrame::Diagnose(const std::vector<BYTE>& request, const BYTE* reply, DWORD length, BYTE address,
                                              DWORD normalLength)
{
    // Must come first: the 8-byte echo of a read request for 2 registers would otherwise pass for
    // a Short reply, as 9 bytes are due.
    if (IsEcho(request, reply, length))
        return Flaw::Echo;
    if (length < ReplyHeaderLength || length < ReplyLength(reply[1], normalLength))
        return Flaw::Short;
    if (!CrcMatches(reply, length))
        return Flaw::Crc;
    if (!AddressMatches(reply[0], address))
        return Flaw::OtherAddress;
    // Reached by elimination, so a valid reply would end here too; call this only after a check
    // returned Invalid.
    return Flaw::Mismatch;
}
