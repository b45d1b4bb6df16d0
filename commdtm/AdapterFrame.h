// The adapter framing protocol: 0x7E, the byte-stuffed payload, 0x7E.
// Inside a frame 0x7E is sent as 0x7D 0x5E and 0x7D as 0x7D 0x5D. A reply
// carries the request's command + 0x80, the first parameter byte echoed
// (the sub byte) and the reply data; an error reply is (command + 0x80) OR
// 0x0F and an error code; a short reply is command + 0x80 and one value.
#pragma once

#include "platform/base/wintypes.h"

#include <vector>

class AdapterFrame {
public:
    static constexpr BYTE Flag = 0x7E;
    static constexpr BYTE Escape = 0x7D;
    // No frame on the line is longer: the two flags around a reply that
    // carries the longest RTU frame (256 bytes) behind its command and sub
    // byte, every byte of it stuffed.
    static constexpr DWORD LongestFrame = 2 + 2 * (2 + 256);

    // The whole frame of a request payload (command byte and parameters).
    static std::vector<BYTE> Build(const BYTE* payload, DWORD length);

    // A reply as read from the line: everything up to and including the
    // second flag. The frame is unstuffed before any byte of it is compared.
    // Answer: null on success (`data` gets the reply data appended), else the
    // text key of the failure (result code 13 in every case).
    static const wchar_t* ParseReply(const std::vector<BYTE>& raw, BYTE command, BYTE sub, std::vector<BYTE>& data);
    // A short reply; its sub byte and error replies are not examined.
    static const wchar_t* ParseShortReply(const std::vector<BYTE>& raw, BYTE command, BYTE& value);
    // The unstuffed bytes between the flags; false for a frame that does not
    // start and end with a flag, holds one between, or ends inside an
    // escape.
    static bool Unstuff(const std::vector<BYTE>& raw, std::vector<BYTE>& inner);
};
