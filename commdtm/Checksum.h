// The cyclic redundancy checks the link puts on the wire: CRC-16/MODBUS for
// Modbus RTU frames, CRC-16/XMODEM for XModem blocks and CRC-32/MPEG-2 for
// whole firmware images. Create one on the stack per frame.
#pragma once

#include "platform/base/wintypes.h"

class Checksum {
public:
    Checksum() = default;

    // Reflected polynomial 0xA001, start 0xFFFF; sent low byte first. The
    // length is not cut to 16 bits: an adapter's image of 64 KiB or more
    // is checked whole.
    WORD Crc16Modbus(const BYTE* data, DWORD length);
    // Polynomial 0x1021, start 0, over data[offset .. offset + count - 1];
    // sent high byte first.
    WORD Crc16XModem(const BYTE* data, WORD offset, WORD count);
    // Polynomial 0x04C11DB7, start 0xFFFFFFFF, not reflected, no final XOR.
    DWORD Crc32(const BYTE* data, DWORD length);

private:
    // Rebuilt at every Crc32 call; the two CRC-16 forms work bit by bit.
    DWORD m_table[256] = {};
};
