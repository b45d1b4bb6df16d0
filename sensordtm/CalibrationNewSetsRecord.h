// Values of the calibration sets page of the new generation.
// Texts exactly as the controls show them; rows not in use stay empty.
#pragma once

#include "TextList.h"

struct CalibrationNewSetsRecord {
    TextList<2> texts;
    TextList<32> sets;

    // Whether the user edited the list.
    static bool ListsDiffer(const TextList<32>& a, const TextList<32>& b) { return TextListsDiffer(a, b); }
};
