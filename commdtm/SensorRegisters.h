// Register commands that the sensor command sets share: 32-bit values
// written over two registers each (low register first, each register high
// byte first), the operator login and the 32-bit device codes kept in the
// settings.
#pragma once

#include "BinaryData.h"
#include "CommandResult.h"

#include <initializer_list>
#include <vector>

class ICommCore;
class ProtocolFunction;

class SensorRegisters {
public:
    static constexpr WORD BaudRate = 4101;
    static constexpr WORD Login = 4287;
    static constexpr WORD InterfaceType1 = 8463;
    static constexpr WORD InterfaceType2 = 8465;
    static constexpr WORD UpdateCommand = 8479;

    // "S" 0x30, "D" 0xC0, "H" 0x300 (compared case-sensitively), else 3.
    static DWORD OperatorLevelCode(const _bstr_t& level);

    // Writes the values with function 16, two registers each.
    static CommandResult WriteDWords(ProtocolFunction& link, BYTE busAddress, WORD address, std::initializer_list<DWORD> values);
    // Reads `count` 32-bit values with function 3; `values` is filled only
    // on success.
    static CommandResult ReadDWords(ProtocolFunction& link, BYTE busAddress, WORD address, WORD count, std::vector<DWORD>& values);

    // Level code and password (a decimal 32-bit number, empty for 0) to the
    // login registers. A password that is not such a number (nothing is
    // written) or a failed write gives code 52 with the text of failKey.
    static CommandResult SendOperatorLevel(ProtocolFunction& link, BYTE busAddress, const _bstr_t& level, const _bstr_t& password,
                                           const wchar_t* failKey);

    // The update command: the guard of the settings ("SensorUpdateGuard"),
    // then the command. Without a guard in the settings nothing is written
    // (code 54 with the text of failKey).
    static CommandResult EnterUpdateMode(ICommCore& core, ProtocolFunction& link, BYTE busAddress, DWORD command,
                                         const wchar_t* failKey);

    // A 32-bit code of the settings (four bytes, most significant first);
    // false when the settings hold none of that width.
    static bool DeviceCode(ICommCore& core, const wchar_t* name, DWORD& value);
};
