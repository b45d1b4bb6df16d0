// Which pages the navigation tree offers for the connected sensor: its type
// code, generation, identification number, operator level, calibration
// points and outputs, and the DTM's device type. Labels are text keys
// ("ViewManagerGetNavigationLayout" + number), some with a suffix (" 1",
// " 2") appended to the translated text.
#pragma once

#include "SensorIdentity.h"

#include <vector>

class NavigationFilter {
public:
    static const wchar_t* const kLabelKeyPrefix;

    struct Entry {
        LONG viewId;
        LONG parentViewId; // 0 for a top-level (group) entry
        _bstr_t labelKey;  // the whole key
        const wchar_t* suffix;
    };

    // The entries in tree order; a child follows its group. Without an
    // identified sensor (empty type code) only the no-sensor page 9000.
    // markerFile: "C:\Talvoren\talvoren.xml" exists (page 6600).
    static std::vector<Entry> Entries(const SensorIdentity& identity, LONG deviceTypeIndex, bool markerFile);
};
