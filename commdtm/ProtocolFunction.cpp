#include "ProtocolFunction.h"

#include "AdapterFrame.h"
#include "Conversions.h"
#include "ICommCore.h"
#include "ModbusRtuFrame.h"
#include "StringUtilities.h"
#include "TextEncoding.h"
#include "platform/kernel/clock.h"
#include "platform/serial/serial.h"

#include <cstdio>
#include <string>

namespace {

constexpr DWORD kFailurePause = 150;
constexpr DWORD kBleReplyTimeout = 7500;
constexpr DWORD kBleReconnectDelay = 500;
constexpr int kWriteAttempts = 3;
constexpr DWORD kReadRetryGap = 10;

_bstr_t Decimal(DWORD value) { return CConversions::from_ulong(value); }

_bstr_t Hex2(BYTE value)
{
    wchar_t text[3];
    std::swprintf(text, 3, L"%02X", value);
    return _bstr_t(text);
}

} // namespace

// The two register transfers differ in their keys, limits and reply form.
struct ProtocolFunction::Transfer {
    bool write;
    BYTE function;
    BYTE busAddress;
    WORD start;
    WORD count;
    const CBinaryData* data; // write only

    // "ProtocolFunctionRead05" or "ProtocolFunctionWrite05" for number 5.
    std::wstring Key(int number) const
    {
        wchar_t digits[3];
        std::swprintf(digits, 3, L"%02d", number);
        return std::wstring(write ? L"ProtocolFunctionWrite" : L"ProtocolFunctionRead") + digits;
    }
};

ProtocolFunction::ProtocolFunction(ICommCore& core)
    : m_port(INVALID_HANDLE_VALUE), m_currentBLEDevice(0), m_core(core), m_currentDeviceAddress(0),
      m_connectionType(core.GetConnectionType()), m_settings(core.GetComSettings()), m_openCount(0), m_retryCount(3),
      m_lastDisconnectTime(GetTickCount()), m_registerPosition(0), m_portReadTimeout(0)
{
    m_scratch.SetByteOrder(0);
}

ProtocolFunction::~ProtocolFunction() = default;

bool ProtocolFunction::PortIsValid() const { return m_port != INVALID_HANDLE_VALUE && m_openCount > 0; }

void ProtocolFunction::Pause(DWORD milliseconds) { Sleep(milliseconds); }

CommandResult ProtocolFunction::Fail(LONG code, const wchar_t* key, bool signal)
{
    return Fail(CommandResult::Failure(code, key), signal);
}

CommandResult ProtocolFunction::Fail(const CommandResult& result, bool signal)
{
    if (signal)
        m_core.SignalError(result.text);
    return result;
}

DWORD ProtocolFunction::CurrentReadTimeout() { return CConversions::to_ulong(m_core.GetComSettings().ReadTimeout); }

DWORD ProtocolFunction::CurrentWriteTimeout() { return CConversions::to_ulong(m_core.GetComSettings().WriteTimeout); }

// ---------------------------------------------------------------- port

CommandResult ProtocolFunction::OpenAndConfigCommPort()
{
    LinkLock::Guard guard(m_lock);
    m_connectionType = m_core.GetConnectionType();
    m_settings = m_core.GetComSettings();
    // Every settings text is converted before the port is touched, so a text
    // that is not a number (which throws) leaves port and count as they were.
    DWORD baudRate = CConversions::to_ulong(m_settings.BaudRate);
    BYTE parity = CConversions::to_byte(m_settings.Parity);
    BYTE dataBits = CConversions::to_byte(m_settings.DataBits);
    BYTE stopBits = CConversions::to_byte(m_settings.StopBits);
    DWORD readTimeout = CConversions::to_ulong(m_settings.ReadTimeout);

    if (m_port == INVALID_HANDLE_VALUE) {
        // Only "COM1".."COM256" become a device path.
        if (ComSettingsRecord::IsPortName(m_settings.Port)) {
            std::wstring name = L"\\\\.\\" + m_settings.Port.str();
            m_port = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        }
        if (m_port == INVALID_HANDLE_VALUE)
            return Fail(5, L"ProtocolFunctionOpenAndConfigCommPort01", true);
    }
    ++m_openCount;

    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(m_port, &dcb)) {
        ClosePort();
        return Fail(5, L"ProtocolFunctionOpenAndConfigCommPort01", true);
    }
    dcb.BaudRate = baudRate;
    dcb.Parity = parity;
    dcb.ByteSize = dataBits;
    dcb.StopBits = stopBits;
    if (!SetCommState(m_port, &dcb)) {
        ClosePort();
        return Fail(5, L"ProtocolFunctionOpenAndConfigCommPort01", true);
    }
    COMMTIMEOUTS timeouts{};
    if (!GetCommTimeouts(m_port, &timeouts)) {
        ClosePort();
        return Fail(6, L"ProtocolFunctionOpenAndConfigCommPort02", true);
    }
    timeouts.ReadIntervalTimeout = 0;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = readTimeout;
    if (!SetCommTimeouts(m_port, &timeouts)) {
        ClosePort();
        return Fail(6, L"ProtocolFunctionOpenAndConfigCommPort02", true);
    }
    m_portReadTimeout = readTimeout;
    return CommandResult::Ok();
}

void ProtocolFunction::ClosePort()
{
    LinkLock::Guard guard(m_lock);
    if (m_openCount <= 0)
        return;
    if (m_openCount == 1) {
        if (m_port != INVALID_HANDLE_VALUE)
            CloseHandle(m_port);
        m_port = INVALID_HANDLE_VALUE;
    }
    --m_openCount;
}

bool ProtocolFunction::IsPortOpen()
{
    LinkLock::Guard guard(m_lock);
    return PortIsValid();
}

LONG ProtocolFunction::GetOpenCount()
{
    LinkLock::Guard guard(m_lock);
    return m_openCount;
}

HANDLE ProtocolFunction::GetPortHandle()
{
    LinkLock::Guard guard(m_lock);
    return m_port;
}

bool ProtocolFunction::SetReadTimeout(DWORD milliseconds)
{
    LinkLock::Guard guard(m_lock);
    if (!PortIsValid())
        return false;
    COMMTIMEOUTS timeouts{};
    if (!GetCommTimeouts(m_port, &timeouts))
        return false;
    timeouts.ReadIntervalTimeout = 0;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = milliseconds;
    if (!SetCommTimeouts(m_port, &timeouts))
        return false;
    m_portReadTimeout = milliseconds;
    return true;
}

void ProtocolFunction::TraceFrame(FrameTrace::Kind kind, bool sent, const std::vector<BYTE>& frame)
{
    if (sent)
        m_trace.Sent(kind, m_settings.Port.str(), frame.data(), frame.size());
    else
        m_trace.Received(kind, m_settings.Port.str(), frame.data(), frame.size());
}

bool ProtocolFunction::PurgeAndWrite(const BYTE* bytes, DWORD count)
{
    LinkLock::Guard guard(m_lock);
    if (!PortIsValid())
        return false;
    PurgeComm(m_port, PURGE_RXCLEAR | PURGE_TXCLEAR);
    DWORD written = 0;
    return WriteFile(m_port, bytes, count, &written, nullptr) != FALSE;
}

bool ProtocolFunction::Purge()
{
    LinkLock::Guard guard(m_lock);
    return PortIsValid() && PurgeComm(m_port, PURGE_RXCLEAR | PURGE_TXCLEAR) != FALSE;
}

bool ProtocolFunction::WriteRaw(const BYTE* bytes, DWORD count)
{
    LinkLock::Guard guard(m_lock);
    DWORD written = 0;
    return PortIsValid() && WriteFile(m_port, bytes, count, &written, nullptr) != FALSE;
}

bool ProtocolFunction::ReadRaw(BYTE* bytes, DWORD count, DWORD& read, ReadClock* clock)
{
    LinkLock::Guard guard(m_lock);
    read = 0;
    if (!PortIsValid())
        return false;
    if (!ReadFile(m_port, bytes, count, &read, nullptr)) {
        // A failing port fails at once; do not spin on it.
        Sleep(kReadRetryGap);
        return false;
    }
    if (read < count && clock)
        clock->AddWait(m_portReadTimeout);
    return true;
}

bool ProtocolFunction::ReadRtuReply(std::vector<BYTE>& reply, DWORD expected)
{
    // Address and function code first: an exception reply (function code
    // with its high bit set) is five bytes long, and waiting for the length
    // of a normal reply would wait out the whole time-out. The rest comes
    // within what is left of the port's read time-out.
    reply.assign(expected, 0);
    const DWORD limit = m_portReadTimeout;
    const DWORD start = GetTickCount();
    DWORD read = 0;
    if (!ReadFile(m_port, reply.data(), 2, &read, nullptr) || read == 0) {
        reply.clear();
        return false;
    }
    if (read == 2) {
        const DWORD total = (reply[1] & 0x80) ? ModbusRtuFrame::ExceptionReplyLength : expected;
        const DWORD elapsed = GetTickCount() - start;
        DWORD more = 0;
        if (elapsed < limit && SetReadTimeout(limit - elapsed)) {
            ReadFile(m_port, reply.data() + 2, total - 2, &more, nullptr);
            SetReadTimeout(limit);
        }
        read += more;
    }
    reply.resize(read);
    return true;
}

// ---------------------------------------------------------------- adapter framing

CommandResult ProtocolFunction::Request(const BYTE* payload, DWORD length)
{
    LinkLock::Guard guard(m_lock);
    if (!PortIsValid())
        return Fail(11, L"ProtocolFunctionRequest7E01", true);
    std::vector<BYTE> frame = AdapterFrame::Build(payload, length);
    if (!PurgeAndWrite(frame.data(), static_cast<DWORD>(frame.size())))
        return Fail(12, L"ProtocolFunctionRequest7E02", true);
    TraceFrame(FrameTrace::Kind::Adapter, true, frame);
    return CommandResult::Ok();
}

CommandResult ProtocolFunction::ReadFrame(std::vector<BYTE>& raw, DWORD timeout)
{
    CommandResult result = CommandResult::Ok();
    if (!PortIsValid())
        return CommandResult::Failure(13, L"ProtocolFunctionResponse7E01");
    // Each read returns with what has arrived (at most the port's read
    // time-out after it began), so the frame comes in chunks; the reader
    // stops at the closing flag. Bytes behind it belong to no request: the
    // next request clears the line anyway.
    COMMTIMEOUTS saved{};
    bool chunked = m_portReadTimeout != 0 && m_portReadTimeout != MAXDWORD && GetCommTimeouts(m_port, &saved);
    if (chunked) {
        COMMTIMEOUTS anyByte = saved;
        anyByte.ReadIntervalTimeout = MAXDWORD;
        anyByte.ReadTotalTimeoutMultiplier = MAXDWORD;
        anyByte.ReadTotalTimeoutConstant = m_portReadTimeout;
        chunked = SetCommTimeouts(m_port, &anyByte) != FALSE;
    }
    int flags = 0;
    ReadClock clock;
    while (flags < 2 && clock.Elapsed() < timeout && PortIsValid()) {
        BYTE chunk[64];
        DWORD read = 0;
        if (!ReadRaw(chunk, chunked ? sizeof chunk : 1, read, nullptr)) {
            result = CommandResult::Failure(13, L"ProtocolFunctionResponse7E01");
            continue;
        }
        if (read == 0)
            clock.AddWait(m_portReadTimeout);
        for (DWORD i = 0; i < read && flags < 2; ++i) {
            raw.push_back(chunk[i]);
            if (chunk[i] == AdapterFrame::Flag)
                ++flags;
        }
    }
    if (chunked)
        SetCommTimeouts(m_port, &saved);
    return result;
}

CommandResult ProtocolFunction::Response(CBinaryData& out, BYTE command, BYTE sub, DWORD timeout, bool signal)
{
    LinkLock::Guard guard(m_lock);
    std::vector<BYTE> raw;
    CommandResult result = ReadFrame(raw, timeout);
    TraceFrame(FrameTrace::Kind::Adapter, false, raw);
    if (raw.size() < 4)
        return Fail(13, L"ProtocolFunctionResponse7E02", signal);
    if (!result.Succeeded())
        return Fail(result, signal);
    std::vector<BYTE> data;
    if (const wchar_t* key = AdapterFrame::ParseReply(raw, command, sub, data))
        return Fail(13, key, signal);
    if (!data.empty())
        out.AppendBytes(data.data(), static_cast<DWORD>(data.size()));
    return result;
}

CommandResult ProtocolFunction::ResponseShort(CBinaryData& out, BYTE command, BYTE sub, DWORD timeout, bool signal)
{
    LinkLock::Guard guard(m_lock);
    std::vector<BYTE> raw;
    CommandResult result = ReadFrame(raw, timeout);
    TraceFrame(FrameTrace::Kind::Adapter, false, raw);
    if (raw.size() < 4)
        return Fail(13, L"ProtocolFunctionResponse7E02", signal);
    if (!result.Succeeded())
        return Fail(result, signal);
    BYTE value = 0;
    if (const wchar_t* key = AdapterFrame::ParseShortReply(raw, command, value))
        return Fail(13, key, signal);
    out.AppendByte(value);
    return result;
}

// ---------------------------------------------------------------- register words

void ProtocolFunction::ClearResponse()
{
    LinkLock::Guard guard(m_lock);
    m_registerPosition = 0;
    m_scratch.SetByteOrder(1);
}

DWORD ProtocolFunction::GetNextDWord(const CBinaryData& registers)
{
    LinkLock::Guard guard(m_lock);
    // Bytes beyond the buffer read as 0.
    auto at = [&](DWORD i) -> DWORD { return i < registers.GetLength() ? registers[i] : 0; };
    DWORD p = m_registerPosition;
    DWORD value = at(p + 2) << 24 | at(p + 3) << 16 | at(p) << 8 | at(p + 1);
    m_registerPosition += 4;
    return value;
}

void ProtocolFunction::PutNextDWord(DWORD value, CBinaryData& registers)
{
    LinkLock::Guard guard(m_lock);
    BYTE bytes[4] = {static_cast<BYTE>(value >> 8), static_cast<BYTE>(value), static_cast<BYTE>(value >> 24),
                     static_cast<BYTE>(value >> 16)};
    registers.Write(bytes, 4, m_registerPosition);
    m_registerPosition += 4;
}

// ---------------------------------------------------------------- Modbus registers

CommandResult ProtocolFunction::Read(BYTE function, BYTE busAddress, WORD startAddress, WORD count, CBinaryData& registers)
{
    Transfer t{false, function, busAddress, startAddress, count, nullptr};
    return Transact(t, &registers);
}

CommandResult ProtocolFunction::Write(BYTE function, BYTE busAddress, WORD startAddress, WORD count, const CBinaryData& registers)
{
    Transfer t{true, function, busAddress, startAddress, count, &registers};
    return Transact(t, nullptr);
}

CommandResult ProtocolFunction::Transact(const Transfer& t, CBinaryData* registers)
{
    LinkLock::Guard guard(m_lock);

    // The texts of the exception replies name what the caller asked for.
    auto exceptionResult = [&](BYTE exception) {
        _bstr_t range = _bstr_t(L" ") + Decimal(t.start) + L"/" + Decimal(t.count);
        switch (exception) {
        case 1:
            return Fail(CommandResult(21, CommandResult::Translate(t.Key(5).c_str()) + L" " + Decimal(t.function) + L" -" + range),
                        true);
        case 2:
            return Fail(CommandResult(22, CommandResult::Translate(t.Key(6).c_str()) + range), true);
        case 3:
            return Fail(CommandResult(23, CommandResult::Translate(t.Key(7).c_str()) + range), true);
        case 4:
            return Fail(CommandResult(24, CommandResult::Translate(t.Key(8).c_str()) + range), true);
        case 6:
            return Fail(26, t.Key(9).c_str(), true);
        default:
            return Fail(27, t.Key(10).c_str(), t.write);
        }
    };

    if (registers) {
        registers->Clear();
        std::vector<BYTE> zeros(2 * static_cast<std::size_t>(t.count), 0);
        if (!zeros.empty())
            registers->SetData(zeros.data(), static_cast<DWORD>(zeros.size()));
    }
    // A request outside the Modbus limits is answered here as the device
    // would answer it, and nothing is sent.
    BYTE outOfRange = ModbusRtuFrame::CheckRange(t.start, t.count, t.write ? ModbusRtuFrame::MaxWriteCount : ModbusRtuFrame::MaxReadCount);
    if (!outOfRange && t.write && t.data->GetLength() < 2u * t.count)
        outOfRange = 3;
    if (outOfRange)
        return exceptionResult(outOfRange);

    if (CConversions::to_ulong(m_settings.BaudRate) < 19200)
        Pause(30);
    if (!PortIsValid())
        return Fail(11, t.Key(1).c_str(), true);
    if (!SetReadTimeout(t.write ? CurrentWriteTimeout() : CurrentReadTimeout()))
        return Fail(6, t.Key(2).c_str(), true);
    DWORD replyTimeout = CurrentReadTimeout();
    bool wireless = m_connectionType == 20 || m_connectionType == 30;

    CommandResult result = CommandResult::Ok();
    bool signal = false;
    int attempts = 0;
    for (;;) {
        result = CommandResult::Ok();
        BYTE device = t.busAddress;
        BYTE rtuAddress = t.busAddress;
        if (wireless) {
            if (!t.write && m_currentDeviceAddress != 0)
                device = m_currentDeviceAddress;
            rtuAddress = 0;
            for (const auto& entry : m_core.GetBusAddressMap())
                if (entry.deviceByte == device) {
                    rtuAddress = entry.modbusAddress;
                    break;
                }
        }
        std::vector<BYTE> request = t.write ? ModbusRtuFrame::BuildWriteRequest(rtuAddress, t.function, t.start, t.count, t.data->GetData())
                                            : ModbusRtuFrame::BuildReadRequest(rtuAddress, t.function, t.start, t.count);
        std::vector<BYTE> reply;
        if (!wireless) {
            if (!PurgeAndWrite(request.data(), static_cast<DWORD>(request.size()))) {
                result = CommandResult::Failure(12, t.Key(3).c_str());
            } else {
                TraceFrame(FrameTrace::Kind::Modbus, true, request);
                DWORD expected = t.write ? ModbusRtuFrame::WriteReplyLength : ModbusRtuFrame::ReadReplyLength(t.count);
                if (!ReadRtuReply(reply, expected))
                    result = CommandResult::Failure(13, t.Key(4).c_str());
                TraceFrame(FrameTrace::Kind::Modbus, false, reply);
            }
        } else {
            std::vector<BYTE> payload{0x01, device};
            payload.insert(payload.end(), request.begin(), request.end());
            result = Request(payload.data(), static_cast<DWORD>(payload.size()));
            if (result.Succeeded()) {
                CBinaryData data;
                result = Response(data, 0x01, device, replyTimeout, signal);
                reply.assign(data.GetData(), data.GetData() + data.GetLength());
            }
        }

        bool final = false;
        if (result.Succeeded()) {
            BYTE exception = 0;
            auto kind = t.write ? ModbusRtuFrame::CheckWriteReply(reply.data(), static_cast<DWORD>(reply.size()), rtuAddress,
                                                                  t.function, t.start, t.count, exception)
                                : ModbusRtuFrame::CheckReadReply(reply.data(), static_cast<DWORD>(reply.size()), rtuAddress,
                                                                 t.function, t.count, exception);
            if (kind == ModbusRtuFrame::Reply::Normal) {
                if (registers)
                    registers->Write(reply.data() + 3, 2u * t.count, 0);
            } else if (kind == ModbusRtuFrame::Reply::Exception) {
                result = exceptionResult(exception);
                final = exception == 1 || exception == 2 || exception == 3 || exception == 4 || exception == 6;
            } else {
                result = Fail(25, t.Key(11).c_str(), true);
            }
        }

        ++attempts;
        if (attempts == m_retryCount - 1)
            signal = true;
        if (result.Succeeded())
            break;
        if (t.write) {
            // A write pauses after every failed attempt, the last included.
            Pause(kFailurePause);
            if (final || attempts >= kWriteAttempts)
                break;
        } else {
            if (final || attempts >= m_retryCount)
                break;
            Pause(kFailurePause);
        }
    }
    return result;
}

// ---------------------------------------------------------------- adapter queries

CommandResult ProtocolFunction::SendCommand40(CBinaryData& out)
{
    LinkLock::Guard guard(m_lock);
    const BYTE payload[] = {0x40, 0x00};
    CommandResult result = Request(payload, 2);
    if (result.Succeeded())
        result = Response(out, 0x40, 0x00, CurrentReadTimeout(), true);
    m_currentBLEDevice = 0;
    if (!result.Succeeded())
        Pause(kFailurePause);
    return result;
}

CommandResult ProtocolFunction::Exchange(const std::vector<BYTE>& payload, CBinaryData& out, bool shortReply, DWORD timeout)
{
    // Opens the port only when it is closed, and releases only that opening.
    bool opened = false;
    CommandResult result = CommandResult::Ok();
    if (!PortIsValid()) {
        result = OpenAndConfigCommPort();
        opened = result.Succeeded();
    }
    if (result.Succeeded()) {
        result = Request(payload.data(), static_cast<DWORD>(payload.size()));
        if (result.Succeeded())
            result = shortReply ? ResponseShort(out, payload[0], payload[1], timeout, true)
                                : Response(out, payload[0], payload[1], timeout, true);
    }
    if (opened)
        ClosePort();
    return result;
}

CommandResult ProtocolFunction::GetRfAddress(BYTE device, _bstr_t& out)
{
    LinkLock::Guard guard(m_lock);
    CBinaryData data;
    CommandResult result = Exchange({0x64, device}, data, false, CurrentReadTimeout());
    if (data.GetLength() == 0) {
        result = Fail(32, L"ProtocolFunctionGetRfAddress01", true);
    } else {
        _bstr_t text(L"0x");
        for (DWORD i = 0; i < data.GetLength(); ++i)
            text += Hex2(data[i]);
        out = text;
        result = CommandResult::Ok();
    }
    if (!result.Succeeded())
        Pause(kFailurePause);
    return result;
}

CommandResult ProtocolFunction::GetModbusAddress(BYTE device, BYTE& out)
{
    LinkLock::Guard guard(m_lock);
    CBinaryData data;
    CommandResult result = Exchange({0x62, device}, data, false, CurrentReadTimeout());
    if (data.GetLength() == 0) {
        result = Fail(33, L"ProtocolFunctionGetModbusAddress01", true);
    } else {
        out = data[0];
        result = CommandResult::Ok();
    }
    if (!result.Succeeded())
        Pause(kFailurePause);
    return result;
}

CommandResult ProtocolFunction::SendCommand68(BYTE device, BYTE linkCommand)
{
    LinkLock::Guard guard(m_lock);
    CBinaryData data;
    // Only a valid reply confirms the link command.
    CommandResult result = Exchange({0x68, device, linkCommand}, data, false, CurrentReadTimeout());
    if (data.GetLength() == 0)
        Pause(kFailurePause);
    return result;
}

CommandResult ProtocolFunction::SendCommand48(BYTE parameter, CBinaryData& out)
{
    LinkLock::Guard guard(m_lock);
    return Exchange({0x48, parameter}, out, true, CurrentReadTimeout());
}

CommandResult ProtocolFunction::SendCommand3C(BYTE parameter, CBinaryData& out)
{
    LinkLock::Guard guard(m_lock);
    return Exchange({0x3C, parameter}, out, true, CurrentReadTimeout());
}

CommandResult ProtocolFunction::SendBLECommand(BYTE device, BYTE command)
{
    LinkLock::Guard guard(m_lock);
    if (command == BleDisconnect) {
        m_currentBLEDevice = 0;
        m_lastDisconnectTime = GetTickCount();
    } else {
        if (m_currentBLEDevice != 0 && m_currentBLEDevice != device)
            return Fail(35, L"ProtocolFunctionSendBLECommand01", true);
        m_currentBLEDevice = device;
        if (GetTickCount() - m_lastDisconnectTime < kBleReconnectDelay)
            Pause(kBleReconnectDelay);
    }

    bool opened = false;
    CommandResult result = CommandResult::Ok();
    if (!PortIsValid()) {
        result = OpenAndConfigCommPort();
        opened = result.Succeeded();
    }
    if (result.Succeeded()) {
        if (!SetReadTimeout(kBleReplyTimeout)) {
            result = Fail(6, L"ProtocolFunctionSendBLECommand02", true);
        } else {
            for (int attempt = 0; attempt < 2; ++attempt) {
                bool signal = attempt == 1;
                const BYTE order[] = {0x70, device, command};
                result = Request(order, 3);
                if (result.Succeeded()) {
                    CBinaryData ignored;
                    Response(ignored, 0x70, device, kBleReplyTimeout, signal);
                }
                const BYTE query[] = {0x70, device, BleStatus};
                result = Request(query, 3);
                if (result.Succeeded()) {
                    CBinaryData status;
                    Response(status, 0x70, device, kBleReplyTimeout, signal);
                    if (status.GetLength() > 0 && (status[0] & 0xF0) == command) {
                        result = CommandResult::Ok();
                    } else {
                        _bstr_t text = CommandResult::Translate(command == BleConnect ? L"ProtocolFunctionSendBLECommand03"
                                                                                      : L"ProtocolFunctionSendBLECommand04");
                        if (status.GetLength() > 0)
                            text += _bstr_t(L" (0x") + Hex2(status[0]) + L")";
                        result = Fail(CommandResult(34, text), true);
                    }
                }
                if (result.Succeeded())
                    break;
            }
            if (!SetReadTimeout(CurrentReadTimeout()))
                result = Fail(6, L"ProtocolFunctionSendBLECommand05", true);
        }
    }
    if (opened)
        ClosePort();
    if (!result.Succeeded())
        Pause(kFailurePause);
    return result;
}

// ---------------------------------------------------------------- sensor texts

CommandResult ProtocolFunction::GetSensorRecognition(BYTE busAddress, _bstr_t& out)
{
    LinkLock::Guard guard(m_lock);
    if (m_connectionType == 10)
        m_retryCount = 1;
    CBinaryData registers;
    CommandResult result = Read(3, busAddress, 2079, 8, registers);
    if (result.Succeeded()) {
        _bstr_t first = RegistersToText(registers.GetData());
        result = Read(3, busAddress, 1599, 8, registers);
        if (result.Succeeded())
            out = first + L" " + RegistersToText(registers.GetData());
    }
    if (!result.Succeeded())
        out = CommandResult::Translate(L"ProtocolFunctionGetSensorRecognition01") + L" " + Decimal(busAddress);
    m_retryCount = 3;
    return result;
}

CommandResult ProtocolFunction::ReadRegistersAsText(BYTE busAddress, _bstr_t& out)
{
    LinkLock::Guard guard(m_lock);
    CBinaryData registers;
    CommandResult result = Read(3, busAddress, 1031, 8, registers);
    if (result.Succeeded())
        out = RegistersToText(registers.GetData());
    return result;
}

_bstr_t ProtocolFunction::RegistersToText(const BYTE* bytes)
{
    std::string text;
    for (int i = 0; i < 16; ++i) {
        BYTE c = bytes[i ^ 1];
        if (c == 0)
            break;
        text += static_cast<char>(c);
    }
    return CStringUtilities::Trim(_bstr_t(TextEncoding::FromAnsi(text)));
}

// ---------------------------------------------------------------- link state

BYTE ProtocolFunction::GetCurrentDeviceAddress()
{
    LinkLock::Guard guard(m_lock);
    return m_currentDeviceAddress;
}

void ProtocolFunction::SetCurrentDeviceAddress(BYTE address)
{
    LinkLock::Guard guard(m_lock);
    m_currentDeviceAddress = address;
}

BYTE ProtocolFunction::GetCurrentBLEDevice()
{
    LinkLock::Guard guard(m_lock);
    return m_currentBLEDevice;
}

LONG ProtocolFunction::GetRetryCount()
{
    LinkLock::Guard guard(m_lock);
    return m_retryCount;
}
