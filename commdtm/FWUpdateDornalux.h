// Firmware transfer to the sensors whose microcontroller carries the step
// boot loader (the YVKUM kind): identify, erase, write, verify, protect and
// run, each as packets that the chip answers with one byte (0x06 accepted,
// 0x07 refused).
#pragma once

#include "CommandSet.h"

#include <vector>

class FWUpdateDornalux : public CommandSet {
public:
    using CommandSet::CommandSet;

    // N pages of S bytes are erased and written. Offsets are 16-bit: an
    // image area N x S beyond 64 KiB, or an image larger than the area
    // (its end would not be written), is refused (code 70) before the chip
    // is touched. Releases only the open it made.
    CommandResult SendFirmware(const CBinaryData& image, WORD pageCount, WORD pageSize);

    // Whether 16-bit offsets reach every byte of N pages of S bytes.
    static bool Addressable(WORD pageCount, WORD pageSize) { return DWORD(pageCount) * pageSize <= AddressableBytes; }
    // Ok when the image can be sent whole into N pages of S bytes; else
    // code 70, signalled.
    CommandResult CheckArea(const CBinaryData& image, WORD pageCount, WORD pageSize);

    CommandResult Connect(bool& opened);
    CommandResult Identify();
    CommandResult Erase(WORD pageCount);
    CommandResult Write(const CBinaryData& image, WORD pageCount, WORD pageSize);
    CommandResult Verify(const CBinaryData& image, WORD pageCount, WORD pageSize);
    CommandResult Protect();
    CommandResult Run();

    // 0x07 0x0E, n, command, address (most significant byte first), data,
    // checksum; n counts command, address and data.
    static std::vector<BYTE> Packet(BYTE command, DWORD address, const std::vector<BYTE>& data);
    // 0 minus the sum of n and the n bytes behind it.
    static BYTE Checksum(const std::vector<BYTE>& packet);
    // A data byte as the verify packets carry it: rotated left by 3 bits.
    static BYTE VerifyByte(BYTE value) { return static_cast<BYTE>((value << 3) | (value >> 5)); }

    static constexpr BYTE Accepted = 0x06;
    static constexpr BYTE Refused = 0x07;
    static constexpr DWORD AddressableBytes = 0x10000;
    static const LineSettings Line;

private:
    // Up to three tries of one packet. A reply that never arrives (no read
    // call succeeded) counts as refused like a 0x07.
    CommandResult Exchange(const std::vector<BYTE>& packet, LONG code, const wchar_t* key);
    // The write and verify packets over N x S bytes, 128 at a time.
    CommandResult Transfer(const CBinaryData& image, DWORD area, BYTE command, ULONG progressBase, LONG code, const wchar_t* key);
};
