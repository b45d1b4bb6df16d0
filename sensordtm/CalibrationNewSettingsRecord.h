// Values of the calibration settings page of the new generation.
// Texts exactly as the controls show them; rows not in use stay empty.
#pragma once

#include "TextList.h"

struct CalibrationNewSettingsRecord {
    _bstr_t selection = L"0";
    TextList<5> texts;
};
