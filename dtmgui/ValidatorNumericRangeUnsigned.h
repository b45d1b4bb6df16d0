// A numeric range of unsigned 64-bit decimal values, with a step; limits
// in messages are decimal.
#pragma once

#include "TValidatorNumericRange.h"

class CValidatorNumericRangeUnsigned : public TValidatorNumericRange<ULONGLONG> {
public:
    CValidatorNumericRangeUnsigned(ITextResource* textResource, const _bstr_t& minText, const _bstr_t& maxText, const _bstr_t& stepText);
};
