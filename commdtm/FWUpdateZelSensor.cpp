#include "FWUpdateZelSensor.h"

#include "ProtocolFunction.h"
#include "XModemBlock.h"

const CommandSet::LineSettings FWUpdateZelSensor::Line = {L"115200", L"0", L"8", L"2", L"200"};

CommandResult FWUpdateZelSensor::ConnectXModem(DWORD timeout, bool& opened)
{
    CommandResult result = OpenWith(Line, opened);
    if (!opened)
        return result;
    m_link.Purge();
    ReadClock clock;
    for (;;) {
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

    // The end of transmission: a receiver that answers it with anything but
    // ACK or NAK gets one last try, and that answer then counts.
    const BYTE eot = XModemBlock::EOT;
    bool written = false;
    for (int attempt = 0; attempt < XModemBlock::Attempts; ++attempt) {
        written = m_link.PurgeAndWrite(&eot, 1);
        if (!written) {
            writeFailed();
            continue;
        }
        BYTE value = 0;
        XModemBlock::Answer answer = XModemBlock::WaitForAnswer(m_link, value);
        if (answer == XModemBlock::Answer::Ack)
            return result;
        if (answer == XModemBlock::Answer::Other || answer == XModemBlock::Answer::Silent) {
            if (attempt == XModemBlock::Attempts - 1)
                return result;
            attempt = XModemBlock::Attempts - 2;
        }
    }
    return written ? Fail(43, L"FWUpdateZelSensorSendXModem01") : result;
}
