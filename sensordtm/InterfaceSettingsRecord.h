// Values of the interface settings page.
// Texts exactly as the controls show them; rows not in use stay empty.
#pragma once

#include "TextList.h"

struct InterfaceSettingsRecord {
    TextList<4> texts;
};
