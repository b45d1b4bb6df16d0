// Values of the classic calibration pages of points 1 and 2.
// Texts exactly as the controls show them; rows not in use stay empty.
#pragma once

#include "TextList.h"

struct CalibrationPointRecord {
    TextList<36> texts;
};
