// Values of the counters page.
// Texts exactly as the controls show them; rows not in use stay empty.
#pragma once

#include "TextList.h"

struct StatusCounterRecord {
    TextList<28> texts;
};
