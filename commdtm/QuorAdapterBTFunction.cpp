/*
 * Updates an adapter on the port in stages: FwUpdate reads the image, EnterUpdateMode sends the
 * update command and waits for the adapter's answer, and SendXModem sends the blocks and the end
 * of transmission. FwUpdate starts a stage only when the one before succeeded. It holds the link
 * lock from the command to the end of transmission, so that no other user of the lock comes
 * between. The stages take the same lock again, so it must allow nested use by one thread.
 */
#include "QuorAdapterBTFunction.h"

#include "BaseException.h"

#include "Conversions.h"
#include "ICommCore.h"
#include "ProtocolFunction.h"
#include "FileHandler.h"
#include "Logger.h"
#include "ModbusRtuFrame.h"
#include "SensorRegisters.h"
#include "StringUtilities.h"
#include "XModemBlock.h"
#include "platform/kernel/clock.h"

namespace {
constexpr LONG kProgress = 60;
} // namespace

// A new prefix must have five characters too, since EnterUpdateMode compares it with the first
// five of the file name.
const wchar_t* QuorAdapterBTFunction::FilePrefix(const _bstr_t& adapterType)
{
    if (adapterType.str() == L"BT")
        return L"KD0MB";
    if (adapterType.str() == L"KVR1G")
        return L"KD0MS";
    return L"";
}

// An unknown type succeeds with guard 0, and the update command then carries that zero; false can
// come only from the lookup in the settings.
bool QuorAdapterBTFunction::Guard(const _bstr_t& adapterType, DWORD& guard)
{
    guard = 0;
    if (adapterType.str() == L"BT")
        return SensorRegisters::DeviceCode(m_core, L"BTAdapterUpdateGuard", guard);
    if (adapterType.str() == L"KVR1G")
        return SensorRegisters::DeviceCode(m_core, L"SensorUpdateGuard", guard);
    return true;
}

std::vector<BYTE> QuorAdapterBTFunction::UpdateCommand(ProtocolFunction& link, DWORD guard)
{
    LinkLock::Guard lock(link.GetLinkLock());
    CBinaryData registers;
    link.ClearResponse();
    link.PutNextDWord(guard, registers);
    link.PutNextDWord(0, registers);
    // The two double words fill four registers, hence the count 4. The frame has 7 bytes before
    // the data, 8 of data and 2 of CRC, 17 in all.
    return ModbusRtuFrame::BuildWriteRequest(0xFF, 16, SensorRegisters::UpdateCommand, 4, registers.GetData());
}

CommandResult QuorAdapterBTFunction::EnterUpdateMode(const _bstr_t& path, const _bstr_t& adapterType)
{
    LinkLock::Guard lock(m_link.GetLinkLock());
    bool opened = false;
    CommandResult result = OpenIfClosed(opened);
    const _bstr_t prefix = FilePrefix(adapterType);
    if (prefix.length() > 0 && CStringUtilities::Mid(CStringUtilities::AfterLast(path, L"\\"), 0, 5) != prefix)
        result = Fail(4, L"QuorAdapterBTFunctionFwUpdate04");
    DWORD guard = 0;
    if (result.Succeeded() && !Guard(adapterType, guard)) {
        CLogger::GetInstance()->Log(1, L"QuorAdapterBTFunction", ZEL_LOCATION(),
                                    L"The settings hold no update guard of the adapter", L"");
        result = Fail(56, L"QuorAdapterBTFunctionFwUpdate03");
    }
    if (result.Succeeded()) {
        const std::vector<BYTE> command = UpdateCommand(m_link, guard);
        // Written without reading a Modbus reply: the next byte looked for is the receiver's 'C'.
        if (!m_link.PurgeAndWrite(command.data(), static_cast<DWORD>(command.size())))
            result = Fail(56, L"QuorAdapterBTFunctionFwUpdate03");
    }
    // Only the XModem receiver's 'C' tells that the adapter waits for the
    // image; any other byte is no such answer.
    const bool commanded = result.Succeeded();
    // The wait is entered only once the command went out, so an earlier failure does not cost up
    // to 8 seconds.
    const bool ready = commanded && XModemBlock::WaitForReceiver(m_link, UpdateModeWait);
    if (!ready && commanded && m_link.Stopped()) {
        // An adapter that took the command is told that no image follows.
        XModemBlock::Cancel(m_link);
        result = Interrupted();
    } else if (!ready) {
        result = Fail(4, L"QuorAdapterBTFunctionFwUpdate04");
    }
    Release(opened);
    return result;
}

CommandResult QuorAdapterBTFunction::FwUpdate(const _bstr_t& path, const _bstr_t& adapterType)
{
    Progress(L"true");
    CBinaryData image;
    // The file is read before the adapter gets any command, so an unreadable file leaves it out of
    // update mode.
    CommandResult result = ReadBinaryFirmware(path, 128, image, L"QuorAdapterBTFunctionFwUpdate01", L"QuorAdapterBTFunctionFwUpdate02");
    {
        LinkLock::Guard lock(m_link.GetLinkLock());
        if (result.Succeeded())
            result = EnterUpdateMode(path, adapterType);
        if (result.Succeeded())
            result = SendXModem(image, 128);
    }
    // The steps 81 to 100 are 20 values of 1000 ms each. The lock taken above is already released
    // here.
    if (result.Succeeded())
        result = Settle(81, 100, 1000);
    result = AfterStop(result);
    Progress(L"false");
    return result;
}

CommandResult QuorAdapterBTFunction::SendXModem(CBinaryData image, LONG blockSize)
{
    LinkLock::Guard guard(m_link.GetLinkLock());
    auto fail = [&](LONG code, const wchar_t* key) {
        CommandResult r = CommandResult::Failure(code, key);
        m_core.SignalError(r.text);
        return r;
    };

    // Only a port opened by this call is closed at the end; one that the caller had open stays
    // open.
    CommandResult result;
    bool opened = false;
    if (!m_link.IsPortOpen()) {
        result = m_link.OpenAndConfigCommPort();
        opened = result.Succeeded();
    } else {
        result = CommandResult::Ok();
    }
    if (!m_link.SetReadTimeout(TransferReadTimeout))
        result = fail(6, L"QuorAdapterBTFunctionSendXModem01");

    // One frame (a block or the EOT) until it is acknowledged: false after
    // eight attempts without ACK.
    auto send = [&](const BYTE* bytes, DWORD count) {
        XModemBlock::Sent sent = XModemBlock::SendUntilAcknowledged(
            m_link, bytes, count, [&] { result = fail(42, L"QuorAdapterBTFunctionSendXModem03"); });
        if (sent == XModemBlock::Sent::NotAcknowledged)
            result = fail(43, L"QuorAdapterBTFunctionSendXModem02");
        else if (sent == XModemBlock::Sent::Interrupted)
            result = Interrupted();
        return sent == XModemBlock::Sent::Acknowledged;
    };

    // A negative size becomes 0 here, as the plain cast would turn it into a huge unsigned number.
    DWORD size = blockSize > 0 ? static_cast<DWORD>(blockSize) : 0;
    DWORD blocks = XModemBlock::Count(image, size);
    // Block numbers start at 1, as XModem counts them, and not at 0.
    for (DWORD number = 1; number <= blocks; ++number) {
        // With 200 blocks, block 50 reports 20 and block 200 reports 80. An empty count never
        // enters the loop, so nothing is divided by zero.
        m_core.NotifyAll(kProgress, CConversions::from_ulong(number * 80 / blocks));
        std::vector<BYTE> frame = XModemBlock::Build(image, number, size);
        // The frame is built once and the same bytes go out on each attempt. Giving up on one
        // block ends the transfer, with the reason already in result.
        if (!send(frame.data(), static_cast<DWORD>(frame.size())))
            break;
    }
    // An end of transmission the receiver refused is a failed transfer;
    // one whose acknowledgement went astray may have been taken.
    if (result.code == 0) {
        const XModemBlock::Ended ended = XModemBlock::SendEnd(m_link, [&] { result = fail(42, L"QuorAdapterBTFunctionSendXModem03"); });
        result = AfterEnd(ended, result, L"QuorAdapterBTFunctionSendXModem02");
    }
    if (opened)
        m_link.ClosePort();
    return result;
}
