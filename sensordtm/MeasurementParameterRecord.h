// Values of the measurement parameter page; row i of each list is channel i.
// Texts exactly as the controls show them; rows not in use stay empty.
#pragma once

#include "TextList.h"

struct MeasurementParameterRecord {
    ULONG channelMask = 0; // register 2048
    std::array<TextList<32>, 7> lists;
};
