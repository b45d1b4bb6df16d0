#include "SerialLinkPort.h"

#include "platform/kernel/clock.h"
#include "platform/serial/serial.h"

#include <algorithm>

namespace {
constexpr DWORD kReadRetryGap = 10;
// A line that never stops sending does not hold a request up for longer.
constexpr DWORD kMostDropped = 512;
} // namespace

SerialLinkPort::SerialLinkPort() : m_handle(INVALID_HANDLE_VALUE), m_openCount(0), m_readTimeout(0) {}

namespace {
// A character in half bits: start, data, parity and stop bits.
ULONGLONG HalfBits(BYTE parity, BYTE dataBits, BYTE stopBits)
{
    return 2ull * (1u + dataBits + (parity != NOPARITY ? 1u : 0u)) + (stopBits == ONESTOPBIT ? 2u : stopBits == ONE5STOPBITS ? 3u : 4u);
}

// `tenths` tenths of a character at the rate, in microseconds, rounded up.
DWORD CharactersAt(ULONGLONG tenths, DWORD baudRate, BYTE parity, BYTE dataBits, BYTE stopBits)
{
    if (!baudRate)
        return 0;
    return static_cast<DWORD>((tenths * HalfBits(parity, dataBits, stopBits) * 1'000'000ull + 20ull * baudRate - 1) / (20ull * baudRate));
}
} // namespace

DWORD SerialLinkPort::FrameGapAt(DWORD baudRate, BYTE parity, BYTE dataBits, BYTE stopBits, DWORD latency)
{
    return baudRate ? CharactersAt(35, baudRate, parity, dataBits, stopBits) + latency : 0;
}

DWORD SerialLinkPort::CharacterAt(DWORD baudRate, BYTE parity, BYTE dataBits, BYTE stopBits)
{
    return CharactersAt(10, baudRate, parity, dataBits, stopBits);
}

void SerialLinkPort::SetGaps(DWORD baudRate, BYTE parity, BYTE dataBits, BYTE stopBits)
{
    m_frameGap = FrameGapAt(baudRate, parity, dataBits, stopBits, m_latency);
    m_character = CharacterAt(baudRate, parity, dataBits, stopBits);
    m_sendGap = m_frameGap ? m_frameGap + m_character : 0;
}

SerialLinkPort::~SerialLinkPort() = default;

bool SerialLinkPort::Acquire(const std::wstring& devicePath)
{
    if (m_handle == INVALID_HANDLE_VALUE) {
        m_handle = CreateFileW(devicePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (m_handle == INVALID_HANDLE_VALUE)
            return false;
        m_interrupted = false;
        m_latency = platform::serial::InputLatency(m_handle);
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (GetCommState(m_handle, &dcb))
            SetGaps(dcb.BaudRate, dcb.Parity, dcb.ByteSize, dcb.StopBits);
        else
            m_frameGap = m_sendGap = m_character = 0;
    }
    ++m_openCount;
    return true;
}

void SerialLinkPort::Release()
{
    if (m_openCount <= 0)
        return;
    if (m_openCount == 1) {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
    }
    --m_openCount;
}

bool SerialLinkPort::IsOpen() { return m_handle != INVALID_HANDLE_VALUE && m_openCount > 0; }

bool SerialLinkPort::Interrupted() { return m_interrupted || platform::serial::WaitsAborted(); }

bool SerialLinkPort::Configure(DWORD baudRate, BYTE parity, BYTE dataBits, BYTE stopBits)
{
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(m_handle, &dcb))
        return false;
    dcb.BaudRate = baudRate;
    dcb.Parity = parity;
    dcb.ByteSize = dataBits;
    dcb.StopBits = stopBits;
    if (!SetCommState(m_handle, &dcb))
        return false;
    SetGaps(baudRate, parity, dataBits, stopBits);
    return true;
}

bool SerialLinkPort::SetReadTimeout(DWORD milliseconds)
{
    if (!IsOpen())
        return false;
    COMMTIMEOUTS timeouts{};
    if (!GetCommTimeouts(m_handle, &timeouts))
        return false;
    timeouts.ReadIntervalTimeout = 0;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = milliseconds;
    if (!SetCommTimeouts(m_handle, &timeouts))
        return false;
    m_readTimeout = milliseconds;
    return true;
}

bool SerialLinkPort::Purge() { return IsOpen() && PurgeComm(m_handle, PURGE_RXCLEAR | PURGE_TXCLEAR) != FALSE; }

bool SerialLinkPort::Write(const BYTE* bytes, DWORD count)
{
    if (!IsOpen())
        return false;
    SettleGap();
    return Send(bytes, count);
}

bool SerialLinkPort::Send(const BYTE* bytes, DWORD count)
{
    // The bytes follow what the line still carries.
    const auto begun = std::max(std::chrono::steady_clock::now(), m_sentUntil);
    DWORD written = 0;
    if (WriteFile(m_handle, bytes, count, &written, nullptr)) {
        m_sentUntil = SentUntil(begun, std::chrono::steady_clock::now(), written, platform::serial::OutputPending(m_handle), m_character);
        return true;
    }
    NoteFailure(GetLastError());
    return false;
}

std::chrono::steady_clock::time_point SerialLinkPort::SentUntil(std::chrono::steady_clock::time_point begun,
                                                                std::chrono::steady_clock::time_point returned, DWORD written,
                                                                DWORD pending, DWORD character)
{
    // A write may return before its bytes are on the wire (a pseudo-terminal,
    // a port reached through a network: the queue the port reports is empty
    // at once), or only once they are (a UART drained): their time counts
    // from the write's start, so that a write that waited for the line has
    // paid that much of it, and one that returned at once pays it from then.
    const auto onWire = begun + std::chrono::microseconds(static_cast<ULONGLONG>(character) * written);
    const auto held = returned + std::chrono::microseconds(static_cast<ULONGLONG>(character) * pending);
    return std::max(onWire, held);
}

void SerialLinkPort::SettleGap()
{
    // A frame that began inside the last one's gap shows only once its first
    // character is in, which can be after the last frame was taken: nothing
    // goes out before that character's time has passed, and such a frame is
    // dropped whole, so that it answers nothing sent next.
    const auto since = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - m_lastInput).count();
    if (since >= m_sendGap || !platform::serial::InputWithin(m_handle, m_sendGap - static_cast<DWORD>(since)))
        return;
    BYTE chunk[64];
    DWORD dropped = 0;
    do {
        DWORD read = 0;
        if (!ReadAvailable(chunk, sizeof chunk, read, 0) || read == 0)
            break;
        dropped += read;
    } while (dropped < kMostDropped && platform::serial::InputWithin(m_handle, m_frameGap));
}

void SerialLinkPort::NoteFailure(DWORD error)
{
    // A wait that was cancelled: the program stops, or the port was closed
    // under the call.
    if (error == ERROR_OPERATION_ABORTED)
        m_interrupted = true;
}

bool SerialLinkPort::PurgeAndWrite(const BYTE* bytes, DWORD count)
{
    if (!IsOpen())
        return false;
    SettleGap();
    PurgeComm(m_handle, PURGE_RXCLEAR | PURGE_TXCLEAR);
    // The output purged goes out no more.
    m_sentUntil = std::chrono::steady_clock::now();
    return Send(bytes, count);
}

bool SerialLinkPort::Read(BYTE* bytes, DWORD count, DWORD& read, ReadClock* clock)
{
    read = 0;
    if (!IsOpen())
        return false;
    // The device's time to begin its answer counts from the end of what
    // still goes out, and its answer takes its own time on the wire.
    const DWORD onWire = static_cast<DWORD>((static_cast<ULONGLONG>(SendingMicros()) + WireMicros(count) + 999) / 1000);
    const DWORD timeout = m_readTimeout > MAXDWORD - 1 - onWire ? MAXDWORD - 1 : m_readTimeout + onWire;
    COMMTIMEOUTS saved{};
    const bool paced = onWire > 0 && GetCommTimeouts(m_handle, &saved);
    if (paced) {
        COMMTIMEOUTS longer = saved;
        longer.ReadTotalTimeoutConstant = timeout;
        SetCommTimeouts(m_handle, &longer);
    }
    const bool ok = ReadFile(m_handle, bytes, count, &read, nullptr) != FALSE;
    const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    if (paced)
        SetCommTimeouts(m_handle, &saved);
    if (!ok) {
        NoteFailure(error);
        if (!m_interrupted)
            Sleep(kReadRetryGap);
        return false;
    }
    if (read > 0)
        m_lastInput = std::chrono::steady_clock::now();
    if (read < count && clock)
        clock->AddWait(paced ? timeout : m_readTimeout);
    return true;
}

DWORD SerialLinkPort::SendingMicros()
{
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(m_sentUntil - std::chrono::steady_clock::now()).count();
    return left > 0 ? static_cast<DWORD>(std::min<long long>(left, MAXDWORD)) : 0;
}

DWORD SerialLinkPort::WireMicros(DWORD characters)
{
    const ULONGLONG micros = static_cast<ULONGLONG>(m_character) * characters + (m_character ? m_latency : 0);
    return static_cast<DWORD>(std::min<ULONGLONG>(micros, MAXDWORD));
}

bool SerialLinkPort::FrameFollows()
{
    if (!IsOpen())
        return false;
    // The silence counts from the last byte's arrival.
    const auto since = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - m_lastInput).count();
    return platform::serial::InputWithin(m_handle, since >= m_frameGap ? 0 : m_frameGap - static_cast<DWORD>(since));
}

bool SerialLinkPort::ReadAvailable(BYTE* bytes, DWORD count, DWORD& read, DWORD timeout)
{
    read = 0;
    COMMTIMEOUTS saved{};
    if (!IsOpen() || !GetCommTimeouts(m_handle, &saved))
        return false;
    // Interval and multiplier at their maximum: the read returns with the
    // first bytes that arrive (the constant may be neither 0 nor maximal);
    // interval alone at its maximum: at once, with what is there.
    COMMTIMEOUTS anyByte = saved;
    anyByte.ReadIntervalTimeout = MAXDWORD;
    anyByte.ReadTotalTimeoutMultiplier = timeout == 0 ? 0 : MAXDWORD;
    anyByte.ReadTotalTimeoutConstant = timeout == MAXDWORD ? MAXDWORD - 1 : timeout;
    if (!SetCommTimeouts(m_handle, &anyByte))
        return false;
    const bool ok = ReadFile(m_handle, bytes, count, &read, nullptr) != FALSE;
    if (ok && read > 0)
        m_lastInput = std::chrono::steady_clock::now();
    const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    SetCommTimeouts(m_handle, &saved);
    if (!ok)
        NoteFailure(error);
    return ok;
}
