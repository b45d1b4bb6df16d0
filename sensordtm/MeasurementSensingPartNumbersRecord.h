// Values of the sensing part numbers page.
// Texts exactly as the controls show them; rows not in use stay empty.
#pragma once

#include "TextList.h"

struct MeasurementSensingPartNumbersRecord {
    std::array<TextList<16>, 6> lists;
};
