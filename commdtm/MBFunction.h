// Command set of the Modbus sensors on the serial line: operator login, the
// sensor's baud rate and interface types, its update mode and the complete
// firmware update from an Intel HEX file.
#pragma once

#include "CommandSet.h"

class MBFunction : public CommandSet {
public:
    using CommandSet::CommandSet;

    CommandResult SendOperatorLevel(BYTE busAddress, const _bstr_t& level, const _bstr_t& password);
    // Index of the rate text ("1200" 0 ... "115200" 7; any other text 0).
    CommandResult SetBaudRate(BYTE busAddress, const _bstr_t& baudRate);
    // "RS485" or "RS232"; any other text is refused (code 55) unwritten.
    CommandResult SetInterfaceType1(BYTE busAddress, const _bstr_t& type);
    CommandResult SetInterfaceType2(BYTE busAddress, const _bstr_t& type);
    // The update command: the guard of the settings, then 7.
    CommandResult EnterUpdateMode(BYTE busAddress);

    // The whole update with the user's level and password. Bus address 0
    // (any sensor on the line, without identification or checks) is a
    // rescue: refused (code 53) unless `rescue` is set at level "H".
    // Whatever happens after the sensor's baud rate or interfaces were
    // changed for the transfer, they and the link's baud rate are put back.
    CommandResult MakeFwUpdate(BYTE busAddress, const _bstr_t& path, const _bstr_t& level, const _bstr_t& password,
                               bool rescue = false);

    static DWORD BaudRateIndex(const _bstr_t& baudRate);
    // A hexadecimal text as a number (0 when it holds none).
    static DWORD ParseHexNumber(const _bstr_t& text);

    static constexpr DWORD UpdateModeCommand = 7;
    // The sensor kind with the step boot loader, and its converter.
    static const wchar_t* const StepBootLoaderKind; // "YVKUM"
    static const wchar_t* const PowerCable;         // "Zel USB Power Cable"

private:
    CommandResult SetInterfaceType(BYTE busAddress, WORD address, const _bstr_t& type);
    // Opens the port unless this command holds an open already.
    CommandResult Hold(bool& held);
};
