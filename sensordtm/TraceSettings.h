// State, folder and sampling interval of the measurement trace, as the
// continuous-measurement page sets them.
#pragma once

#include "platform/com/bstr.h"

struct TraceSettings {
    _bstr_t state;    // "runTrace", "recordTrace" or "stopTrace"; empty until set
    _bstr_t folder;   // where a new trace file is created
    _bstr_t interval; // sampling period in whole seconds, decimal
};
