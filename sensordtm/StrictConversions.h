// The conversions every page uses to turn an edited text back into a
// register value. Strict: a text that is not wholly a number of the field's
// kind is refused with the failures of CConversions ("Input is empty",
// "Input format is not valid", "Value is out of range", as standard
// exceptions) instead of being read as 0 or as a number the sensor cannot
// hold. The writes of a page convert every edited field first and write
// nothing when one is refused.
#pragma once

#include "platform/com/bstr.h"

namespace StrictConversions {

enum class DecimalComma { Accepted, Refused };

// A decimal number for a 4-byte float field: digits with an optional sign,
// one decimal point (or, where accepted, a comma in its place) and an
// optional exponent; blanks around it are allowed. Infinities, NaN,
// hexadecimal floats and values beyond the float range are refused.
float ToFiniteFloat(const _bstr_t& text, DecimalComma comma = DecimalComma::Accepted);

// A 32-bit word typed in hexadecimal: an optional "0x", one to eight
// significant hexadecimal digits (leading zeros do not count), blanks
// around. A bad digit, a sign or more than 32 bits is refused.
ULONG ToHexWord(const _bstr_t& text);

// An unsigned decimal number of at most 32 bits (CConversions::to_uint,
// base 10), blanks around it allowed; a minus is refused, also behind a
// blank.
ULONG ToUnsigned(const _bstr_t& text);

} // namespace StrictConversions
