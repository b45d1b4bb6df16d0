// Modbus RTU request frames and reply checks. Frames end in the
// CRC-16/MODBUS of every byte before it, low byte first.
#pragma once

#include "platform/base/wintypes.h"

#include <vector>

class ModbusRtuFrame {
public:
    // Modbus limits per request.
    static constexpr WORD MaxReadCount = 125;
    static constexpr WORD MaxWriteCount = 123;
    static constexpr DWORD WriteReplyLength = 8;
    static constexpr DWORD ExceptionReplyLength = 5;
    static constexpr DWORD ReadReplyLength(WORD count) { return 2u * count + 5u; }
    // The length of a reply whose first two bytes (address, function) have
    // arrived: an exception reply (function code with its high bit set) is
    // five bytes long, any other the length of the reply asked for.
    static constexpr DWORD ReplyLength(BYTE function, DWORD normalLength)
    {
        return (function & 0x80) ? ExceptionReplyLength : normalLength;
    }
    // Address and function code: what a reply's length is read from.
    static constexpr DWORD ReplyHeaderLength = 2;
    // No RTU frame is longer.
    static constexpr DWORD LongestFrame = 256;

    enum class Reply {
        Normal,    // the reply the request asked for
        Exception, // a well-formed exception reply; see exceptionCode
        Invalid,   // too short, too long, wrong address, function, count or CRC
    };

    // Why a reply was Invalid, in the order the checks go: an echo of the
    // request (what a line with no device but an echo returns), a reply
    // shorter than one of its kind, a wrong checksum, a sound reply from
    // another address, a sound reply that does not answer the request
    // (function, byte count, range or length).
    enum class Flaw { Echo, Short, Crc, OtherAddress, Mismatch };
    // `normalLength` as for ReplyLength; `address` 0 accepts any address.
    static Flaw Diagnose(const std::vector<BYTE>& request, const BYTE* reply, DWORD length, BYTE address, DWORD normalLength);
    // Whether the reply repeats the request beyond the six bytes a write
    // reply shares with it: an echo.
    static bool IsEcho(const std::vector<BYTE>& request, const BYTE* reply, DWORD length);

    // address, function, start, count, CRC.
    static std::vector<BYTE> BuildReadRequest(BYTE address, BYTE function, WORD start, WORD count);
    // address, function, start, count, byte count, 2 * count data bytes, CRC.
    static std::vector<BYTE> BuildWriteRequest(BYTE address, BYTE function, WORD start, WORD count, const BYTE* data);

    // The exception code a device owes a request outside the Modbus limits:
    // 3 for a count outside 1..maxCount, 2 for registers beyond 0xFFFF,
    // 0 when the request is within them.
    static BYTE CheckRange(WORD start, WORD count, WORD maxCount);

    // `address` 0 (the search for the one sensor of a line, which answers
    // from its own address) accepts any replying address. The registers of
    // a normal read reply start at 3.
    static Reply CheckReadReply(const BYTE* reply, DWORD length, BYTE address, BYTE function, WORD count, BYTE& exceptionCode);
    static Reply CheckWriteReply(const BYTE* reply, DWORD length, BYTE address, BYTE function, WORD start, WORD count,
                                 BYTE& exceptionCode);
    // Whether the frame's last two bytes are the CRC of the others.
    static bool CrcMatches(const BYTE* frame, DWORD length);

private:
    static bool IsException(const BYTE* reply, DWORD length, BYTE address, BYTE function, BYTE& exceptionCode);
};
