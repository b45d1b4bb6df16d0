/*
 * Turns doubles into text and back using one process-wide decimal separator, and compares texts
 * ignoring ASCII case. The C library calls work with '.', and the separator is swapped in or out
 * around them.
 */
#include "platform/com/numtext.h"

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace platform {
namespace {
std::atomic<wchar_t> g_separator{L'.'};
}

wchar_t DecimalSeparator() { return g_separator.load(); }
// A zero character restores '.'.
void SetDecimalSeparator(wchar_t separator) { g_separator.store(separator ? separator : L'.'); }

std::wstring FormatNumberText(double value, int digits)
{
    char buf[64];
    // %G drops trailing zeros and picks the exponent form itself: with 15 digits, 0.5 gives "0.5"
    // and 1e20 gives "1E+20".
    std::snprintf(buf, sizeof buf, "%.*G", digits, value);
    std::wstring text;
    wchar_t sep = DecimalSeparator();
    for (const char* p = buf; *p; ++p)
        text += *p == '.' ? sep : static_cast<wchar_t>(*p);
    return text;
}

bool ParseNumberText(std::wstring_view text, double& value)
{
    std::size_t b = 0, e = text.size();
    while (b < e && (text[b] == L' ' || text[b] == L'\t'))
        ++b;
    while (e > b && (text[e - 1] == L' ' || text[e - 1] == L'\t'))
        --e;
    if (b == e)
        return false;
    wchar_t sep = DecimalSeparator();
    std::string ascii;
    for (std::size_t i = b; i < e; ++i) {
        wchar_t c = text[i];
        // Only the current separator is accepted: with ',' set, "1.5" fails. The character list
        // also keeps out the "inf", "nan" and hexadecimal forms strtod would take.
        if (c == sep)
            ascii += '.';
        else if ((c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'e' || c == L'E')
            ascii += static_cast<char>(c);
        else
            return false;
    }
    char* end = nullptr;
    value = std::strtod(ascii.c_str(), &end); // "C" locale: the program never calls setlocale for numbers
    // Rejects leftovers: "1e" stops at the 'e'. The value may already be overwritten when this
    // returns false.
    return end && *end == '\0' && end != ascii.c_str();
}

bool EqualsIgnoreCaseAscii(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        wchar_t x = a[i], y = b[i];
        if (x >= L'A' && x <= L'Z') x += 32;
        if (y >= L'A' && y <= L'Z') y += 32;
        if (x != y)
            return false;
    }
    return true;
}

} // namespace platform
