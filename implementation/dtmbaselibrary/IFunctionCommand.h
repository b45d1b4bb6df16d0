// Offered by a function that can be executed.
#pragma once

#include "platform/com/bstr.h"

class IDTMNotification;

class IFunctionCommand {
public:
    virtual ~IFunctionCommand() = default;
    // sink, when given, hears the function's end (SignalFunctionFinished).
    virtual void Execute(const _bstr_t& invokeId, IDTMNotification* sink) = 0;
};
