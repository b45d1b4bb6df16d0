/*
 * Passes radix 16 and an empty step text, as its constructor takes no step.
 */
#include "ValidatorNumericRangeBase16.h"

CValidatorNumericRangeBase16::CValidatorNumericRangeBase16(ITextResource* textResource, const _bstr_t& minText, const _bstr_t& maxText)
    : TValidatorNumericRange<ULONG>(textResource, minText, maxText, _bstr_t(L""), 16)
{
}
