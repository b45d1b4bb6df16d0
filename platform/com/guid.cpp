/*
 * Converts GUIDs to and from text by treating the three integer fields as numbers written highest
 * digit first, so the text does not depend on the machine's byte order.
 */
#include "platform/com/guid.h"

#include <cwchar>

namespace platform {

std::wstring GuidToString(const GUID& g)
{
    wchar_t buf[40];
    std::swprintf(buf, 40, L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                  g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

bool GuidFromString(const wchar_t* text, GUID& guid)
{
    if (!text)
        return false;
    std::wstring_view s(text);
    // Braces count only as a pair: a 38-character text becomes 36, and a text with a single brace
    // fails the length check below.
    if (s.size() == 38 && s.front() == L'{' && s.back() == L'}')
        s = s.substr(1, 36);
    if (s.size() != 36)
        return false;
    std::uint8_t bytes[16];
    int n = 0;
    for (std::size_t i = 0; i < 36;) {
        // With dashes at 8, 13, 18 and 23, digit pairs start at 0, 9, 14, 19 and 24, so i + 1
        // stays within 35.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (s[i] != L'-')
                return false;
            ++i;
            continue;
        }
        int hi = -1, lo = -1;
        auto digit = [](wchar_t c) { return (c >= L'0' && c <= L'9') ? c - L'0' : (c >= L'a' && c <= L'f') ? c - L'a' + 10 : (c >= L'A' && c <= L'F') ? c - L'A' + 10 : -1; };
        hi = digit(s[i]);
        lo = digit(s[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes[n++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    // The caller's guid is written only from here on, so a failed parse leaves it unchanged.
    guid.Data1 = (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) | bytes[3];
    guid.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    guid.Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i)
        guid.Data4[i] = bytes[8 + i];
    return true;
}

} // namespace platform
