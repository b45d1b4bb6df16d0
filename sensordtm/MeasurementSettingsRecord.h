// Values of the measurement settings page, in the order of its controls.
// Texts exactly as the controls show them; fields not read stay empty.
#pragma once

#include "TextList.h"

struct MeasurementSettingsRecord {
    enum Field {
        kChannelAllowedU, kChannelAllowedA, kChannelAllowedS, kChannelAllowedD, kChannelAllowedH, kChannelForW, kChannelForE,
        kTiny1x, kTiny8x, kTiny32x, kGain32x,
        kAreaNumber, kRmin, kRmax, kTuning, kMeasureParam,
    };

    TextList<16> texts;
};
