// A factory of validators for types the built-in factory does not know
// (the controller's validator argument; nothing in this system sets one).
#pragma once

#include "IValidator.h"

#include "platform/msxml/msxml.h"

class ITextResource;

class IValidatorFactory {
public:
    virtual ~IValidatorFactory() = default;
    virtual IValidator* CreateValidator(IXMLDOMNode* node, ITextResource* textResource) = 0;
};
