// When a DTM function can be used, by the DTM's state.
#pragma once

#include "platform/com/bstr.h"

enum FunctionAvailability : LONG {
    // Only while the DTM is in a communication state.
    AvailableOnline = 0,
    // Only while it is not.
    AvailableOffline = 1,
    // Any other value behaves like this one.
    AvailableAlways = 2,
};
