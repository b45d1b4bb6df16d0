// A numeric range of unsigned 32-bit values typed in hexadecimal (a "0x" prefix allowed); limits
// in messages are decimal.
#pragma once

#include "TValidatorNumericRange.h"

class CValidatorNumericRangeBase16 : public TValidatorNumericRange<ULONG> {
public:
    CValidatorNumericRangeBase16(ITextResource* textResource, const _bstr_t& minText, const _bstr_t& maxText);
};
