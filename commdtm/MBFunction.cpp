/*
 * Logs in to a sensor, writes its line settings and runs a firmware update over the link.
 * MakeFwUpdate carries one result through its steps, and a failure skips the remaining steps up to
 * the restore. A sensor kind that needs other line settings gets them before the transfer, and
 * they are put back whatever the transfer returned. Hold and Release share the flag `held`, and
 * the link lock spans the whole run.
 */
#include "MBFunction.h"

#include "FWUpdateDornalux.h"
#include "FWUpdateZelSensor.h"
#include "FileHandler.h"
#include "FirmwareFileCheck.h"
#include "ICommCore.h"
#include "Logger.h"
#include "ProtocolFunction.h"
#include "SensorRegisters.h"
#include "StringUtilities.h"
#include "platform/kernel/clock.h"

#include <sstream>

const wchar_t* const MBFunction::StepBootLoaderKind = L"YVKUM";
const wchar_t* const MBFunction::PowerCable = L"Zel USB Power Cable";

namespace {
const wchar_t* const kTransferBaudRate = L"19200";
constexpr DWORD kSettlePause = 500;
} // namespace

DWORD MBFunction::BaudRateIndex(const _bstr_t& baudRate)
{
    // The position in this table is the value SetBaudRate writes to the sensor, so the order must
    // stay: "19200" gives 4. A further rate needs the loop bound of 8 raised with it.
    static const wchar_t* const rates[] = {L"1200", L"2400", L"4800", L"9600", L"19200", L"38400", L"57600", L"115200"};
    for (DWORD i = 0; i < 8; ++i)
        if (baudRate.str() == rates[i])
            return i;
    return 0;
}

DWORD MBFunction::ParseHexNumber(const _bstr_t& text)
{
    // Reading stops at the first character that is no hexadecimal digit, so "80h" gives 128. A
    // number beyond 32 bits sets the fail state; without the test below it would come back as the
    // largest DWORD instead of 0.
    std::wistringstream in(text.str());
    DWORD value = 0;
    in >> std::hex >> value;
    return in.fail() ? 0 : value;
}

CommandResult MBFunction::SendOperatorLevel(BYTE busAddress, const _bstr_t& level, const _bstr_t& password)
{
    return SensorRegisters::SendOperatorLevel(m_link, busAddress, level, password, L"MBFunctionSendOperatorLevel01");
}

CommandResult MBFunction::SetBaudRate(BYTE busAddress, const _bstr_t& baudRate)
{
    return SensorRegisters::WriteDWords(m_link, busAddress, SensorRegisters::BaudRate, {BaudRateIndex(baudRate)});
}

CommandResult MBFunction::SetInterfaceType(BYTE busAddress, WORD address, const _bstr_t& type)
{
    // Must come before the write: the line below turns any text but RS485 into 0, so a misspelt
    // type would switch the interface to RS232.
    if (type.str() != L"RS485" && type.str() != L"RS232")
        return CommandResult::Failure(55, L"MBFunctionSetInterfaceType01");
    return SensorRegisters::WriteDWords(m_link, busAddress, address, {type.str() == L"RS485" ? 1u : 0u});
}

CommandResult MBFunction::SetInterfaceType1(BYTE busAddress, const _bstr_t& type)
{
    return SetInterfaceType(busAddress, SensorRegisters::InterfaceType1, type);
}

CommandResult MBFunction::SetInterfaceType2(BYTE busAddress, const _bstr_t& type)
{
    return SetInterfaceType(busAddress, SensorRegisters::InterfaceType2, type);
}

CommandResult MBFunction::EnterUpdateMode(BYTE busAddress)
{
    return SensorRegisters::EnterUpdateMode(m_core, m_link, busAddress, UpdateModeCommand, L"MBFunctionEnterUpdateMode01");
}

CommandResult MBFunction::Hold(bool& held)
{
    // A call while the port is held opens nothing, so the restore can call this whatever state the
    // earlier steps left.
    if (held)
        return CommandResult::Ok();
    CommandResult result = m_link.OpenAndConfigCommPort();
    held = result.Succeeded();
    return result;
}

CommandResult MBFunction::MakeFwUpdate(BYTE busAddress, const _bstr_t& path, const _bstr_t& level, const _bstr_t& password,
                                       bool rescue)
{
    LinkLock::Guard guard(m_link.GetLinkLock());
    const BYTE b = busAddress;
    // Each way out must send the matching "false", the early refusal included.
    Progress(L"true");
    if (b == 0 && !(rescue && level == _bstr_t(L"H"))) {
        CommandResult refused = Fail(53, L"MBFunctionMakeFwUpdate12");
        Progress(L"false");
        return refused;
    }
    bool held = false;
    CommandResult result = Hold(held);
    Progress(5);

    // Stays empty for address 0, which makes `stepKind` false below: a rescue skips login and
    // update command too, and goes from reading the file to FWUpdateZelSensor.
    _bstr_t id;
    if (result.Succeeded() && b != 0) {
        result = m_link.ReadRegistersAsText(b, id);
        if (result.Succeeded() && CStringUtilities::Contains(id, StepBootLoaderKind) &&
            !CStringUtilities::Contains(m_core.GetComSettings().Converter, PowerCable))
            result = Fail(77, L"MBFunctionMakeFwUpdate11");
    }

    CBinaryData image;
    // Must outlive CloseFile: its texts are still read for the check and for the page count and
    // size.
    FileHandler file;
    if (result.Succeeded()) {
        if (!file.OpenForReading(path))
            result = CannotOpen(L"MBFunctionMakeFwUpdate01", path);
        else if (!file.ReadHexFile(image))
            result = Fail(2, L"MBFunctionMakeFwUpdate02");
        file.CloseFile();
    }

    if (result.Succeeded() && b != 0) {
        FirmwareFileCheck check(m_core, L"MBFunctionMakeFwUpdate", L"MBFunctionMakeFwUpdatee05");
        result = check.Run(CStringUtilities::AfterLast(path, L"\\"), id, file.GetText(2), file.GetText(3), file.GetText(4), level);
    }
    // The step boot loader's sensors take the transfer only at 19200 baud
    // and on RS232; from here on their settings are put back on every path.
    const bool stepKind = CStringUtilities::Contains(id, StepBootLoaderKind);
    const WORD pageCount = static_cast<WORD>(ParseHexNumber(file.GetText(6)));
    const WORD pageSize = static_cast<WORD>(ParseHexNumber(file.GetText(5)));
    FWUpdateDornalux stepTransfer(m_core, m_link);
    // An image that cannot be sent whole is refused before the sensor is
    // touched.
    if (result.Succeeded() && stepKind)
        result = stepTransfer.CheckArea(image, pageCount, pageSize);

    if (result.Succeeded() && b != 0)
        result = SendOperatorLevel(b, level, password);

    // Taken before the setting is overwritten; the restore needs it for both sensor and link.
    const _bstr_t userBaudRate = m_core.GetComSettings().BaudRate;
    const bool changeBaudRate = userBaudRate.str() != kTransferBaudRate;
    bool changed = false;
    const _bstr_t serviceCode = m_core.GetDeviceCodeText(L"ServiceAccessCode");
    if (result.Succeeded() && stepKind) {
        // Set before the first write, so that a change failing halfway is still followed by the
        // restore.
        changed = true;
        if (changeBaudRate) {
            result = SetBaudRate(b, kTransferBaudRate);
            // The sensor was told the new rate at the old one. The link follows only when the port
            // is opened again, with the setting changed in between.
            Release(held);
            m_core.GetComSettings().BaudRate = kTransferBaudRate;
            if (result.Succeeded())
                result = Hold(held);
        }
        if (result.Succeeded()) {
            SendOperatorLevel(b, L"H", serviceCode);
            result = SetInterfaceType1(b, L"RS232");
            if (result.Succeeded())
                result = SetInterfaceType2(b, L"RS232");
        }
    }

    if (result.Succeeded() && b != 0)
        result = EnterUpdateMode(b);
    Release(held);

    if (result.Succeeded()) {
        if (stepKind) {
            result = stepTransfer.SendFirmware(image, pageCount, pageSize);
        } else {
            FWUpdateZelSensor transfer(m_core, m_link);
            result = transfer.SendFirmware(image);
        }
    }
    if (result.Succeeded())
        result = Settle(91, 100, kSettlePause);

    if (changed) {
        // Back to the user's line: RS485, the user's login and baud rate.
        // A failure here is reported unless an earlier one is.
        CommandResult restored = Hold(held);
        if (restored.Succeeded()) {
            SendOperatorLevel(b, L"H", serviceCode);
            restored = SetInterfaceType1(b, L"RS485");
        }
        // Tried even when the first interface failed, so that one failure does not keep the other
        // from being put back; `restored` keeps the earliest failure.
        CommandResult second = SetInterfaceType2(b, L"RS485");
        restored = restored.Succeeded() ? second : restored;
        if (second.Succeeded()) {
            CommandResult login = SendOperatorLevel(b, level, password);
            restored = restored.Succeeded() ? login : restored;
        }
        if (changeBaudRate) {
            // Comes last because the steps above still talk at 19200; after this write the link
            // needs the user's rate to reach the sensor.
            CommandResult rate = SetBaudRate(b, userBaudRate);
            restored = restored.Succeeded() ? rate : restored;
            Release(held);
            m_core.GetComSettings().BaudRate = userBaudRate;
        }
        if (result.Succeeded())
            result = restored;
    }
    Release(held);
    result = AfterStop(result);
    Progress(L"false");
    return result;
}
