// Values of the cleaning and sterilisation cycles page.
// Texts exactly as the controls show them; rows not in use stay empty.
#pragma once

#include "TextList.h"

struct StatusSipCipRecord {
    TextList<22> texts;
};
