/*
 * Turns sensor numbers into display text and typed text back into numbers. Fixed-point text is
 * built with a point first, and WithUserSeparator puts in the user's comma at the very end.
 * FormatDouble and FormatSingle hand over to FormatExact while ExactTexts is on, so the same
 * caller gets either rounded or full texts.
 */
#include "ValueTextConversions.h"

#include "Conversions.h"
#include "ExactTexts.h"
#include "StringUtilities.h"
#include "TextEncoding.h"

#include "platform/com/variant.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

// Whether the user's number format writes 0.1 with a decimal comma.
bool UserDecimalComma()
{
    VARIANT number;
    VariantInit(&number);
    number.vt = VT_R8;
    // 0.1 has no thousands to group, so a comma in its text can only be the decimal separator. If
    // the conversion fails, the point stays.
    number.dblVal = 0.1;
    VARIANT text;
    VariantInit(&text);
    bool comma = false;
    if (SUCCEEDED(VariantChangeType(&text, &number, 0, VT_BSTR)) && text.vt == VT_BSTR && text.bstrVal)
        comma = std::wstring(text.bstrVal, SysStringLen(text.bstrVal)).find(L',') != std::wstring::npos;
    VariantClear(&text);
    return comma;
}

// printf's "%.*f", as long as the text needs to be.
std::string FormatFixed(double value, int decimals)
{
    int length = std::snprintf(nullptr, 0, "%.*f", decimals, value);
    if (length <= 0)
        return std::string();
    // One more than the length, for the terminator snprintf writes; the resize drops it again.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A number written with a point, with the user's decimal separator.
_bstr_t WithUserSeparator(std::wstring text)
{
    if (UserDecimalComma()) {
        std::size_t point = text.find(L'.');
        if (point != std::wstring::npos)
            text[point] = L',';
    }
    return _bstr_t(text);
}

} // namespace

double ParseDecimal(const _bstr_t& text)
{
    _bstr_t dotted = CStringUtilities::Replace(text, _bstr_t(L","), _bstr_t(L"."));
    return CConversions::to_double(dotted);
}

_bstr_t FormatDouble(double value, LONG decimals)
{
    if (ExactTexts::On())
        return FormatExact(value);
    if (decimals == -1) {
        std::wstring automatic = CConversions::from_double(value).str();
        std::size_t e = automatic.rfind(L'e');
        decimals = 6;
        // 2.5e-7 is written with the exponent -07, which gives 7 + 6 = 13 decimals:
        // 0.0000002500000, trimmed below to 0.00000025.
        if (e != std::wstring::npos)
            decimals = std::abs(CConversions::to_int(automatic.c_str() + e + 1)) + 6;
    }
    // A number text holds no more than a few hundred characters (the
    // smallest doubles need about 330 decimals); it is written without a
    // fixed-size buffer.
    std::string text = FormatFixed(value, decimals);
    // Without decimals the zeros belong to the number itself, and 100 would shrink to 1.
    if (decimals != 0) {
        while (text.size() > 1 && text.back() == '0') {
            text.pop_back();
            // The separator ends the trimming: 100.000000 becomes 100, and going on would eat its
            // own zeros.
            if (!IsDigit(text.back())) {
                text.pop_back();
                break;
            }
        }
    }
    return WithUserSeparator(std::wstring(text.begin(), text.end()));
}

_bstr_t FormatHex(ULONG value)
{
    wchar_t text[16];
    std::swprintf(text, 16, L"0x%08X", static_cast<unsigned>(value));
    return _bstr_t(text);
}

ULONG ParseHex(const _bstr_t& text)
{
    ULONG result = 0;
    std::istringstream stream(TextEncoding::ToAnsi(text.str()));
    unsigned int value = 0;
    // A failed extraction can still store a value (the largest one on overflow), so result is set
    // only after success.
    if (stream >> std::hex >> value)
        result = value;
    return result;
}

_bstr_t FormatExact(double value)
{
    char text[400];
    const float single = static_cast<float>(value);
    // 0.1f widened to a double is 0.10000000149011612; written as the single it is, it gives 0.1.
    // NaN never equals itself, so it needs the isfinite test to come this way.
    const bool isSingle = !std::isfinite(value) || static_cast<double>(single) == value;
    const auto written = isSingle ? std::to_chars(text, text + sizeof text, single, std::chars_format::fixed)
                                  : std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    return WithUserSeparator(std::wstring(text, written.ptr));
}

_bstr_t FormatSingle(float value)
{
    if (ExactTexts::On())
        return FormatExact(value);
    return _bstr_t(_variant_t(value));
}
