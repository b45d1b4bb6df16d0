#include "FrameTrace.h"

#include "AdapterFrame.h"
#include "Logger.h"

#include "platform/base/sysinfo.h"
#include "platform/base/text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace {

// The secret registers at their protocol addresses (numbered from 0): the
// login registers 4288-4295 and the update guard 8480-8481.
constexpr WORD kFirstSecretAddress = 4287;
constexpr WORD kLastSecretAddress = 4294;
constexpr WORD kFirstGuardAddress = 8479;
constexpr WORD kLastGuardAddress = 8480;
constexpr int kCommunicationChannel = 2;
constexpr int kLibraryTrace = 5;

bool Secret(unsigned address)
{
    return (address >= kFirstSecretAddress && address <= kLastSecretAddress) || (address >= kFirstGuardAddress && address <= kLastGuardAddress);
}

// Whether a read of `count` registers from `start` returns a secret one.
bool ReadsSecret(unsigned start, unsigned count)
{
    for (unsigned a = start; a < start + count; ++a)
        if (Secret(a))
            return true;
    return false;
}

WORD Word(const std::vector<BYTE>& bytes, std::size_t at) { return static_cast<WORD>(bytes[at] << 8 | bytes[at + 1]); }

} // namespace

bool FrameTrace::ToStandardError()
{
    static const bool wanted = [] {
        const char* value = std::getenv("ZELDTM_TRACE_FRAMES");
        return value && *value && std::string(value) != "0";
    }();
    return wanted;
}

void FrameTrace::Sent(Kind kind, const std::wstring& port, const BYTE* bytes, std::size_t length, bool concealed)
{
    Trace(kind, true, port, bytes, length, concealed);
}

void FrameTrace::Received(Kind kind, const std::wstring& port, const BYTE* bytes, std::size_t length)
{
    Trace(kind, false, port, bytes, length, false);
}

void FrameTrace::MaskModbus(bool sent, const std::vector<BYTE>& payload, std::size_t at, std::vector<bool>& secret)
{
    const std::size_t size = payload.size();
    if (size < at + 2)
        return;
    const BYTE function = payload[at + 1];
    auto mask = [&](std::size_t first, unsigned reg, unsigned count) {
        for (unsigned k = 0; k < count; ++k)
            for (std::size_t b = first + 2 * k; b < first + 2 * k + 2 && b < size; ++b)
                if (Secret(reg + k))
                    secret[b] = true;
    };
    if (sent) {
        m_secretRead = false;
        if (size < at + 6)
            return;
        const WORD start = Word(payload, at + 2);
        const WORD count = Word(payload, at + 4);
        if (function == 16)
            mask(at + 7, start, count);
        else if (function == 6)
            mask(at + 4, start, 1);
        else if ((function == 3 || function == 4) && ReadsSecret(start, count)) {
            m_secretRead = true;
            m_readStart = start;
        }
        return;
    }
    if ((function == 3 || function == 4) && m_secretRead)
        mask(at + 3, m_readStart, size > at + 3 ? payload[at + 2] / 2u : 0);
    else if (function == 6 && size >= at + 6)
        mask(at + 4, Word(payload, at + 2), 1);
    if (function == 3 || function == 4 || (function & 0x80))
        m_secretRead = false;
}

std::wstring FrameTrace::Text(Kind kind, bool sent, const std::vector<BYTE>& frame, bool concealed)
{
    // The payload as the protocol sees it, and for each byte of the frame
    // the payload byte it carries (an adapter frame is flagged and stuffed).
    std::vector<BYTE> payload;
    std::vector<long> carries(frame.size(), -1);
    if (kind == Kind::Modbus) {
        payload = frame;
        for (std::size_t i = 0; i < frame.size(); ++i)
            carries[i] = static_cast<long>(i);
    } else {
        bool escaped = false;
        for (std::size_t i = 0; i < frame.size(); ++i) {
            BYTE b = frame[i];
            if (b == AdapterFrame::Flag && !escaped)
                continue;
            if (b == AdapterFrame::Escape && !escaped) {
                escaped = true;
                carries[i] = static_cast<long>(payload.size());
                continue;
            }
            carries[i] = static_cast<long>(payload.size());
            payload.push_back(escaped ? static_cast<BYTE>(b ^ 0x20) : b);
            escaped = false;
        }
    }
    // A concealed frame hides every byte of its payload.
    std::vector<bool> secret(payload.size(), concealed);
    if (kind == Kind::Modbus)
        MaskModbus(sent, payload, 0, secret);
    else if (payload.size() > 2 && (payload[0] == 0x01 || payload[0] == 0x81))
        // The Modbus frame behind the command and the device byte.
        MaskModbus(sent, payload, 2, secret);
    // The Modbus CRC ends the payload; over a secret it gives the secret
    // back (a four-digit password is the only one with that CRC), so a frame
    // with a secret hides its CRC too.
    if (payload.size() >= 2 && std::find(secret.begin(), secret.end(), true) != secret.end())
        secret[payload.size() - 1] = secret[payload.size() - 2] = true;

    std::wstring text;
    wchar_t hex[4];
    for (std::size_t i = 0; i < frame.size(); ++i) {
        if (!text.empty())
            text += L' ';
        long carried = carries[i];
        if (carried >= 0 && static_cast<std::size_t>(carried) < secret.size() && secret[static_cast<std::size_t>(carried)]) {
            text += L"**";
        } else {
            std::swprintf(hex, 4, L"%02X", frame[i]);
            text += hex;
        }
    }
    return text;
}

bool FrameTrace::Enabled()
{
    // Decided once for the trace's life, so the login registers' masking
    // sees every frame or none.
    if (m_wanted == Wanted::Undecided)
        m_wanted = ToStandardError() || CLogger::GetInstance()->Wants(kCommunicationChannel, kLibraryTrace) ? Wanted::Yes : Wanted::No;
    return m_wanted == Wanted::Yes;
}

void FrameTrace::Trace(Kind kind, bool sent, const std::wstring& port, const BYTE* bytes, std::size_t length, bool concealed)
{
    if (!Enabled())
        return;
    const std::wstring frame = Text(kind, sent, std::vector<BYTE>(bytes, bytes + length), concealed);
    Write(kind, sent, port, length ? frame : L"(nothing)");
}

void FrameTrace::Dropped(Kind kind, const std::wstring& port, std::size_t count)
{
    if (count && Enabled())
        Write(kind, false, port, L"(dropped " + std::to_wstring(count) + (count == 1 ? L" byte)" : L" bytes)"));
}

void FrameTrace::Write(Kind kind, bool sent, const std::wstring& port, const std::wstring& text)
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    wchar_t time[16];
    std::swprintf(time, 16, L"%02u:%02u:%02u.%03u", now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    std::wstring line = std::wstring(time) + L" " + port + (kind == Kind::Modbus ? L" modbus " : L" adapter ") + (sent ? L"> " : L"< ") + text;
    CLogger::GetInstance()->Write(kCommunicationChannel, kLibraryTrace, L"FrameTrace", L"", _bstr_t(line.c_str()), L"");
    if (ToStandardError()) {
        std::string utf8 = "frame " + platform::ToUtf8(line) + "\n";
        std::fputs(utf8.c_str(), stderr);
        std::fflush(stderr);
    }
}
