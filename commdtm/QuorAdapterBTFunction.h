// Command set of the wireless adapters that sit on the port itself (the
// Bluetooth adapter and the first-generation Zigbee-radio adapter): their
// firmware travels by XModem-CRC.
#pragma once

#include "CommandSet.h"

#include <vector>

class QuorAdapterBTFunction : public CommandSet {
public:
    using CommandSet::CommandSet;

    // Checks the file name against the adapter type ("BT": "KD0MB...",
    // "KVR1G": "KD0MS...", any other: no check), sends the update command
    // straight onto the port and waits up to 8000 ms for the adapter's 'C'
    // (code 4 without it).
    CommandResult EnterUpdateMode(const _bstr_t& path, const _bstr_t& adapterType);
    // The whole update: file, update mode, XModem (progress to 80), then
    // 20 s of settling (progress 81 to 100).
    CommandResult FwUpdate(const _bstr_t& path, const _bstr_t& adapterType);

    // The update command: a Modbus write of the guard and the command 0 to
    // register 8479 of address 0xFF (17 bytes). guard: the adapter type's.
    static std::vector<BYTE> UpdateCommand(ProtocolFunction& link, DWORD guard);

    // Sends the image after the adapter has sent its 'C'; only an ACK
    // counts as acknowledged, anything else is answered by sending again.
    CommandResult SendXModem(CBinaryData image, LONG blockSize);

    static constexpr DWORD TransferReadTimeout = 4000;
    static constexpr DWORD UpdateModeWait = 8000;

private:
    // The file-name prefix the type demands (empty: none) and its guard
    // (false when the settings hold none for it).
    static const wchar_t* FilePrefix(const _bstr_t& adapterType);
    bool Guard(const _bstr_t& adapterType, DWORD& guard);
};
