/*
 * With radix 2 a typed 101 means 5; the step text is empty.
 */
#include "ValidatorNumericRangeBase2.h"

CValidatorNumericRangeBase2::CValidatorNumericRangeBase2(ITextResource* textResource, const _bstr_t& minText, const _bstr_t& maxText)
    : TValidatorNumericRange<ULONG>(textResource, minText, maxText, _bstr_t(L""), 2)
{
}
