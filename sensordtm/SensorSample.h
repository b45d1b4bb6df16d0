// The latest sample of the measurement trace; row i is channel i (the
// sensor's channel i + 1). Filled by the data logger, copied out under its
// lock.
#pragma once

#include "TextList.h"

struct SensorSample {
    ULONG channelMask = 0; // bit i set: channel i present (register 2048)
    TextList<32> names;
    TextList<32> units;
    TextList<32> values;
    TextList<32> stateTexts;   // only row 0: the state of the first channel
    TextList<32> secondValues; // channels 6 to 31 at operator levels "D" and "H"

    // The unit shown beside channel i's value: none while the sample has no
    // value (a sample that failed gave none), the sensor's otherwise.
    _bstr_t UnitShown(int i) const { return values[i].length() ? units[i] : _bstr_t(L""); }
};
