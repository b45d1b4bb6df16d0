// Command set of the wireless adapters behind the link, addressed by their
// device byte: their data entries, their configuration table and their
// firmware, sent by the adapters' own block transfer (an announcement with
// the image's length and CRC-16, then blocks of 64 bytes).
#pragma once

#include "CommandSet.h"

class QuorAdapterFunction : public CommandSet {
public:
    using CommandSet::CommandSet;

    // Entry 0x0D reads as "0x" and eight hexadecimal digits, 0x0E as text
    // of at most eight characters, every other entry as text.
    CommandResult GetQuorAdapterData(BYTE entry, BYTE device, _bstr_t& out);
    // Entry 0x0F after opening the radio link to the adapter.
    CommandResult ReadFirmwareName(BYTE device, _bstr_t& out);
    // The configuration table of twelve texts (padded in place).
    CommandResult SetQuorAdapterData(BYTE device, _bstr_t (&texts)[12]);
    // The announcement of an image (a whole number of 64-byte blocks).
    CommandResult SendFwUpdateCode(BYTE device, const CBinaryData& image);
    // The image's whole blocks (progress 5 to 94).
    CommandResult SendProtocol64(BYTE device, const CBinaryData& image);
    CommandResult MakeQuorAdapterFwUpdate(BYTE device, const _bstr_t& path);

    static CBinaryData BuildConfigurationTable(const _bstr_t (&texts)[12]);
    // 0x6E, device, length (most significant byte first), CRC-16/MODBUS of
    // the image (low byte first).
    static std::vector<BYTE> Announcement(BYTE device, const CBinaryData& image);
    // 0x6F, device, block index, the 64 bytes of block `number`.
    static std::vector<BYTE> Block(BYTE device, const CBinaryData& image, DWORD number);

    static constexpr BYTE DataRequest = 0x6A;
    static constexpr BYTE Announce = 0x6E;
    static constexpr BYTE DataBlock = 0x6F;
    static constexpr DWORD BlockSize = 64;
    static constexpr DWORD TransferTimeout = 3000;

private:
    // The port opened when closed and its read time-out set for the
    // transfer (code 6 with timeoutKey when it cannot be set).
    CommandResult PrepareTransfer(bool& opened, const wchar_t* timeoutKey);
};
