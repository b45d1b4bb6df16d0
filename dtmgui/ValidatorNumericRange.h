// A numeric range of signed 64-bit decimal values, with a step; limits
// in messages are decimal.
#pragma once

#include "TValidatorNumericRange.h"

class CValidatorNumericRange : public TValidatorNumericRange<LONGLONG> {
public:
    CValidatorNumericRange(ITextResource* textResource, const _bstr_t& minText, const _bstr_t& maxText, const _bstr_t& stepText);
};
