// Values of the calibration points page of the new generation.
// Texts exactly as the controls show them; rows not in use stay empty.
#pragma once

#include "TextList.h"

struct CalibrationNewPointsRecord {
    TextList<5> texts;
    ULONG pointMask = 0; // calibration points present (register 10276)
    std::array<TextList<32>, 5> pointLists;
    TextList<2> tailTexts;
};
