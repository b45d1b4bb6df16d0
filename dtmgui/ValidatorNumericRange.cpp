/*
 * Hands the limit and step texts unparsed to the template, with radix 10.
 */
#include "ValidatorNumericRange.h"

CValidatorNumericRange::CValidatorNumericRange(ITextResource* textResource, const _bstr_t& minText, const _bstr_t& maxText, const _bstr_t& stepText)
    : TValidatorNumericRange<LONGLONG>(textResource, minText, maxText, stepText, 10)
{
}
