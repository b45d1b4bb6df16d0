// Values of the sensing material page.
// Texts exactly as the controls show them; rows not in use stay empty.
#pragma once

#include "TextList.h"

struct MeasurementSensingMaterialRecord {
    TextList<39> texts;
};
