/*
 * Turns the Validator child of a field's XML node into a validator object. The type attribute
 * picks the class; for plain numeric ranges the parent's edit format and value type refine the
 * choice. Types not known here go to the caller's fallback factory if there is one. A null result
 * means the field has no validator.
 */
#include "ValidatorFactory.h"

#include "IValidatorFactory.h"
#include "UIHelpers.h"
#include "ValidatorNumericRange.h"
#include "ValidatorNumericRangeBase16.h"
#include "ValidatorNumericRangeBase2.h"
#include "ValidatorNumericRangeUnsigned.h"
#include "ValidatorNumericRange_double.h"

#include "StringUtilities.h"

CValidatorFactory& CValidatorFactory::GetInstance()
{
    static CValidatorFactory factory;
    return factory;
}

// The result is newly allocated with new for the built-in types, and nothing here keeps a pointer
// to it, so the caller takes charge of it.
IValidator* CValidatorFactory::CreateValidator(IXMLDOMNode* node, ITextResource* textResource, void* fallbackFactory)
{
    if (!node)
        return nullptr;
    try {
        IXMLDOMNodePtr validator = node->selectSingleNode(L"./Validator");
        if (!validator)
            return nullptr;
        _bstr_t type = GetXPathText(validator, L"./@type", L"");
        _bstr_t min = GetXPathText(validator, L"./@min", L"");
        _bstr_t max = GetXPathText(validator, L"./@max", L"");
        _bstr_t step = GetXPathText(validator, L"./@step", L"");
        _bstr_t editFormat = GetXPathText(validator, L"../@editFormat", L"");
        if (type == L"numericRange") {
            _bstr_t valueType = GetXPathText(validator, L"../@valueType", L"");
            // Checked before the value type: "%b" with an "EUInt" type gives the base 2 validator,
            // and step is ignored.
            if (editFormat == L"%b")
                return new CValidatorNumericRangeBase2(textResource, min, max);
            if (valueType.length() && CStringUtilities::StartsWith(valueType, L"EUInt"))
                return new CValidatorNumericRangeUnsigned(textResource, min, max, step);
            return new CValidatorNumericRange(textResource, min, max, step);
        }
        if (type == L"numericRange_double")
            return new CValidatorNumericRange_double(textResource, min, max);
        if (type == L"numericRange_Hexa" || type == L"numericRange_hex")
            return new CValidatorNumericRangeBase16(textResource, min, max);
        if (type == L"numericRange_bin")
            return new CValidatorNumericRangeBase2(textResource, min, max);
        // The pointer must really be an IValidatorFactory, since the cast is unchecked.
        if (fallbackFactory)
            return static_cast<IValidatorFactory*>(fallbackFactory)->CreateValidator(node, textResource);
    } catch (...) {
        // A limit that does not convert or an XML error: no validator.
    }
    return nullptr;
}
