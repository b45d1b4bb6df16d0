/*
 * Converts texts between wide characters, UTF-16 units, their little-endian bytes and the ANSI
 * code page. A stored form takes two steps each way: ToUtf16 then Utf16ToBytes to write,
 * Utf16FromBytes then FromUtf16 to read. DeviceText and DeviceCarries build on the ANSI pair for
 * texts exchanged with a device. The functions share no state.
 */
#include "TextEncoding.h"

#include "StringUtilities.h"

#include "platform/base/showntext.h"
#include "platform/base/text.h"

namespace TextEncoding {

std::u16string ToUtf16(std::wstring_view text)
{
    std::u16string units;
    units.reserve(text.size());
    for (wchar_t wc : text) {
        auto c = static_cast<std::uint32_t>(wc);
        if (c >= 0x10000 && c <= 0x10FFFF) {
            // U+1F600 becomes 0xF600 here; its upper ten bits 0x3D give 0xD83D, its lower ten
            // 0x200 give 0xDE00.
            c -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else if (c > 0x10FFFF) {
            // A value above U+10FFFF has no UTF-16 form, so one replacement character stands in
            // for it.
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
        // The test of i + 1 comes before units[i + 1] is read, so a high surrogate at the very end
        // is kept alone.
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

// Writes two bytes per unit, low byte first; out must have room for 2 * units.size() bytes.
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
    if (text.empty())
        return std::wstring();
    // One character per byte in this code page.
    std::wstring wide(text.size(), L'\0');
    int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), static_cast<int>(wide.size()));
    // A failed conversion returns 0 and so yields the empty text.
    wide.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return wide;
}

std::string ToAnsi(std::wstring_view text)
{
    if (text.empty())
        return std::string();
    std::string narrow(text.size(), '\0');
    int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), narrow.data(), static_cast<int>(narrow.size()),
                                nullptr, nullptr);
    narrow.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return narrow;
}

_bstr_t DeviceText(std::string_view bytes)
{
    // The blanks after the text are the field's padding; one before it is
    // the device's own and shows.
    const std::wstring text = CStringUtilities::TrimRight(_bstr_t(FromAnsi(bytes.substr(0, bytes.find('\0'))))).str();
    return _bstr_t(platform::ShownText(text));
}

bool DeviceCarries(std::wstring_view text)
{
    for (wchar_t c : text) {
        const wchar_t one[] = {c, 0};
        // A character outside the page comes back from the round trip as something else, such as
        // '?', and fails the comparison; a typed '?' passes.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || FromAnsi(ToAnsi(one)) != one)
            return false;
    }
    return true;
}

} // namespace TextEncoding
