// Offered by a function whose user interface is an ActiveX control.
#pragma once

#include "platform/com/bstr.h"

class IFunctionActiveXInfo {
public:
    virtual ~IFunctionActiveXInfo() = default;
    virtual _bstr_t GetProgId() = 0;
};
