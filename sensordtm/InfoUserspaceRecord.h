// Values of the user-space page: one text per user-space entry.
// Texts exactly as the controls show them; rows not in use stay empty.
#pragma once

#include "TextList.h"

struct InfoUserspaceRecord {
    TextList<32> entries;
};
