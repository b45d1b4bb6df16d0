// One 32-bit status bit word of the sensor with one text per bit.
#pragma once

#include "TextList.h"

struct StatusWord {
    ULONG mask = 0;
    TextList<32> texts; // text n belongs to bit n
    bool given = false; // the sensor gave the mask: until then no text is its
};
