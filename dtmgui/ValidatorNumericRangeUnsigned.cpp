/*
 * Passes all three texts on with radix 10; ULONGLONG admits limits above the signed 64-bit
 * maximum.
 */
#include "ValidatorNumericRangeUnsigned.h"

CValidatorNumericRangeUnsigned::CValidatorNumericRangeUnsigned(ITextResource* textResource, const _bstr_t& minText, const _bstr_t& maxText, const _bstr_t& stepText)
    : TValidatorNumericRange<ULONGLONG>(textResource, minText, maxText, stepText, 10)
{
}
