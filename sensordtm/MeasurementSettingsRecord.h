// Values of the measurement settings page.
// Texts exactly as the controls show them; rows not in use stay empty.
#pragma once

#include "TextList.h"

struct MeasurementSettingsRecord {
    TextList<16> texts;
};
