/*
 * Turns a request payload into one stuffed adapter frame and checks a raw reply frame against the
 * command it should answer. Both parsers undo the stuffing through Unstuff before they compare a
 * byte, and answer with null or a text key. Nothing is kept between calls.
 */
#include "AdapterFrame.h"

namespace {
const wchar_t* const kShort = L"ProtocolFunctionResponse7E02";
const wchar_t* const kErrorCode0 = L"ProtocolFunctionResponse7E03";
const wchar_t* const kErrorCode3 = L"ProtocolFunctionResponse7E04";
const wchar_t* const kErrorCode4 = L"ProtocolFunctionResponse7E05";
// AdapterFraming::Refused compares with the text of this key to keep expecting the real answer, so
// the two must stay the same.
const wchar_t* const kMismatch = L"ProtocolFunctionResponse7E06";
} // namespace

std::vector<BYTE> AdapterFrame::Build(const BYTE* payload, DWORD length)
{
    std::vector<BYTE> frame;
    frame.reserve(2 + 2 * static_cast<std::size_t>(length));
    frame.push_back(Flag);
    for (DWORD i = 0; i < length; ++i) {
        if (payload[i] == Flag || payload[i] == Escape) {
            frame.push_back(Escape);
            frame.push_back(static_cast<BYTE>(payload[i] ^ 0x20));
        } else {
            frame.push_back(payload[i]);
        }
    }
    frame.push_back(Flag);
    return frame;
}

bool AdapterFrame::Unstuff(const std::vector<BYTE>& raw, std::vector<BYTE>& inner)
{
    // One whole frame, a flag first and last and none between: bytes before
    // the first flag are not skipped (the reader does not resynchronise),
    // and a frame that broke off before its closing flag is not whole.
    if (raw.size() < 2 || raw.front() != Flag || raw.back() != Flag)
        return false;
    bool escaped = false;
    for (std::size_t i = 1; i + 1 < raw.size(); ++i) {
        BYTE b = raw[i];
        if (b == Flag)
            return false;
        // Only an unescaped 0x7D opens an escape; the second byte of 7D 7D is decoded as data and
        // gives 5D.
        if (b == Escape && !escaped) {
            escaped = true;
            continue;
        }
        inner.push_back(escaped ? static_cast<BYTE>(b ^ 0x20) : b);
        escaped = false;
    }
    return !escaped;
}

const wchar_t* AdapterFrame::ParseReply(const std::vector<BYTE>& raw, BYTE command, BYTE sub, std::vector<BYTE>& data)
{
    if (raw.size() < 4)
        return kShort;
    std::vector<BYTE> inner;
    if (!Unstuff(raw, inner) || inner.size() < 2)
        return kMismatch;
    BYTE reply = static_cast<BYTE>(command + 0x80);
    // Looked for before the echo check, because an error code stands where the sub byte would:
    // command 0x62 expects E2, and its error reply begins with EF.
    if (inner.size() == 2 && inner[0] == static_cast<BYTE>(reply | 0x0F)) {
        switch (inner[1]) {
        case 0:
            return kErrorCode0;
        case 3:
            return kErrorCode3;
        case 4:
            return kErrorCode4;
        default:
            break; // any other error code is a mismatch below
        }
    }
    if (inner[0] != reply || inner[1] != sub)
        return kMismatch;
    // Reached only by a matching reply, so a failure leaves `data` as it was. A reply of just
    // these two bytes succeeds and appends nothing.
    data.insert(data.end(), inner.begin() + 2, inner.end());
    return nullptr;
}

const wchar_t* AdapterFrame::ParseShortReply(const std::vector<BYTE>& raw, BYTE command, BYTE& value)
{
    if (raw.size() < 4)
        return kShort;
    std::vector<BYTE> inner;
    if (!Unstuff(raw, inner) || inner.size() < 2 || inner[0] != static_cast<BYTE>(command + 0x80))
        return kMismatch;
    value = inner[1];
    return nullptr;
}
