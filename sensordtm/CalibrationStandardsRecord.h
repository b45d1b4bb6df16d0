// Values of the classic calibration standards page.
// Texts exactly as the controls show them; rows not in use stay empty.
#pragma once

#include "TextList.h"

struct CalibrationStandardsRecord {
    TextList<12> texts;
};
