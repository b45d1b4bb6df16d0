// Values of the measurement parameter page; row n-1 of each list is
// parameter n. Texts exactly as the controls show them; rows of parameters
// the sensor does not declare stay empty.
#pragma once

#include "TextList.h"

struct MeasurementParameterRecord {
    enum Field { kName, kUnit, kUnitText, kValueUnit, kValue, kMin, kMax };

    ULONG presentMask = 0; // register 3072: bit n-1 set, parameter n declared
    std::array<TextList<32>, 7> lists;
};
