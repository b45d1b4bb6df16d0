// Values of the calibration standards page of the new generation.
// Texts exactly as the controls show them; rows not in use stay empty.
#pragma once

#include "TextList.h"

struct CalibrationNewStandardsRecord {
    TextList<11> texts;
};
