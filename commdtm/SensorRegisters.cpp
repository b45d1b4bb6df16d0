/*
 * Turns 32-bit values into Modbus register transfers and back, and builds the login and update
 * commands on top of them. Both commands go through WriteDWords, which holds the link's lock from
 * the packing of the values to the end of the transfer.
 */
#include "SensorRegisters.h"

#include "BaseException.h"

#include "Conversions.h"
#include "ICommCore.h"
#include "Logger.h"
#include "ProtocolFunction.h"

DWORD SensorRegisters::OperatorLevelCode(const _bstr_t& level)
{
    const std::wstring text = level.str();
    if (text == L"S")
        return 0x30;
    if (text == L"D")
        return 0xC0;
    if (text == L"H")
        return 0x300;
    return 3;
}

CommandResult SensorRegisters::WriteDWords(ProtocolFunction& link, BYTE busAddress, WORD address, std::initializer_list<DWORD> values)
{
    LinkLock::Guard guard(link.GetLinkLock()); // the register position is the link's
    CBinaryData registers;
    link.ClearResponse();
    for (DWORD value : values)
        link.PutNextDWord(value, registers);
    // The count is in registers, not values: the login's two values give 4, so registers 4287 to
    // 4290 are written.
    return link.Write(16, busAddress, address, static_cast<WORD>(2 * values.size()), registers);
}

CommandResult SensorRegisters::ReadDWords(ProtocolFunction& link, BYTE busAddress, WORD address, WORD count, std::vector<DWORD>& values)
{
    LinkLock::Guard guard(link.GetLinkLock());
    CBinaryData registers;
    CommandResult result = link.Read(3, busAddress, address, static_cast<WORD>(2 * count), registers);
    if (!result.Succeeded() || registers.GetLength() < 4u * count)
        return result;
    // Cleared only after the length check, so a failed read leaves the caller's earlier values as
    // they were.
    values.clear();
    link.ClearResponse();
    for (WORD i = 0; i < count; ++i)
        values.push_back(link.GetNextDWord(registers));
    return result;
}

CommandResult SensorRegisters::SendOperatorLevel(ProtocolFunction& link, BYTE busAddress, const _bstr_t& level, const _bstr_t& password,
                                                 const wchar_t* failKey)
{
    DWORD secret = 0;
    try {
        // An empty password skips the conversion and is sent as 0.
        if (password.length() > 0)
            secret = CConversions::to_ulong(password, 10);
    } catch (...) {
        return CommandResult::Failure(52, failKey);
    }
    CommandResult result = WriteDWords(link, busAddress, Login, {OperatorLevelCode(level), secret});
    // The link's own code and text are replaced on failure, so callers see the same code 52 for a
    // bad password and a failed write.
    return result.Succeeded() ? result : CommandResult::Failure(52, failKey);
}

CommandResult SensorRegisters::EnterUpdateMode(ICommCore& core, ProtocolFunction& link, BYTE busAddress, DWORD command,
                                               const wchar_t* failKey)
{
    DWORD guard = 0;
    if (!DeviceCode(core, L"SensorUpdateGuard", guard)) {
        CLogger::GetInstance()->Log(1, L"SensorRegisters", ZEL_LOCATION(), L"The settings hold no update guard", L"");
        return CommandResult::Failure(54, failKey);
    }
    return WriteDWords(link, busAddress, UpdateCommand, {guard, command});
}

bool SensorRegisters::DeviceCode(ICommCore& core, const wchar_t* name, DWORD& value)
{
    CBinaryData bytes = core.GetDeviceCode(name);
    if (bytes.GetLength() != 4)
        return false;
    // Each byte is widened before its shift, as a byte of 0x80 or more shifted by 24 would not fit
    // a signed int. Bytes 00 00 01 02 give 258.
    value = (DWORD(bytes[0]) << 24) | (DWORD(bytes[1]) << 16) | (DWORD(bytes[2]) << 8) | bytes[3];
    return true;
}
