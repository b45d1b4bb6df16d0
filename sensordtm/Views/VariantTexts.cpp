/*
 * Puts a number into a VARIANT and lets the platform convert it to a string, with one helper for
 * reals and unsigned numbers; when exact texts are on, reals go to FormatExact instead.
 */
#include "VariantTexts.h"

#include "ExactTexts.h"
#include "ValueTextConversions.h"

#include "platform/com/variant.h"

namespace {

_bstr_t ToText(VARIANT& number)
{
    VARIANT text;
    VariantInit(&text);
    // Stays empty when the conversion fails.
    _bstr_t result;
    if (SUCCEEDED(VariantChangeType(&text, &number, 0, VT_BSTR)) && text.vt == VT_BSTR && text.bstrVal)
        result = _bstr_t(text.bstrVal);
    VariantClear(&text);
    return result;
}

} // namespace

_bstr_t VariantTexts::Single(float value)
{
    if (ExactTexts::On())
        return FormatExact(value);
    VARIANT number;
    VariantInit(&number);
    number.vt = VT_R4;
    number.fltVal = value;
    return ToText(number);
}

_bstr_t VariantTexts::Unsigned(ULONG value)
{
    VARIANT number;
    VariantInit(&number);
    number.vt = VT_UI4;
    number.ulVal = value;
    return ToText(number);
}
