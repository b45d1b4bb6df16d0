/*
 * Updates a sensor's firmware over the wireless link. MakeFwUpdate identifies the sensor, loads
 * and checks the image and switches the sensor to update mode; SendProtocol72 then sends the image
 * as numbered blocks, followed by a closing block with its CRC. SendBlock repeats a block until it
 * is accepted, refused for good or out of attempts, relying on ReadBlockAnswer to pair answers
 * with blocks and on Classify to read them. The image must be loaded and checked before update
 * mode is entered.
 */
#include "BTFunction.h"

#include "AdapterFrame.h"
#include "Checksum.h"
#include "FileHandler.h"
#include "FirmwareFileCheck.h"
#include "ICommCore.h"
#include "Logger.h"
#include "ProtocolFunction.h"
#include "SensorRegisters.h"
#include "StringUtilities.h"
#include "platform/kernel/clock.h"

namespace {
constexpr int kAttempts = 8;
constexpr DWORD kSettlePause = 2000;
} // namespace

CommandResult BTFunction::SendOperatorLevel(BYTE busAddress, const _bstr_t& level, const _bstr_t& password)
{
    return SensorRegisters::SendOperatorLevel(m_link, busAddress, level, password, L"BTFunctionSendOperatorLevel01");
}

CommandResult BTFunction::GetUpdateSection(BYTE busAddress, DWORD& section)
{
    std::vector<DWORD> values;
    CommandResult result = SensorRegisters::ReadDWords(m_link, busAddress, SensorRegisters::UpdateCommand, 2, values);
    if (result.Succeeded() && values.size() == 2)
        section = values[1];
    return result;
}

CommandResult BTFunction::EnterUpdateMode(BYTE busAddress)
{
    return SensorRegisters::EnterUpdateMode(m_core, m_link, busAddress, UpdateModeCommand, L"BTFunctionEnterUpdateMode01");
}

// The index byte wraps while the offset does not: block 256 goes out with index 0 but is read from
// 256 * BlockSize. The caller must make sure that the image holds the whole block.
std::vector<BYTE> BTFunction::DataBlock(const CBinaryData& image, DWORD number)
{
    std::vector<BYTE> block{BlockCommand, static_cast<BYTE>(number)};
    for (DWORD i = 0; i < BlockSize; ++i)
        block.push_back(image[number * BlockSize + i]);
    return block;
}

std::vector<BYTE> BTFunction::ClosingBlock(const CBinaryData& image, BYTE index)
{
    // Behind the two head bytes come 68 bytes of filler and the four CRC bytes, 72 in all.
    std::vector<BYTE> block{BlockCommand, index};
    for (int i = 0; i < 34; ++i) {
        block.push_back(0xC0);
        block.push_back(0xDE);
    }
    Checksum checksum;
    const DWORD crc = checksum.Crc32(image.GetData(), image.GetLength());
    // Highest byte first: a CRC of 0x12345678 goes out as 12 34 56 78.
    for (int shift = 24; shift >= 0; shift -= 8)
        block.push_back(static_cast<BYTE>(crc >> shift));
    return block;
}

// The index after the last data block's, except that it skips 0 on wrapping: 10 blocks end at
// index 9 and give 10, while 256 blocks end at 255 and give 1. An image without blocks also gives
// 1.
BYTE BTFunction::ClosingIndex(DWORD blocks)
{
    if (blocks == 0)
        return 1;
    const BYTE last = static_cast<BYTE>(blocks - 1);
    return last == 0xFF ? 1 : static_cast<BYTE>(last + 1);
}

// Appends the unstuffed frame without checking command or index; that is left to Classify and
// AnswersBlock. The failure's key tells silence from bytes that made no usable frame, and an empty
// frame succeeds with nothing appended.
CommandResult BTFunction::ResponseProtocol72(CBinaryData& data, DWORD timeout)
{
    // Only a whole frame answers the block: one still open at the time-out
    // (or with another behind it) may be the answer to another block.
    std::vector<BYTE> raw;
    std::vector<BYTE> inner;
    if (!m_link.ReadAdapterReply(raw, timeout).Succeeded() || !AdapterFrame::Unstuff(raw, inner))
        return Fail(13, raw.empty() ? L"BTFunctionResponseProtocol7202" : L"BTFunctionResponseProtocol7201");
    if (!inner.empty())
        data.AppendBytes(inner.data(), static_cast<DWORD>(inner.size()));
    return CommandResult::Ok();
}

BTFunction::Reply BTFunction::Classify(const CBinaryData& data)
{
    const DWORD n = data.GetLength();
    // A block's answer is the reply byte, the block's index and a status. The length test comes
    // first, so no byte is read past a short reply.
    if (n >= 3 && data[0] == BlockReply)
        return data[2] == 0x06 ? Reply::Accepted : data[2] == 0x18 ? Reply::Cancelled : data[2] == 0x15 ? Reply::Again : Reply::Unreadable;
    if (n >= 2 && data[0] == 0xFF)
        return data[1] == 0x01 ? Reply::Error1 : data[1] == 0x02 ? Reply::Error2 : Reply::Again;
    // Also a reply too short for what its first byte announces.
    return Reply::Unknown;
}

bool BTFunction::AnswersBlock(const CBinaryData& data, BYTE index)
{
    // A block's answer carries the index of the block it answers; the
    // sensor's error answers name none.
    return Classify(data) == Reply::Unknown || data[0] != BlockReply || data[1] == index;
}

CommandResult BTFunction::ReadBlockAnswer(BYTE index, CBinaryData& data)
{
    // Another block's answer (a late or doubled one) answers nothing here:
    // this block's may still come within its time.
    const ULONGLONG end = GetTickCount64() + ReplyTimeout;
    DWORD wait = ReplyTimeout;
    for (;;) {
        // ResponseProtocol72 appends, so what another block's answer left must go first.
        data.Clear();
        const CommandResult result = ResponseProtocol72(data, wait);
        if (!result.Succeeded() || AnswersBlock(data, index))
            return result;
        const ULONGLONG now = GetTickCount64();
        // Checked before the subtraction below, which is unsigned and would wrap once the end has
        // passed.
        if (now >= end || m_link.Stopped())
            return Fail(13, L"BTFunctionResponseProtocol7202");
        // The end stays fixed, so stray answers cannot prolong the wait: one that came after 300
        // ms leaves ReplyTimeout less 300 ms.
        wait = static_cast<DWORD>(end - now);
    }
}

// In the switch, `continue` starts the next attempt, while `break` leaves only the switch and
// reaches the return behind it. A data block that fails ends with code 57 whatever the cause; the
// closing block can also give 58, 59 or Unconfirmed.
CommandResult BTFunction::SendBlock(const std::vector<BYTE>& block, bool closing)
{
    CommandResult result;
    // The closing block was sent and went unanswered (or its answer was
    // lost, or came unreadable): the sensor may have taken the image, and
    // what it answers the block sent again says nothing sure of it (a
    // sensor that took it has left its update mode).
    bool unanswered = false;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        CBinaryData data;
        result = m_link.Request(block.data(), static_cast<DWORD>(block.size()));
        if (result.Succeeded()) {
            result = ReadBlockAnswer(block[1], data);
            // Once set, this stays set for the remaining attempts. A request that failed to go out
            // does not set it.
            unanswered = unanswered || !result.Succeeded();
        }
        if (!result.Succeeded())
            continue;
        const Reply reply = Classify(data);
        if (closing && (reply == Reply::Unknown || reply == Reply::Unreadable)) {
            unanswered = true;
            result = CommandResult::Failure(60, L"BTFunctionSendProtocol7206");
            continue;
        }
        // After a lost answer, a cancel or an error is no proof that the image was refused:
        // silence on the first attempt and 0x18 on the second end as Unconfirmed, not as
        // cancelled.
        if (closing && unanswered && reply != Reply::Accepted && reply != Reply::Again)
            break;
        switch (reply) {
        case Reply::Accepted:
            return CommandResult::Ok();
        case Reply::Again:
        case Reply::Unreadable:
            result = CommandResult::Failure(57, L"BTFunctionSendProtocol7203");
            continue;
        case Reply::Unknown:
            result = Fail(60, L"BTFunctionSendProtocol7206");
            continue;
        case Reply::Cancelled:
            result = Fail(57, L"BTFunctionSendProtocol7203");
            break;
        case Reply::Error1:
            result = Fail(58, L"BTFunctionSendProtocol7204");
            break;
        case Reply::Error2:
            result = Fail(59, L"BTFunctionSendProtocol7205");
            break;
        }
        // A cancel or an error reply ends the transfer.
        return closing ? result : Fail(57, L"BTFunctionSendProtocol7203");
    }
    // Also where the program's stop cut the wait for its answer.
    if (closing && unanswered)
        return Unconfirmed();
    return Fail(57, L"BTFunctionSendProtocol7203");
}

CommandResult BTFunction::SendProtocol72(const CBinaryData& image)
{
    // MakeFwUpdate already holds this lock when it calls here, so the lock must let the same
    // thread in again.
    LinkLock::Guard guard(m_link.GetLinkLock());
    bool opened = false;
    CommandResult result = OpenIfClosed(opened);
    if (!m_link.SetReadTimeout(ReplyTimeout))
        result = Fail(6, L"BTFunctionSendProtocol7201");
    const DWORD blocks = image.GetLength() / BlockSize;
    // An image that does not fill its last block is refused before anything is sent, which also
    // keeps DataBlock within the image.
    if (image.GetLength() % BlockSize != 0)
        result = Fail(3, L"BTFunctionSendProtocol7202");
    for (DWORD number = 0; number < blocks && result.Succeeded(); ++number) {
        // Runs from 5 to at most 89, below the 90 at which MakeFwUpdate's Settle begins: of 100
        // blocks, number 50 gives 47 and number 99 gives 89. With no blocks the loop is not
        // entered, so nothing is divided by zero.
        Progress(number * 85 / blocks + 5);
        result = SendBlock(DataBlock(image, number), false);
    }
    if (result.Succeeded())
        result = SendBlock(ClosingBlock(image, ClosingIndex(blocks)), true);
    Release(opened);
    return result;
}

// Each step runs only while `result` is still a success, and there is no early return, so the
// release of the port and the closing Progress call are reached after a failure too.
CommandResult BTFunction::MakeFwUpdate(BYTE busAddress, const _bstr_t& path, const _bstr_t& level, const _bstr_t& password)
{
    LinkLock::Guard guard(m_link.GetLinkLock());
    const BYTE b = busAddress;
    Progress(L"true");
    CommandResult result = m_link.OpenAndConfigCommPort();
    bool opened = result.Succeeded();

    _bstr_t recognition;
    result = m_link.GetSensorRecognition(b, recognition);
    if (result.Succeeded())
        result = m_link.SendBLECommand(b, ProtocolFunction::BleConnect);
    Progress(5);

    _bstr_t firmware;
    if (result.Succeeded()) {
        // A sensor in its bootloader gives its firmware name as the last word of the recognition
        // text, and is accepted only with level H. Otherwise the name is read from the registers.
        if (CStringUtilities::Contains(recognition, L"BOOTLOADER")) {
            firmware = CStringUtilities::AfterLast(recognition, L" ");
            if (level != _bstr_t(L"H"))
                result = CommandResult::Failure(80, L"BTFunctionMakeFwUpdate11");
        } else {
            result = m_link.ReadRegistersAsText(b, firmware);
            if (!CStringUtilities::Contains(firmware, L"YVKUH") && !CStringUtilities::Contains(firmware, L"VQYUH"))
                result = CommandResult::Failure(80, L"BTFunctionMakeFwUpdate11");
        }
    }
    if (result.Succeeded())
        result = SendOperatorLevel(b, level, password);
    // Read before the file is opened, since it selects the section of the hex file that becomes
    // the image.
    DWORD section = 0;
    if (result.Succeeded())
        result = GetUpdateSection(b, section);

    CBinaryData image;
    FileHandler file;
    if (result.Succeeded()) {
        if (!file.OpenForReading(path))
            result = CannotOpen(L"BTFunctionMakeFwUpdate01", path);
        else if (!file.ReadHexFileSection(static_cast<int>(section), image))
            result = Fail(2, L"BTFunctionMakeFwUpdate02");
        file.CloseFile();
    }
    // The last check before the sensor is switched: a file that does not fit ends the update while
    // the sensor is not yet in update mode.
    if (result.Succeeded()) {
        FirmwareFileCheck check(m_core, L"BTFunctionMakeFwUpdate", L"BTFunctionMakeFwUpdate05");
        result = check.Run(CStringUtilities::AfterLast(path, L"\\"), firmware, file.GetText(2), file.GetText(3), file.GetText(4), level);
    }
    if (result.Succeeded())
        result = EnterUpdateMode(b);
    if (result.Succeeded())
        result = SendProtocol72(image);
    if (result.Succeeded())
        result = Settle(90, 99, kSettlePause);
    // The link to the sensor is closed again unless the port itself failed.
    if (result.code != 5 && result.code != 6)
        m_link.SendBLECommand(b, ProtocolFunction::BleDisconnect);
    Release(opened);
    result = AfterStop(result);
    Progress(L"false");
    return result;
}
