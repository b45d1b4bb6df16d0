// Command set of the USB radio dongle: its data entries, its configuration
// table, its update mode and its firmware. Commands travel as adapter
// frames; the configuration table and the firmware by XModem-CRC.
#pragma once

#include "CommandSet.h"

class DongleFunction : public CommandSet {
public:
    using CommandSet::CommandSet;

    // Entry 0x0D reads as "0x" and hexadecimal digits, every other entry as
    // trimmed text. Three attempts.
    CommandResult GetDongleData(BYTE entry, _bstr_t& out);
    // Writes the configuration table built from twelve texts (each padded
    // with spaces to 16 characters in place).
    CommandResult SetDongleData(_bstr_t (&texts)[12]);
    // Switches the dongle into its update mode and waits for its 'C'.
    CommandResult SendDongleFwUpdateCode();
    CommandResult SendXModem(CBinaryData image, LONG blockSize);
    CommandResult MakeDongleFwUpdate(const _bstr_t& path);

    // 32 rows of 16 bytes: the header row, 0xFF, the twelve text rows from
    // row 16 on, 0xFF.
    static CBinaryData BuildConfigurationTable(const _bstr_t (&texts)[12]);

    static constexpr BYTE DataRequest = 0x4A;
    static constexpr BYTE FirmwareEntry = 0x0F;
    static constexpr BYTE HexEntry = 0x0D;
    static constexpr DWORD UpdateCodeLength = 5;
};
