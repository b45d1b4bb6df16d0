// Values of the interface settings page: the four availability masks of
// the sensor's interfaces as "0x%08X" texts.
#pragma once

#include "TextList.h"

struct InterfaceSettingsRecord {
    static constexpr int kMasks = 4;
    TextList<kMasks> availMode; // availMode1 to availMode4
};
