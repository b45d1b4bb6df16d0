// Register values as the user's number format writes them through the
// platform's variant conversion: the display form of the pages whose values
// are shown "as the system writes a number" rather than with fixed
// decimals.
#pragma once

#include "platform/com/bstr.h"

class VariantTexts {
public:
    // A 4-byte real (at most 7 significant digits, the user's separator).
    static _bstr_t Single(float value);
    // An unsigned 32-bit number in decimal.
    static _bstr_t Unsigned(ULONG value);
};
