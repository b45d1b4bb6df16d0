// A numeric range of unsigned 32-bit values typed in base 2; limits
// in messages are decimal.
#pragma once

#include "TValidatorNumericRange.h"

class CValidatorNumericRangeBase2 : public TValidatorNumericRange<ULONG> {
public:
    CValidatorNumericRangeBase2(ITextResource* textResource, const _bstr_t& minText, const _bstr_t& maxText);
};
