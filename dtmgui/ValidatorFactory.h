// Builds the validator a Validator child element describes (of a control's
// layout element or of its ControlData element).
#pragma once

#include "IValidator.h"

#include "platform/msxml/msxml.h"

class ITextResource;

class CValidatorFactory {
public:
    static CValidatorFactory& GetInstance();
    virtual ~CValidatorFactory() = default;

    // A new validator the caller owns, or null: without a node or a
    // Validator child, for an unknown type without a fallback factory (an
    // IValidatorFactory), and when anything on the way fails.
    IValidator* CreateValidator(IXMLDOMNode* node, ITextResource* textResource, void* fallbackFactory);
};
