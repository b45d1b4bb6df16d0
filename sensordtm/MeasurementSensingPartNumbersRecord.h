// Values of the sensing part numbers page; row i of each list is entry i.
// Texts exactly as the controls show them; rows not in use stay empty.
#pragma once

#include "TextList.h"

struct MeasurementSensingPartNumbersRecord {
    enum Field { kMaterialName, kCalcFunction, kPartNumber1, kPartNumber2, kPartNumber3, kPartNumber4 };

    std::array<TextList<16>, 6> lists;
};
