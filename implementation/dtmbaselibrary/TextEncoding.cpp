#include "TextEncoding.h"

namespace TextEncoding {
namespace {

// Windows-1252 bytes 0x80..0x9F; 0 marks the five unassigned bytes, which
// map to the C1 control of the same value.
const char16_t kHighTable[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

} // namespace

std::u16string ToUtf16(std::wstring_view text)
{
    std::u16string units;
    units.reserve(text.size());
    for (wchar_t wc : text) {
        auto c = static_cast<std::uint32_t>(wc);
        if (c >= 0x10000 && c <= 0x10FFFF) {
            c -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else if (c > 0x10FFFF) {
            units.push_back(u'\uFFFD');
        } else {
            units.push_back(static_cast<char16_t>(c));
        }
    }
    return units;
}

std::wstring FromUtf16(const char16_t* units, std::size_t count)
{
    std::wstring text;
    text.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        char16_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            std::uint32_t c = 0x10000 + ((static_cast<std::uint32_t>(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            text.push_back(static_cast<wchar_t>(c));
            ++i;
        } else {
            text.push_back(static_cast<wchar_t>(u));
        }
    }
    return text;
}

void Utf16ToBytes(const std::u16string& units, unsigned char* out)
{
    for (char16_t u : units) {
        *out++ = static_cast<unsigned char>(u & 0xFF);
        *out++ = static_cast<unsigned char>(u >> 8);
    }
}

std::u16string Utf16FromBytes(const unsigned char* bytes, std::size_t unitCount)
{
    std::u16string units(unitCount, u'\0');
    for (std::size_t i = 0; i < unitCount; ++i)
        units[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return units;
}

std::wstring FromAnsi(std::string_view text)
{
    std::wstring wide;
    wide.reserve(text.size());
    for (char ch : text) {
        auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80 && b <= 0x9F && kHighTable[b - 0x80] != 0)
            wide.push_back(static_cast<wchar_t>(kHighTable[b - 0x80]));
        else
            wide.push_back(static_cast<wchar_t>(b));
    }
    return wide;
}

std::string ToAnsi(std::wstring_view text)
{
    std::string narrow;
    narrow.reserve(text.size());
    for (wchar_t wc : text) {
        auto c = static_cast<std::uint32_t>(wc);
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            narrow.push_back(static_cast<char>(c));
            continue;
        }
        char mapped = '?';
        for (int i = 0; i < 32; ++i)
            if ((kHighTable[i] != 0 && kHighTable[i] == c) || (kHighTable[i] == 0 && c == 0x80u + i)) {
                mapped = static_cast<char>(0x80 + i);
                break;
            }
        narrow.push_back(mapped);
    }
    return narrow;
}

} // namespace TextEncoding
