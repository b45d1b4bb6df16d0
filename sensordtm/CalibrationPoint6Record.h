// Values of the classic calibration page of point 6.
// Texts exactly as the controls show them; rows not in use stay empty.
#pragma once

#include "TextList.h"

struct CalibrationPoint6Record {
    TextList<33> texts;
};
