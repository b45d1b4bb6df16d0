// Sensor values as the pages and the trace files show them, and the user's
// edits back. Number syntax inside is the standard library's default ("."
// as the decimal point, no grouping); only FormatDouble's output follows the
// user's decimal separator (platform::SetDecimalSeparator sets it).
#pragma once

#include "platform/com/bstr.h"

// A decimal number typed with a comma or a point (the first "," counts as
// the point). Throws the failures of CConversions::to_double: "Input is
// empty", "Input format is not valid" (characters left over, such as a
// second comma), "Value is out of range".
double ParseDecimal(const _bstr_t& text);

// The value with `decimals` digits after the separator, trailing zeros
// (and a bare separator) removed; -1 chooses the decimals from the value's
// magnitude: 6, or the decimal exponent's magnitude plus 6 when "%.18g"
// writes it with an exponent. The separator is the user's: a comma when
// the user's number format writes 0.1 with a comma, else a point.
_bstr_t FormatDouble(double value, LONG decimals);

// The shortest text without an exponent that reads back as the value: as
// the single it is where the value is one, else as the double. The
// separator as FormatDouble's. FormatDouble writes this while ExactTexts
// lives on the thread.
_bstr_t FormatExact(double value);

// A 4-byte real as the user's number format writes it (at most 7
// significant digits), or FormatExact while ExactTexts lives.
_bstr_t FormatSingle(float value);

// "0x" and exactly eight upper-case hexadecimal digits.
_bstr_t FormatHex(ULONG value);

// The hexadecimal number at the start of the text (blanks, a "-" that
// negates modulo 2^32 and a "0x" prefix allowed; reading stops at the first
// character that does not continue the number). 0 for a text without
// digits or a value above 0xFFFFFFFF. Never throws.
ULONG ParseHex(const _bstr_t& text);
