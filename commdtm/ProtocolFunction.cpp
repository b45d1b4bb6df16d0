#include "ProtocolFunction.h"

#include "Conversions.h"
#include "ICommCore.h"
#include "LinkReader.h"
#include "TextEncoding.h"
#include "platform/kernel/clock.h"
#include "platform/serial/serial.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr DWORD kFailurePause = 150;
constexpr DWORD kBleReconnectDelay = 500;
constexpr DWORD kPauseSlice = 100;
// The adapter's error reply of code 3: it knows no such device.
const wchar_t* const kUnknownDeviceKey = L"ProtocolFunctionResponse7E04";

// How often a recognition whose two texts read alike is read at most.
constexpr int kRecognitionReadings = 4;

_bstr_t Decimal(DWORD value) { return CConversions::from_ulong(value); }

// Whether a recognition's two texts, joined by one blank, read the same.
bool HalvesAlike(const std::wstring& text)
{
    const std::size_t half = text.size() / 2;
    return text.size() % 2 == 1 && text[half] == L' ' && text.compare(0, half, text, half + 1, half) == 0;
}

_bstr_t Hex2(BYTE value)
{
    wchar_t text[3];
    std::swprintf(text, 3, L"%02X", value);
    return _bstr_t(text);
}

} // namespace

ProtocolFunction::ProtocolFunction(ICommCore& core)
    : m_core(core), m_currentBLEDevice(0), m_currentDeviceAddress(0), m_connectionType(core.GetConnectionType()),
      m_settings(core.GetComSettings()), m_retryCount(3), m_lastDisconnectTime(GetTickCount()), m_registerPosition(0),
      m_framing(m_port, m_late, core, m_trace, m_settings.Port), m_rtu(m_port, m_late, m_trace, m_settings.Port),
      m_adapter(m_framing, core, m_currentDeviceAddress), m_transfer(m_port, core)
{
    m_scratch.SetByteOrder(0);
}

ProtocolFunction::~ProtocolFunction() = default;

CommandResult ProtocolFunction::Fail(LONG code, const wchar_t* key, bool signal)
{
    return m_core.Report(CommandResult::Failure(code, key), signal);
}

DWORD ProtocolFunction::CurrentReadTimeout() { return CConversions::to_ulong(m_core.GetComSettings().ReadTimeout); }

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

    // Only "COM1".."COM256" become a device path.
    const bool named = ComSettingsRecord::IsPortName(m_settings.Port);
    if ((!named && m_port.Handle() == INVALID_HANDLE_VALUE) || !m_port.Acquire(L"\\\\.\\" + m_settings.Port.str()))
        return Fail(5, L"ProtocolFunctionOpenAndConfigCommPort01", true);
    if (!m_port.Configure(baudRate, parity, dataBits, stopBits)) {
        m_port.Release();
        return Fail(5, L"ProtocolFunctionOpenAndConfigCommPort01", true);
    }
    if (!m_port.SetReadTimeout(readTimeout)) {
        m_port.Release();
        return Fail(6, L"ProtocolFunctionOpenAndConfigCommPort02", true);
    }
    // Opened now: what an earlier command on the port left owed is waited
    // out before its first request to the peer that owes it.
    if (m_port.OpenCount() == 1) {
        m_owed = std::make_unique<OwedFile>(m_settings.Port.str());
        // Said once in the command: the values came, from a sensor slower
        // than the read time-out.
        m_late.OnTakenLate([this] {
            if (!platform::serial::WaitsAborted())
                m_core.SignalError(CommandResult::Translate(L"ProtocolFunctionSlow01"));
        });
        // What an earlier command left that cannot be read: this one waits
        // out what it owes itself.
        if (!m_late.Open(m_owed.get()))
            m_core.SignalError(CommandResult::Translate(L"ProtocolFunctionOwedUnread01") + L": " + _bstr_t(m_owed->Where().c_str()));
    }
    return CommandResult::Ok();
}

void ProtocolFunction::ClosePort()
{
    LinkLock::Guard guard(m_lock);
    // The answers still owed are dropped before the last close: the next
    // command, of this program or another, would take them for its own.
    if (m_port.OpenCount() == 1 && m_port.IsOpen())
        m_trace.Dropped(FrameTrace::Kind::Modbus, m_settings.Port.str(), m_late.Close(m_port));
    m_port.Release();
}

bool ProtocolFunction::IsPortOpen()
{
    LinkLock::Guard guard(m_lock);
    return m_port.IsOpen();
}

LONG ProtocolFunction::GetOpenCount()
{
    LinkLock::Guard guard(m_lock);
    return m_port.OpenCount();
}

HANDLE ProtocolFunction::GetPortHandle()
{
    LinkLock::Guard guard(m_lock);
    return m_port.Handle();
}

bool ProtocolFunction::SetReadTimeout(DWORD milliseconds)
{
    LinkLock::Guard guard(m_lock);
    return m_port.SetReadTimeout(milliseconds);
}

bool ProtocolFunction::PurgeAndWrite(const BYTE* bytes, DWORD count)
{
    LinkLock::Guard guard(m_lock);
    SettleRaw();
    return m_port.PurgeAndWrite(bytes, count);
}

bool ProtocolFunction::Purge()
{
    LinkLock::Guard guard(m_lock);
    SettleRaw();
    return m_port.Purge();
}

void ProtocolFunction::SettleRaw()
{
    if (m_port.IsOpen())
        m_trace.Dropped(FrameTrace::Kind::Modbus, m_settings.Port.str(),
                        m_late.Settle(m_port, LateAnswers::Peer{}, nullptr, nullptr, LateAnswers::Wait::Listen));
}

bool ProtocolFunction::Interrupted()
{
    LinkLock::Guard guard(m_lock);
    return m_port.Interrupted();
}

bool ProtocolFunction::Stopped() { return Interrupted() || platform::serial::WaitsAborted(); }

bool ProtocolFunction::Pause(DWORD milliseconds)
{
    // Not under the link lock: the pause holds nobody's exchange up.
    const ULONGLONG end = GetTickCount64() + milliseconds;
    while (!Stopped()) {
        const ULONGLONG now = GetTickCount64();
        if (now >= end)
            return true;
        Sleep(static_cast<DWORD>(std::min<ULONGLONG>(end - now, kPauseSlice)));
    }
    return false;
}

bool ProtocolFunction::WriteRaw(const BYTE* bytes, DWORD count)
{
    LinkLock::Guard guard(m_lock);
    SettleRaw();
    return m_port.Write(bytes, count);
}

bool ProtocolFunction::ReadRaw(BYTE* bytes, DWORD count, DWORD& read, ReadClock* clock)
{
    LinkLock::Guard guard(m_lock);
    return m_port.Read(bytes, count, read, clock);
}

bool ProtocolFunction::Behind()
{
    LinkLock::Guard guard(m_lock);
    if (!LinkReader::Behind(m_port))
        return false;
    m_trace.Dropped(FrameTrace::Kind::Modbus, m_settings.Port.str(), 1);
    return true;
}

// ---------------------------------------------------------------- adapter framing

CommandResult ProtocolFunction::Request(const BYTE* payload, DWORD length, bool concealed)
{
    LinkLock::Guard guard(m_lock);
    return m_framing.Request(payload, length, concealed);
}

CommandResult ProtocolFunction::Response(CBinaryData& out, BYTE command, BYTE sub, DWORD timeout, bool signal)
{
    LinkLock::Guard guard(m_lock);
    return m_framing.Response(out, command, sub, timeout, signal);
}

CommandResult ProtocolFunction::ResponseShort(CBinaryData& out, BYTE command, BYTE, DWORD timeout, bool signal)
{
    LinkLock::Guard guard(m_lock);
    return m_framing.ResponseShort(out, command, timeout, signal);
}

CommandResult ProtocolFunction::RequestAndResponse(const std::vector<BYTE>& payload, CBinaryData& out, BYTE command, BYTE sub,
                                                   DWORD timeout, bool signal)
{
    LinkLock::Guard guard(m_lock);
    return m_framing.Exchange(payload, out, command, sub, timeout, signal);
}

CommandResult ProtocolFunction::ReadAdapterReply(std::vector<BYTE>& raw, DWORD timeout)
{
    LinkLock::Guard guard(m_lock);
    return m_framing.ReadReply(raw, timeout, false);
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
    return Transact({false, function, busAddress, startAddress, count, nullptr}, &registers);
}

CommandResult ProtocolFunction::Write(BYTE function, BYTE busAddress, WORD startAddress, WORD count, const CBinaryData& registers)
{
    return Transact({true, function, busAddress, startAddress, count, &registers}, nullptr);
}

CommandResult ProtocolFunction::Transact(const ModbusTransfer::Request& request, CBinaryData* registers)
{
    LinkLock::Guard guard(m_lock);
    const bool wireless = m_connectionType == 20 || m_connectionType == 30;
    IModbusExchange& exchange = wireless ? static_cast<IModbusExchange&>(m_adapter) : m_rtu;
    return m_transfer.Run(exchange, request, registers, m_retryCount, CConversions::to_ulong(m_settings.BaudRate) < 19200);
}

// ---------------------------------------------------------------- adapter queries

CommandResult ProtocolFunction::SendCommand40(CBinaryData& out)
{
    LinkLock::Guard guard(m_lock);
    CommandResult result = RequestAndResponse({0x40, 0x00}, out, 0x40, 0x00, CurrentReadTimeout(), true);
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
    if (!m_port.IsOpen()) {
        result = OpenAndConfigCommPort();
        opened = result.Succeeded();
    }
    if (result.Succeeded() && !shortReply) {
        result = RequestAndResponse(payload, out, payload[0], payload[1], timeout, true);
    } else if (result.Succeeded()) {
        {
            LinkLock::Guard guard(m_lock);
            result = m_framing.Request(payload.data(), static_cast<DWORD>(payload.size()), false, true);
        }
        if (result.Succeeded())
            result = ResponseShort(out, payload[0], payload[1], timeout, true);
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
    // As for the Modbus address: no radio address is the adapter's own
    // answer (no data, or its error reply that it knows no such device);
    // any other failure is the link's, and says nothing of the device.
    if (result.Succeeded() && data.GetLength() > 0) {
        _bstr_t text(L"0x");
        for (DWORD i = 0; i < data.GetLength(); ++i)
            text += Hex2(data[i]);
        out = text;
    } else if (result.Succeeded() || result.Is(13, kUnknownDeviceKey)) {
        result = Fail(kNoRadioAddress, L"ProtocolFunctionGetRfAddress01", true);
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
    // No device behind the address is the adapter's own answer: its reply
    // without an address. An error reply (that it knows no such device,
    // for a device it has just listed) is a failure as any other (no
    // answer, a late or damaged one), and says nothing of the device.
    if (result.Succeeded() && data.GetLength() > 0)
        out = data[0];
    else if (result.Succeeded())
        result = Fail(kNoDeviceBehind, L"ProtocolFunctionGetModbusAddress01", true);
    if (!result.Succeeded())
        Pause(kFailurePause);
    return result;
}

CommandResult ProtocolFunction::AskModbusAddress(BYTE device, BYTE& out)
{
    // A reply cut short on its way reads as the adapter's word that no
    // device is behind: that word counts only where every answer gave it.
    // Otherwise the failure that was no such word is the one said.
    CommandResult result = GetModbusAddress(device, out);
    CommandResult other = result;
    for (int attempt = 1; attempt < kQueryAttempts && !result.Succeeded() && !Stopped(); ++attempt) {
        result = GetModbusAddress(device, out);
        if (other.code == kNoDeviceBehind)
            other = result;
    }
    return result.code == kNoDeviceBehind ? other : result;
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
    // A disconnect goes out also after a connect the adapter left
    // unanswered: it may have connected all the same, and the adapter is
    // left as it was found.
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
    if (!m_port.IsOpen()) {
        result = OpenAndConfigCommPort();
        opened = result.Succeeded();
    }
    if (result.Succeeded()) {
        if (!SetReadTimeout(kBleReplyTimeout)) {
            result = Fail(6, L"ProtocolFunctionSendBLECommand02", true);
        } else {
            // The adapter takes its time to confirm (a sensor that
            // advertises slowly takes seconds to connect), and an answer
            // lost on the way is asked for again by the second attempt. An
            // adapter that left the status of both attempts unanswered is
            // silent: the link commands after it would cost as long again.
            auto silent = [](const CommandResult& reply) {
                return reply.Is(CommandResult::Silence, L"ProtocolFunctionResponse7E02") || reply.code == CommandResult::Late;
            };
            int unansweredAttempts = 0;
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
                CBinaryData status;
                if (result.Succeeded() && silent(Response(status, 0x70, device, kBleReplyTimeout, signal)))
                    ++unansweredAttempts;
                // The status confirms, whether or not the command's own
                // answer came; a first attempt that did not is said only
                // once the second did not either.
                if (result.Succeeded()) {
                    if (status.GetLength() > 0 && (status[0] & 0xF0) == command)
                        result = CommandResult::Ok();
                    else
                        result = NotConfirmed(command, status, unansweredAttempts == 2, signal);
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

CommandResult ProtocolFunction::NotConfirmed(BYTE command, const CBinaryData& status, bool unanswered, bool signal)
{
    _bstr_t text = CommandResult::Translate(command == BleConnect ? L"ProtocolFunctionSendBLECommand03" : L"ProtocolFunctionSendBLECommand04");
    if (unanswered)
        text += UnansweredText();
    else if (status.GetLength() > 0)
        text += _bstr_t(L" (0x") + Hex2(status[0]) + L")";
    return m_core.Report(CommandResult(34, text), signal);
}

_bstr_t ProtocolFunction::UnansweredText() { return _bstr_t(L" (") + CommandResult::Translate(L"ProtocolFunctionSendBLECommand06") + L")"; }

bool ProtocolFunction::LinkCommandUnanswered(const CommandResult& result)
{
    const std::wstring text = result.text.str(), ending = UnansweredText().str();
    return result.code == 34 && text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// ---------------------------------------------------------------- sensor texts

CommandResult ProtocolFunction::GetSensorRecognition(BYTE busAddress, _bstr_t& out)
{
    LinkLock::Guard guard(m_lock);
    if (m_connectionType == 10)
        m_retryCount = 1;
    _bstr_t text;
    CommandResult result = ReadRecognition(busAddress, text);
    if (result.Succeeded() && HalvesAlike(text.str())) {
        // The answer to its first block, come late or twice, taken for the
        // second's: the two are asked one right after the other and their
        // answers look alike to the link.
        bool agreed = false;
        for (int reading = 1; reading < kRecognitionReadings && !agreed && !Stopped(); ++reading) {
            _bstr_t again;
            result = ReadRecognition(busAddress, again);
            agreed = result.Succeeded() && again.str() == text.str();
            if (result.Succeeded())
                text = again;
        }
        if (!agreed && result.Succeeded())
            result = CommandResult::Failure(CommandResult::OutOfStep, L"ProtocolFunctionGetSensorRecognition02");
    }
    if (result.Succeeded())
        out = text;
    else
        out = CommandResult::Translate(L"ProtocolFunctionGetSensorRecognition01") + L" " + Decimal(busAddress);
    m_retryCount = 3;
    return result;
}

CommandResult ProtocolFunction::ReadRecognition(BYTE busAddress, _bstr_t& out)
{
    CBinaryData registers;
    CommandResult result = Read(3, busAddress, 2079, 8, registers);
    if (result.Succeeded()) {
        const _bstr_t first = RegistersToText(registers.GetData());
        result = Read(3, busAddress, 1599, 8, registers);
        if (result.Succeeded())
            out = first + L" " + RegistersToText(registers.GetData());
    }
    return result;
}

bool ProtocolFunction::NoSensorAnswer(const CommandResult& recognition, bool silenceAnswers)
{
    for (const wchar_t* key : {L"ProtocolFunctionResponse7E03", kUnknownDeviceKey, L"ProtocolFunctionResponse7E05"})
        if (recognition.Is(13, key))
            return true;
    return silenceAnswers && recognition.Is(CommandResult::Silence, L"ProtocolFunctionResponse7E02");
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
    for (int i = 0; i < 16; ++i)
        text += static_cast<char>(bytes[i ^ 1]);
    return TextEncoding::DeviceText(text);
}

std::set<BYTE> ProtocolFunction::TakeAddressesHeard()
{
    LinkLock::Guard guard(m_lock);
    return m_rtu.TakeHeard();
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
