// Values of the measured values page; row i of each list is channel i.
// Texts exactly as the controls show them; rows not in use stay empty.
#pragma once

#include "TextList.h"

struct MeasurementValueRecord {
    ULONG channelMask = 0; // register 2048
    std::array<TextList<32>, 8> lists;
};
