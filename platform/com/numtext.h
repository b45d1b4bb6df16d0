// Number <-> text in the form the variant conversions use: at most `digits`
// significant digits, no trailing zeros, exponent form "1E+20" for large and
// small magnitudes, and the decimal separator of the current user settings.
#pragma once

#include "platform/base/export.h"

#include <string>
#include <string_view>

namespace platform {

// The decimal separator of the user's number format ('.' by default).
wchar_t DecimalSeparator();
void SetDecimalSeparator(wchar_t separator);

std::wstring FormatNumberText(double value, int digits);
// The whole text (surrounding blanks allowed) must be one number.
bool ParseNumberText(std::wstring_view text, double& value);

// Case-insensitive comparison of ASCII letters.
ZEL_PLATFORM_API bool EqualsIgnoreCaseAscii(std::wstring_view a, std::wstring_view b);

} // namespace platform
