// Values of the calibration settings page of the new generation, as the
// controls show them.
#pragma once

#include "platform/com/bstr.h"

struct CalibrationNewSettingsRecord {
    _bstr_t caliUnit; // the unit as its bit value, blank until read
    _bstr_t driftMC;
    _bstr_t measuredName;
    _bstr_t driftMCUnit;
    _bstr_t driftT;
    _bstr_t driftTUnit;
};
