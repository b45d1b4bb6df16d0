// What every function of a DTM answers. phase: the operation phase (0 none,
// 1 engineering, 2 commissioning, 3 runtime, 4 service).
#pragma once

#include "platform/com/bstr.h"

class IFunction {
public:
    virtual ~IFunction() = default;
    virtual LONG GetId() = 0;
    virtual bool IsEnabled(LONG phase) = 0;
    virtual bool IsVisible(LONG phase) = 0;
    virtual bool IsChecked(LONG phase) = 0;
    virtual bool HasLabel() = 0;
    virtual _bstr_t GetLabel() = 0;
    virtual bool HasName() = 0;
    virtual _bstr_t GetName() = 0;
};
