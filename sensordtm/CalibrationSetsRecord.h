// Values of the classic calibration sets page.
// Texts exactly as the controls show them; rows not in use stay empty.
#pragma once

#include "TextList.h"

struct CalibrationSetsRecord {
    TextList<4> texts;
    std::array<TextList<12>, 3> sets;

    // Whether the user edited a list.
    static bool ListsDiffer(const TextList<12>& a, const TextList<12>& b) { return TextListsDiffer(a, b); }
};
