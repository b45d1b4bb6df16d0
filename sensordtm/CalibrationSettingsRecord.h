// Values of the classic calibration settings page.
// Texts exactly as the controls show them; rows not in use stay empty.
#pragma once

#include "TextList.h"

struct CalibrationSettingsRecord {
    TextList<26> texts;
};
