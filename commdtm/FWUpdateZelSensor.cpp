#include "FWUpdateZelSensor.h"

#include "ProtocolFunction.h"
#include "XModemBlock.h"

#include <algorithm>

const CommandSet::LineSettings FWUpdateZelSensor::Line = {L"115200", L"0", L"8", L"2", L"200"};

CommandResult FWUpdateZelSensor::ConnectXModem(DWORD timeout, bool& opened)
{
    CommandResult result = OpenWith(Line, opened);
    if (!opened)
        return result;
    m_link.Purge();
    ReadClock clock;
    for (;;) {
        // A stop between the requests: a boot loader that answered is told
        // that no image follows.
        if (m_link.Stopped()) {
            XModemBlock::Cancel(m_link);
            return Interrupted();
        }
        m_link.WriteRaw(&StartRequest, 1);
        BYTE answer = 0;
        DWORD read = 0;
        if (m_link.ReadRaw(&answer, 1, read, &clock) && read == 1 && answer == ReceiverReady)
            return result;
        if (clock.Elapsed() >= timeout)
            return Fail(41, L"FWUpdateZelSensorConnectXModem01");
    }
}

CommandResult FWUpdateZelSensor::SendFirmware(const CBinaryData& image)
{
    LinkLock::Guard guard(m_link.GetLinkLock());
    bool opened = false;
    CommandResult result = ConnectXModem(ConnectTimeout, opened);
    if (result.Succeeded())
        result = SendXModem(image, 128);
    Release(opened);
    return result;
}

CommandResult FWUpdateZelSensor::SendXModem(CBinaryData image, LONG blockSize)
{
    LinkLock::Guard guard(m_link.GetLinkLock());
    CommandResult result = CommandResult::Ok();
    auto writeFailed = [&] { result = Fail(42, L"FWUpdateZelSensorSendXModem02"); };

    const DWORD size = blockSize > 0 ? static_cast<DWORD>(blockSize) : 0;
    const DWORD blocks = XModemBlock::Count(image, size);
    for (DWORD number = 1; number <= blocks; ++number) {
        Progress(85 * number / blocks + 5);
        std::vector<BYTE> frame = XModemBlock::Build(image, number, size);
        XModemBlock::Sent sent = XModemBlock::SendUntilAcknowledged(m_link, frame.data(), static_cast<DWORD>(frame.size()), writeFailed);
        if (sent == XModemBlock::Sent::NotAcknowledged)
            result = Fail(43, L"FWUpdateZelSensorSendXModem01");
        else if (sent == XModemBlock::Sent::Interrupted)
            result = Interrupted();
        if (sent != XModemBlock::Sent::Acknowledged)
            return result;
    }
    if (!result.Succeeded())
        return result;

    // The end of transmission: only the receiver's ACK says that it took the
    // image and ends the update. A NAK or silence costs an attempt, another
    // answer makes the next attempt the last. An EOT sent again leaves what
    // came in meanwhile to be read, so a late ACK to an earlier one counts.
    const BYTE eot = XModemBlock::EOT;
    bool written = false;
    bool refused = false;
    for (int attempt = 0; attempt < XModemBlock::Attempts; ++attempt) {
        if (m_link.Stopped()) {
            XModemBlock::Cancel(m_link);
            return Interrupted();
        }
        written = attempt == 0 ? m_link.PurgeAndWrite(&eot, 1) : m_link.WriteRaw(&eot, 1);
        if (!written) {
            writeFailed();
            continue;
        }
        BYTE value = 0;
        const XModemBlock::Answer answer = XModemBlock::WaitForAnswer(m_link, value);
        if (answer == XModemBlock::Answer::Ack)
            return result;
        refused = answer == XModemBlock::Answer::Nak;
        if (answer == XModemBlock::Answer::Other)
            attempt = std::max(attempt, XModemBlock::Attempts - 2);
    }
    if (!written)
        return result;
    // Refused, the image was not taken; unanswered, whether the sensor took
    // it is not known: neither is a finished update.
    return refused ? Fail(43, L"FWUpdateZelSensorSendXModem01") : Fail(44, L"FWUpdateZelSensorSendXModem03");
}
