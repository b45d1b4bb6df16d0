// An input check of a field: validates the user's value and keeps the
// message of the last failure.
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/variant.h"

class IValidator {
public:
    virtual ~IValidator() = default;
    virtual bool Validate(const VARIANT& value) = 0;
    // The message of the last failed Validate; empty after a passed one.
    virtual _bstr_t GetErrorMessage() = 0;
};
