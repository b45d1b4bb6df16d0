/*
 * Reads single entries from the dongle over the shared link and writes it either a configuration
 * table of twelve texts or a firmware image. Both writes take the same path: the update code is
 * sent, the code waits for the dongle to ask for data, then the blocks and the end of transmission
 * follow. They hold the link lock over this whole sequence. The sending steps open the port only
 * when it is closed and close only what they opened. Progress and errors are reported through
 * m_core.
 */
#include "DongleFunction.h"

#include "BaseException.h"

#include "ConfigurationTable.h"
#include "Conversions.h"
#include "FileHandler.h"
#include "ICommCore.h"
#include "Logger.h"
#include "ProtocolFunction.h"
#include "StringUtilities.h"
#include "TextEncoding.h"
#include "XModemBlock.h"
#include "platform/kernel/clock.h"

#include <cstdio>
#include <string>

namespace {

constexpr DWORD kFailurePause = 150;
constexpr DWORD kUpdateModeWait = 8000;
constexpr DWORD kSlowClose = 5000;
constexpr LONG kExclamation = 0;
constexpr LONG kProgress = 60;

} // namespace

CommandResult DongleFunction::GetDongleData(BYTE entry, _bstr_t& out)
{
    CBinaryData data;
    CommandResult result = RequestData({DataRequest, 0x00, entry}, DataRequest, 0x00, data, 36, L"DongleFunctionGetDongleData01");
    // On a failure or an empty answer the caller's text stays as it was, so the result alone does
    // not tell that the text was filled.
    if (result.Succeeded() && data.GetLength() > 0)
        out = entry == HexEntry ? HexText(data) : AnsiText(data);
    return result;
}

CommandResult DongleFunction::SendDongleFwUpdateCode()
{
    // SetDongleData and MakeDongleFwUpdate already hold this lock when they call, so the same
    // thread takes it twice. Their outer guard keeps other users off the link between the update
    // code and the first block.
    LinkLock::Guard guard(m_link.GetLinkLock());
    CommandResult result;
    bool opened = false;
    if (!m_link.IsPortOpen()) {
        result = m_link.OpenAndConfigCommPort();
        opened = result.Succeeded();
    }
    // Becomes true only if the stored code has the expected length, the port is open, the request
    // succeeds and the receiver reports within kUpdateModeWait.
    bool ready = false;
    CBinaryData code = m_core.GetDeviceCode(L"DongleUpdateCode");
    if (code.GetLength() != UpdateCodeLength)
        CLogger::GetInstance()->Log(1, L"DongleFunction", ZEL_LOCATION(),
                                    L"The settings hold no update code of the dongle", L"");
    else if (m_link.IsPortOpen() && m_link.Request(code.GetData(), UpdateCodeLength, true).Succeeded())
        ready = XModemBlock::WaitForReceiver(m_link, kUpdateModeWait);
    if (ready) {
        result = CommandResult::Ok();
    } else if (m_link.Stopped()) {
        // A dongle that took the code is told that no image follows.
        XModemBlock::Cancel(m_link);
        result = Interrupted();
    } else {
        // This replaces the result of a failed port opening too, so callers see 56 for each
        // failure that is not a stop.
        result = CommandResult::Failure(56, L"DongleFunctionSendDongleFwUpdateCode01");
        m_core.SignalError(result.text);
    }
    if (opened)
        m_link.ClosePort();
    // The pause comes after the port is closed but before the guard is released, so the link stays
    // reserved during it.
    if (!result.Succeeded())
        m_link.Pause(kFailurePause);
    return result;
}

CommandResult DongleFunction::SendXModem(CBinaryData image, LONG blockSize)
{
    LinkLock::Guard guard(m_link.GetLinkLock());
    auto fail = [&](LONG code, const wchar_t* key) {
        CommandResult r = CommandResult::Failure(code, key);
        m_core.SignalError(r.text);
        return r;
    };
    auto unexpected = [&] {
        m_core.ShowDialog(kExclamation, CommandResult::Translate(L"DongleFunctionSendXModem01"),
                          CommandResult::Translate(L"DongleFunctionSendXModem02"), 0, 0);
        return fail(43, L"DongleFunctionSendXModem03");
    };

    CommandResult result;
    bool opened = false;
    if (!m_link.IsPortOpen()) {
        result = m_link.OpenAndConfigCommPort();
        opened = result.Succeeded();
    } else {
        result = CommandResult::Ok();
    }

    // One frame (a block or the EOT) until it is acknowledged; an answer
    // other than ACK or NAK ends the transfer at once.
    auto send = [&](const BYTE* bytes, DWORD count) {
        XModemBlock::Sent sent = XModemBlock::SendUntilAcknowledged(
            m_link, bytes, count, [&] { result = fail(42, L"DongleFunctionSendXModem04"); }, XModemBlock::OtherAnswer::Ends);
        if (sent == XModemBlock::Sent::Unexpected)
            result = unexpected();
        else if (sent == XModemBlock::Sent::Interrupted)
            result = Interrupted();
        else if (sent == XModemBlock::Sent::NotAcknowledged)
            result = fail(43, L"DongleFunctionSendXModem03");
        return sent == XModemBlock::Sent::Acknowledged;
    };

    // A negative size becomes 0; cast directly, -1 would turn into 4294967295.
    DWORD size = blockSize > 0 ? static_cast<DWORD>(blockSize) : 0;
    DWORD blocks = XModemBlock::Count(image, size);
    for (DWORD number = 1; number <= blocks; ++number) {
        // The blocks fill the first half of the progress. With 200 blocks, block 100 reports 100 *
        // 50 / 200 = 25 and the last one 50.
        m_core.NotifyAll(kProgress, CConversions::from_ulong(number * 50 / blocks));
        std::vector<BYTE> frame = XModemBlock::Build(image, number, size);
        if (!send(frame.data(), static_cast<DWORD>(frame.size())))
            break;
    }
    // An end of transmission the receiver refused is a failed transfer;
    // one whose acknowledgement went astray may have been taken.
    if (result.code == 0) {
        // Kept in a variable of its own so that the callback has already written its failure into
        // result when AfterEnd receives it. In one nested call the order of the arguments would
        // not be fixed.
        const XModemBlock::Ended ended = XModemBlock::SendEnd(m_link, [&] { result = fail(42, L"DongleFunctionSendXModem04"); });
        result = AfterEnd(ended, result, L"DongleFunctionSendXModem03");
    }

    if (opened) {
        DWORD start = GetTickCount();
        m_link.ClosePort();
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x100
        // gives 512 ms. A slow close only brings up a dialog and leaves the result unchanged.
        if (GetTickCount() - start > kSlowClose)
            m_core.ShowDialog(kExclamation, CommandResult::Translate(L"DongleFunctionSendXModem05"),
                              CommandResult::Translate(L"DongleFunctionSendXModem06"), 0, 0);
    }
    return result;
}

CBinaryData DongleFunction::BuildConfigurationTable(const _bstr_t (&texts)[12])
{
    return ConfigurationTable::Build({0x00, 0xF8, 0x00, 0x00, 'Z', 'E', 'L'}, texts);
}

CommandResult DongleFunction::SetDongleData(_bstr_t (&texts)[12])
{
    // Paired with the "false" at the end; no path between them returns early, so listeners get
    // both.
    m_core.NotifyAll(kProgress, L"true");
    // Pads the caller's own array, which is why it has to come before the table is built from it.
    ConfigurationTable::PadTexts(texts);
    CBinaryData table = BuildConfigurationTable(texts);
    CommandResult result;
    {
        LinkLock::Guard guard(m_link.GetLinkLock());
        Send(Sending::Table);
        result = SendDongleFwUpdateCode();
        if (result.Succeeded())
            result = SendXModem(table, 128);
        // The dongle stores the table and restarts, also where it may have
        // taken it, for the entries read back then.
        result = SettleTaken(result, 50, 99, 100);
    }
    result = AfterStop(result);
    m_core.NotifyAll(kProgress, L"false");
    return result;
}

CommandResult DongleFunction::MakeDongleFwUpdate(const _bstr_t& path)
{
    auto fail = [&](LONG code, const wchar_t* key) {
        CommandResult r = CommandResult::Failure(code, key);
        m_core.SignalError(r.text);
        return r;
    };
    CommandResult result = CommandResult::Ok();
    m_core.NotifyAll(kProgress, L"true");
    _bstr_t fileName = CStringUtilities::AfterLast(path, L"\\");

    _bstr_t firmware;
    if (!GetDongleData(FirmwareEntry, firmware).Succeeded()) {
        result = m_link.Stopped() ? Interrupted() : fail(7, L"DongleFunctionMakeDongleFwUpdate02");
    } else if (CStringUtilities::Mid(firmware, 0, 5) != CStringUtilities::Mid(fileName, 0, 5)) {
        if (!ConfirmedAtLevelH(L"DongleFunctionMakeDongleFwUpdate05", L"DongleFunctionMakeDongleFwUpdate06"))
            result = fail(51, L"DongleFunctionMakeDongleFwUpdate01");
    }

    CBinaryData image;
    // The file is read before the update code goes out, so an unreadable file ends the update
    // while the dongle has not yet been switched over.
    if (result.Succeeded())
        result = ReadBinaryFirmware(path, 128, image, L"DongleFunctionMakeDongleFwUpdate03", L"DongleFunctionMakeDongleFwUpdate04");

    if (result.Succeeded()) {
        LinkLock::Guard guard(m_link.GetLinkLock());
        result = SendDongleFwUpdateCode();
        if (result.Succeeded())
            result = SendXModem(image, 128);
        // Waits only after a fully successful transfer, unlike SetDongleData, which also settles
        // when the table may have been taken. Connection type 30 passes 1000 here instead of 200.
        if (result.Succeeded())
            result = Settle(50, 99, m_core.GetConnectionType() == 30 ? 1000 : 200);
    }
    // Runs after the block above has released the link lock, and also for failures from before the
    // transfer.
    result = AfterStop(result);
    m_core.NotifyAll(kProgress, L"false");
    return result;
}
