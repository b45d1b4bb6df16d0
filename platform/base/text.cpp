/*
 * Converts text between wide characters, Windows-1252 and UTF-8, and changes or compares it by
 * letter case. The two Win32 conversions check their arguments, build the whole result in a
 * temporary string, then report its length or copy it out if it fits, so a failed call leaves the
 * caller's buffer untouched. Case is handled in two ways: the platform functions and the
 * Char...Buff calls use a Unicode locale, while _wcsicmp and _wcsnicmp fold ASCII letters alone.
 * The thread's LCID influences neither.
 */
#include "platform/base/text.h"

#include "platform/base/handles.h"

#include <clocale>
#include <cstring>
#include <cwctype>
#include <locale.h>

namespace {

// Windows-1252 bytes 0x80..0x9F; the five bytes the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the C1 control of the
// same value, as the system maps them.
constexpr char16_t kHigh1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

wchar_t AnsiToWide(unsigned char b)
{
    return (b >= 0x80 && b <= 0x9F) ? static_cast<wchar_t>(kHigh1252[b - 0x80]) : static_cast<wchar_t>(b);
}

// -1 when the character has no byte in the table.
int WideToAnsi(wchar_t c)
{
    // Below 0x80 and from 0xA0 to 0xFF the byte equals the character. The rest is searched in the
    // table: U+20AC is entry 0 and gives 0x80, while U+0080 is not in it and gives -1.
    auto u = static_cast<std::uint32_t>(c);
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return static_cast<int>(u);
    for (int i = 0; i < 32; ++i)
        if (kHigh1252[i] == u)
            return 0x80 + i;
    return -1;
}

// The OEM code page is treated as Windows-1252 too, so all three names share one table.
bool IsAnsiCodePage(UINT cp) { return cp == CP_ACP || cp == CP_OEMCP || cp == CP_WINDOWS_1252; }

// Decodes UTF-8; invalid sequences become U+FFFD and set `invalid`.
std::wstring DecodeUtf8(const unsigned char* s, std::size_t n, bool& invalid)
{
    std::wstring out;
    // Enough for any input, since no character takes less than one byte.
    out.reserve(n);
    invalid = false;
    std::size_t i = 0;
    while (i < n) {
        unsigned char b = s[i];
        if (b < 0x80) {
            out += static_cast<wchar_t>(b);
            ++i;
            continue;
        }
        // The lead byte gives the length. 0xC0 and 0xC1 could only start overlong forms and those
        // above 0xF4 only values past U+10FFFF, so they count as invalid, as does a stray
        // continuation byte.
        int len = (b >= 0xC2 && b <= 0xDF) ? 2 : (b >= 0xE0 && b <= 0xEF) ? 3 : (b >= 0xF0 && b <= 0xF4) ? 4 : 0;
        std::uint32_t cp = len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        // A sequence cut off by the end of the input is refused here, before the loop reads its
        // missing bytes.
        bool ok = len != 0 && i + len <= n;
        for (int k = 1; ok && k < len; ++k) {
            unsigned char c = s[i + k];
            if ((c & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (c & 0x3F);
        }
        // Refuses overlong forms (E0 80 80), values past U+10FFFF (F4 90 80 80) and surrogates (ED
        // A0 80), which the bit pattern alone lets through.
        if (ok && ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)))
            ok = false;
        // A broken sequence gives one U+FFFD and decoding resumes at the next byte that is no
        // continuation: E2 82 41 becomes U+FFFD and A.
        if (!ok) {
            invalid = true;
            out += L'\xFFFD';
            ++i;
            // Skip the continuation bytes of the broken sequence.
            while (i < n && (s[i] & 0xC0) == 0x80)
                ++i;
            continue;
        }
        out += static_cast<wchar_t>(cp);
        i += static_cast<std::size_t>(len);
    }
    return out;
}

locale_t UnicodeLocale()
{
    // Created once and kept for the life of the process. It is null when the system lacks this
    // locale; characters beyond ASCII then keep their case.
    static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return loc;
}

// Each thread starts with this value, and SetThreadLocale changes it for the calling thread alone.
thread_local LCID t_threadLocale = 0x0409;

} // namespace

namespace platform {

std::string ToAnsi(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        int b = WideToAnsi(c);
        out += static_cast<char>(b < 0 ? '?' : b);
    }
    return out;
}

std::wstring FromAnsi(std::string_view text)
{
    std::wstring out;
    out.reserve(text.size());
    for (char c : text)
        out += AnsiToWide(static_cast<unsigned char>(c));
    return out;
}

wchar_t ToLowerChar(wchar_t c)
{
    // ASCII is settled without the locale, so it works even when that could not be created.
    if (c < 0x80)
        return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c;
    locale_t loc = UnicodeLocale();
    return loc ? static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), loc)) : c;
}

wchar_t ToUpperChar(wchar_t c)
{
    if (c < 0x80)
        return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c;
    locale_t loc = UnicodeLocale();
    return loc ? static_cast<wchar_t>(towupper_l(static_cast<wint_t>(c), loc)) : c;
}

std::wstring ToLower(std::wstring_view text)
{
    std::wstring out(text);
    for (auto& c : out)
        c = ToLowerChar(c);
    return out;
}

bool EqualsIgnoreCase(std::wstring_view a, std::wstring_view b)
{
    // Case is mapped character by character, so texts of different length cannot be equal.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && ToLowerChar(a[i]) != ToLowerChar(b[i]))
            return false;
    return true;
}

// * matches any run, ? one character; letters compare ignoring case.
bool WildcardMatches(std::wstring_view mask, std::wstring_view name)
{
    std::size_t m = 0, n = 0, starM = std::wstring_view::npos, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == L'?' || ToLowerChar(mask[m]) == ToLowerChar(name[n]))) {
            ++m;
            ++n;
        } else if (m < mask.size() && mask[m] == L'*') {
            // Remembers the star and first lets it match nothing.
            starM = m++;
            starN = n;
        } else if (starM != std::wstring_view::npos) {
            // On a mismatch the last star takes one more character and the mask restarts behind
            // it. With *.xml and a.b.xml, the first dot matches but b is not x, so the star grows
            // to a.b and the rest fits. Earlier stars need no second try, as the last one can
            // absorb whatever they would.
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left over match the empty run: ab* accepts ab.
    while (m < mask.size() && mask[m] == L'*')
        ++m;
    return m == mask.size();
}

} // namespace platform

int MultiByteToWideChar(UINT cp, DWORD flags, LPCSTR src, int cb, LPWSTR dst, int cch)
{
    if (!src || cb == 0 || cch < 0 || (cch > 0 && !dst) || (!IsAnsiCodePage(cp) && cp != CP_UTF8)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // -1: the text is NUL-terminated and the terminator is converted too.
    std::size_t n = cb < 0 ? std::strlen(src) + 1 : static_cast<std::size_t>(cb);
    std::wstring wide;
    if (cp == CP_UTF8) {
        bool invalid = false;
        wide = DecodeUtf8(reinterpret_cast<const unsigned char*>(src), n, invalid);
        // Without the flag, invalid input still converts, with U+FFFD in its place.
        if (invalid && (flags & MB_ERR_INVALID_CHARS)) {
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return 0;
        }
    } else {
        wide = platform::FromAnsi(std::string_view(src, n));
    }
    // A zero size asks for the length needed, in characters. It includes a terminator only if the
    // source length did, and none is added when copying.
    if (cch == 0)
        return static_cast<int>(wide.size());
    if (wide.size() > static_cast<std::size_t>(cch)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(dst, wide.data(), wide.size() * sizeof(wchar_t));
    return static_cast<int>(wide.size());
}

int WideCharToMultiByte(UINT cp, DWORD flags, LPCWSTR src, int cch, LPSTR dst, int cb, LPCSTR defaultChar, BOOL* usedDefault)
{
    if (usedDefault)
        *usedDefault = FALSE;
    // UTF-8 can hold every valid character, so a default character or a request to report its use
    // is refused with it.
    if (!src || cch == 0 || cb < 0 || (cb > 0 && !dst) || (!IsAnsiCodePage(cp) && cp != CP_UTF8) ||
        (cp == CP_UTF8 && (defaultChar || usedDefault))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::size_t n = cch < 0 ? std::wcslen(src) + 1 : static_cast<std::size_t>(cch);
    std::wstring_view text(src, n);
    std::string bytes;
    if (cp == CP_UTF8) {
        if (flags & WC_ERR_INVALID_CHARS)
            for (wchar_t c : text) {
                auto u = static_cast<std::uint32_t>(c);
                if (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) {
                    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                    return 0;
                }
            }
        bytes = platform::ToUtf8(text);
    } else {
        char fallback = defaultChar ? *defaultChar : '?';
        bytes.reserve(n);
        for (wchar_t c : text) {
            int b = WideToAnsi(c);
            if (b < 0) {
                bytes += fallback;
                // Set during the conversion, so a call that only asks for the length, or whose
                // buffer proves too small, reports it as well.
                if (usedDefault)
                    *usedDefault = TRUE;
            } else {
                bytes += static_cast<char>(b);
            }
        }
    }
    if (cb == 0)
        return static_cast<int>(bytes.size());
    if (bytes.size() > static_cast<std::size_t>(cb)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(dst, bytes.data(), bytes.size());
    return static_cast<int>(bytes.size());
}

DWORD CharLowerBuffW(LPWSTR s, DWORD n)
{
    if (!s)
        return 0;
    // Runs by count and does not stop at a NUL, so n must not exceed the buffer.
    for (DWORD i = 0; i < n; ++i)
        s[i] = platform::ToLowerChar(s[i]);
    return n;
}

DWORD CharUpperBuffW(LPWSTR s, DWORD n)
{
    if (!s)
        return 0;
    for (DWORD i = 0; i < n; ++i)
        s[i] = platform::ToUpperChar(s[i]);
    return n;
}

LPWSTR CharNextW(LPCWSTR s)
{
    if (!s)
        return nullptr;
    // Stays on the terminator, so a repeated call cannot walk past the end.
    return const_cast<LPWSTR>(*s ? s + 1 : s);
}

LPWSTR CharPrevW(LPCWSTR start, LPCWSTR current)
{
    return const_cast<LPWSTR>(current > start ? current - 1 : start);
}

namespace {
wchar_t FoldAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c; }
} // namespace

int _wcsicmp(const wchar_t* a, const wchar_t* b)
{
    // The largest count leaves the terminator to end the comparison.
    return _wcsnicmp(a, b, static_cast<std::size_t>(-1));
}

int _wcsnicmp(const wchar_t* a, const wchar_t* b, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        wchar_t x = FoldAscii(a[i]);
        wchar_t y = FoldAscii(b[i]);
        // Order is that of the lower-case forms: _ (0x5F) sorts before A, which counts as a
        // (0x61).
        if (x != y)
            return x < y ? -1 : 1;
        // Both texts ended together; reading on would pass their terminators.
        if (x == 0)
            return 0;
    }
    return 0;
}

LCID GetThreadLocale() { return t_threadLocale; }

BOOL SetThreadLocale(LCID locale)
{
    t_threadLocale = locale;
    return TRUE;
}
