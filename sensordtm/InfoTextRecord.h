// Values of the firmware and sensor information pages: one text per information entry.
// Texts exactly as the controls show them; rows not in use stay empty.
#pragma once

#include "TextList.h"

struct InfoTextRecord {
    TextList<16> entries;
};
