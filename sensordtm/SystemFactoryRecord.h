// Values of the factory functions page.
// Texts exactly as the controls show them; rows not in use stay empty.
#pragma once

#include "TextList.h"

struct SystemFactoryRecord {
    _bstr_t text;
};
