#include "StrictConversions.h"

#include "Conversions.h"
#include "ValueTextConversions.h"

#include <cfloat>
#include <cmath>
#include <cwctype>
#include <stdexcept>
#include <string>

namespace StrictConversions {

namespace {

std::wstring Trimmed(const _bstr_t& text)
{
    std::wstring s = text.length() ? static_cast<const wchar_t*>(text) : L"";
    const auto first = s.find_first_not_of(L" \t");
    if (first == std::wstring::npos)
        return L"";
    return s.substr(first, s.find_last_not_of(L" \t") - first + 1);
}

} // namespace

float ToFiniteFloat(const _bstr_t& text, DecimalComma comma)
{
    const std::wstring s = Trimmed(text);
    if (s.empty())
        throw std::invalid_argument("Input is empty");
    // Only what a decimal number is made of: the C library would also read
    // "inf", "nan" and hexadecimal floats.
    const std::wstring allowed = comma == DecimalComma::Accepted ? L"0123456789+-.,eE" : L"0123456789+-.eE";
    if (s.find_first_not_of(allowed) != std::wstring::npos)
        throw std::runtime_error("Input format is not valid");
    const double value = ParseDecimal(_bstr_t(s.c_str()));
    if (!std::isfinite(value) || std::fabs(value) > FLT_MAX)
        throw std::runtime_error("Value is out of range");
    return static_cast<float>(value);
}

ULONG ToHexWord(const _bstr_t& text)
{
    const std::wstring s = Trimmed(text);
    const std::wstring digits = s.size() > 2 && s[0] == L'0' && (s[1] == L'x' || s[1] == L'X') ? s.substr(2) : s;
    if (digits.empty())
        throw std::invalid_argument("Input is empty");
    for (wchar_t c : digits)
        if (!std::iswxdigit(c))
            throw std::runtime_error("Input format is not valid");
    const auto significant = digits.find_first_not_of(L'0');
    if (significant != std::wstring::npos && digits.size() - significant > 8)
        throw std::runtime_error("Value is out of range");
    return static_cast<ULONG>(std::stoul(digits, nullptr, 16));
}

ULONG ToUnsigned(const _bstr_t& text)
{
    // Blanks around it, as the other kinds take them; the number itself is
    // CConversions', which refuses a sign also behind a blank.
    return CConversions::to_uint(Trimmed(text).c_str(), 10);
}

} // namespace StrictConversions
