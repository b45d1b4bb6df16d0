// Values of the sensor clock page.
// Texts exactly as the controls show them; rows not in use stay empty.
#pragma once

#include "TextList.h"

struct SystemTimeRecord {
    TextList<12> texts;
};
