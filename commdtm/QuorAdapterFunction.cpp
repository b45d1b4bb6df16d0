/*
 * Reads data entries from an adapter and sends it a configuration table or a firmware image, both
 * through the same transfer. SendFwUpdateCode announces the image as a whole, and SendProtocol64
 * follows with the blocks once the announcement was accepted. SetQuorAdapterData and
 * MakeQuorAdapterFwUpdate hold the link lock around both steps, which take it again themselves. A
 * last block without a clear answer is kept apart from a plain failure, because the adapter may
 * already have the image.
 */
#include "QuorAdapterFunction.h"

#include "Checksum.h"
#include "ConfigurationTable.h"
#include "FileHandler.h"
#include "ICommCore.h"
#include "ProtocolFunction.h"
#include "StringUtilities.h"
#include "platform/kernel/clock.h"

#include <cstdio>

namespace {
constexpr BYTE kHexEntry = 0x0D;
constexpr BYTE kShortTextEntry = 0x0E;
constexpr BYTE kFirmwareEntry = 0x0F;
constexpr int kAnnounceAttempts = 3;
constexpr int kBlockAttempts = 8;
constexpr DWORD kSettlePause = 2000;

// The first byte of the adapter's reply to an announcement or a block; the values are those of
// ASCII ACK, EOT, NAK and CAN.
constexpr BYTE kAccepted = 0x06;
constexpr BYTE kEnd = 0x04;
constexpr BYTE kNotAccepted = 0x15;
constexpr BYTE kCancelled = 0x18;
} // namespace

CommandResult QuorAdapterFunction::GetQuorAdapterData(BYTE entry, BYTE device, _bstr_t& out)
{
    CBinaryData data;
    CommandResult result =
        RequestData({DataRequest, device, entry}, DataRequest, device, data, 36, L"QuorAdapterFunctionGetQuorAdapterData01");
    // An empty reply returns success and leaves out untouched, so the caller should give it a
    // known value beforehand.
    if (!result.Succeeded() || data.GetLength() == 0)
        return result;
    if (entry == kHexEntry) {
        DWORD value = 0;
        // Most significant byte first, with missing bytes taken as 0: a reply of 12 34 gives
        // 0x12340000. Bytes after the fourth are ignored.
        for (DWORD i = 0; i < 4; ++i)
            value = value << 8 | (i < data.GetLength() ? data[i] : 0);
        wchar_t text[16];
        std::swprintf(text, 16, L"0x%08X", value);
        out = text;
    } else {
        out = AnsiText(data, entry == kShortTextEntry ? 8 : 0);
    }
    return result;
}

CommandResult QuorAdapterFunction::ReadFirmwareName(BYTE device, _bstr_t& out)
{
    // The radio link has to be open before the entry is asked for; the result returned is that of
    // the read alone.
    m_link.SendCommand68(device, ProtocolFunction::LinkOpen);
    return GetQuorAdapterData(kFirmwareEntry, device, out);
}

CBinaryData QuorAdapterFunction::BuildConfigurationTable(const _bstr_t (&texts)[12])
{
    return ConfigurationTable::Build({0xF8, 0x00}, texts);
}

std::vector<BYTE> QuorAdapterFunction::Announcement(BYTE device, const CBinaryData& image)
{
    const DWORD length = image.GetLength();
    Checksum checksum;
    // Over the whole image whose length the announcement gives.
    const WORD crc = checksum.Crc16Modbus(image.GetData(), length);
    // An image of 4160 bytes (0x1040) with a CRC of 0xA1B2 ends the announcement with 00 00 10 40
    // B2 A1.
    return {Announce,
            device,
            static_cast<BYTE>(length >> 24),
            static_cast<BYTE>(length >> 16),
            static_cast<BYTE>(length >> 8),
            static_cast<BYTE>(length),
            LOBYTE(crc),
            HIBYTE(crc)};
}

// Blocks count from 0, and block 2 holds bytes 128 to 191. The caller must keep number below the
// count of whole blocks, as the image length is not checked here. The index sent is only the low
// byte: block 256 carries index 0, though its data starts at byte 16384.
std::vector<BYTE> QuorAdapterFunction::Block(BYTE device, const CBinaryData& image, DWORD number)
{
    std::vector<BYTE> block{DataBlock, device, static_cast<BYTE>(number)};
    for (DWORD i = 0; i < BlockSize; ++i)
        block.push_back(image[number * BlockSize + i]);
    return block;
}

// The caller must pass opened to Release even when this fails, since the port may have been opened
// before the time-out was refused.
CommandResult QuorAdapterFunction::PrepareTransfer(bool& opened, const wchar_t* timeoutKey)
{
    CommandResult result = OpenIfClosed(opened);
    if (!m_link.SetReadTimeout(TransferTimeout))
        result = Fail(6, timeoutKey);
    return result;
}

CommandResult QuorAdapterFunction::SendFwUpdateCode(BYTE device, const CBinaryData& image)
{
    LinkLock::Guard guard(m_link.GetLinkLock());
    bool opened = false;
    CommandResult result = PrepareTransfer(opened, L"QuorAdapterFunctionSendFwUpdateCode01");
    // SendProtocol64 sends whole blocks only, so a remainder would be announced and never follow:
    // of 100 bytes, 36 would be left out.
    if (image.GetLength() % BlockSize != 0)
        result = Fail(3, L"QuorAdapterFunctionSendFwUpdateCode02");
    if (result.Succeeded()) {
        const std::vector<BYTE> announcement = Announcement(device, image);
        for (int attempt = 0; attempt < kAnnounceAttempts; ++attempt) {
            CBinaryData reply;
            result = m_link.RequestAndResponse(announcement, reply, Announce, device, TransferTimeout, true);
            if (result.Succeeded() && reply.GetLength() > 0 && reply[0] == kAccepted)
                break;
            // An answer other than the acceptance must become a failure, or running out of
            // attempts would leave a success behind. A failed exchange keeps its own code.
            if (result.Succeeded())
                result = CommandResult::Failure(56, L"QuorAdapterFunctionSendFwUpdateCode03");
        }
    }
    if (!result.Succeeded())
        Signal(result);
    Release(opened);
    return result;
}

CommandResult QuorAdapterFunction::SendProtocol64(BYTE device, const CBinaryData& image)
{
    LinkLock::Guard guard(m_link.GetLinkLock());
    bool opened = false;
    CommandResult result = PrepareTransfer(opened, L"QuorAdapterFunctionSendProtocol6401");
    const DWORD blocks = image.GetLength() / BlockSize;
    // A failed preparation counts as ended, so that no block goes out.
    bool ended = !result.Succeeded();
    for (DWORD number = 0; number < blocks && !ended; ++number) {
        // Of 100 blocks, the first reports 5 and the last 99 * 90 / 100 + 5 = 94.
        Progress(number * 90 / blocks + 5);
        const std::vector<BYTE> block = Block(device, image, number);
        const bool last = number + 1 == blocks;
        // The last block went out and an answer to it went unheard (also
        // for the program's stop), could not be read (cut, damaged) or
        // refused it (a damaged acceptance reads so too): the adapter may
        // have taken the image, and whatever comes after says nothing sure
        // of it (it stores the image, it refuses a transfer that has ended).
        bool unanswered = false;
        bool next = false;
        for (int attempt = 0; attempt < kBlockAttempts && !next && !ended; ++attempt) {
            CBinaryData reply;
            result = m_link.Request(block.data(), static_cast<DWORD>(block.size()));
            // A request that failed uses up an attempt but does not set unanswered, which is kept
            // for blocks that went out.
            if (!result.Succeeded())
                continue;
            result = m_link.Response(reply, DataBlock, device, TransferTimeout, true);
            unanswered = unanswered || (last && !result.Succeeded());
            if (!result.Succeeded())
                continue;
            if (reply.GetLength() == 0) {
                unanswered = unanswered || last;
                // On the last block the failure is only noted, not reported, because a later
                // attempt may succeed or the outcome may become unconfirmed.
                result = last ? CommandResult::Failure(58, L"QuorAdapterFunctionSendProtocol6405")
                              : Fail(58, L"QuorAdapterFunctionSendProtocol6405");
                continue;
            }
            switch (reply[0]) {
            case kAccepted:
                next = true;
                break;
            case kEnd:
                // The adapter's end of the transfer: success on the last
                // block, which is not an error to report.
                if (last)
                    next = true;
                else
                    result = Fail(57, L"QuorAdapterFunctionSendProtocol6402");
                ended = true;
                break;
            case kCancelled:
                unanswered = unanswered || last;
                // unanswered starts as false for each block, so a cancel before the last block is
                // reported at once, while on the last one it leads to the unconfirmed result
                // below.
                result = unanswered ? CommandResult::Failure(57, L"QuorAdapterFunctionSendProtocol6404")
                                    : Fail(57, L"QuorAdapterFunctionSendProtocol6404");
                ended = true;
                break;
            case kNotAccepted:
                unanswered = unanswered || last;
                // The same block goes out again while attempts remain; this failure stands only if
                // none of them is accepted.
                result = CommandResult::Failure(57, L"QuorAdapterFunctionSendProtocol6403");
                break;
            default:
                unanswered = unanswered || last;
                result = CommandResult::Failure(57, L"QuorAdapterFunctionSendProtocol6404");
                break;
            }
        }
        // A later acceptance settles the doubt: if the last block's first attempt times out and
        // the second is answered with 0x06, next is true and the result is a success. Without one,
        // the unconfirmed result replaces the code of the last attempt.
        if (!next) {
            ended = true;
            if (unanswered)
                result = Unconfirmed();
        }
    }
    Release(opened);
    return result;
}

CommandResult QuorAdapterFunction::SetQuorAdapterData(BYTE device, _bstr_t (&texts)[12])
{
    Progress(L"true");
    Progress(5);
    ConfigurationTable::PadTexts(texts);
    CBinaryData table = BuildConfigurationTable(texts);
    CommandResult result;
    {
        // One lock spans announcement, blocks and pause, so no other holder of the lock reaches
        // the adapter while it settles.
        LinkLock::Guard guard(m_link.GetLinkLock());
        Send(Sending::Table);
        result = SendFwUpdateCode(device, table);
        if (result.Succeeded())
            result = SendProtocol64(device, table);
        // Also where it may have taken it, for the entries read back then.
        result = SettleTaken(result, 90, 99, kSettlePause);
    }
    result = AfterStop(result);
    Progress(L"false");
    return result;
}

CommandResult QuorAdapterFunction::MakeQuorAdapterFwUpdate(BYTE device, const _bstr_t& path)
{
    LinkLock::Guard guard(m_link.GetLinkLock());
    Progress(L"true");
    // Opened once for the whole update: PrepareTransfer then finds the port open in both steps,
    // and it stays open until the Release below.
    CommandResult result = m_link.OpenAndConfigCommPort();
    bool opened = result.Succeeded();
    if (opened) {
        const _bstr_t fileName = CStringUtilities::AfterLast(path, L"\\");
        _bstr_t firmware;
        result = ReadFirmwareName(device, firmware);
        // A stop is looked at first, so that nobody is asked to confirm an update already stopped.
        if (m_link.Stopped()) {
            // ABCDE_1 in the adapter and ABCDE_2 as the file agree in their first five characters
            // and raise no question. Names that differ there need the confirmation, and without it
            // the update ends with code 51.
            result = Interrupted();
        } else if (CStringUtilities::Mid(firmware, 0, 5) != CStringUtilities::Mid(fileName, 0, 5)) {
            if (!ConfirmedAtLevelH(L"QuorAdapterFunctionMakeQuorAdapterFwUpdate04", L"QuorAdapterFunctionMakeQuorAdapterFwUpdate05"))
                result = Fail(51, L"QuorAdapterFunctionMakeQuorAdapterFwUpdate01");
        }
    }
    Progress(5);
    CBinaryData image;
    // Read before the announcement, so the adapter is not told of an image that cannot be loaded.
    if (result.Succeeded())
        result = ReadBinaryFirmware(path, BlockSize, image, L"QuorAdapterFunctionMakeQuorAdapterFwUpdate02",
                                    L"QuorAdapterFunctionMakeQuorAdapterFwUpdate03");
    if (result.Succeeded())
        result = SendFwUpdateCode(device, image);
    if (result.Succeeded())
        result = SendProtocol64(device, image);
    // Ten steps, 90 to 99, of 2000 ms each.
    if (result.Succeeded())
        result = Settle(90, 99, kSettlePause);
    Release(opened);
    result = AfterStop(result);
    Progress(L"false");
    return result;
}
