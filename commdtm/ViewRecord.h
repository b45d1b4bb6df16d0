// Values of the dongle and wireless adapter pages; each page keeps a stored
// copy (as last read) and an edited one.
#pragma once

#include "platform/com/bstr.h"

#include <vector>

class ViewRecord {
public:
    ViewRecord();

    static constexpr int kEntries = 18;
    // The first twelve entries are the device's configuration texts.
    static constexpr int kEditable = 12;

    _bstr_t texts[kEntries];        // data entries 1 to 18
    std::vector<BYTE> addresses;    // radio addresses of the devices found
    std::vector<_bstr_t> names;     // one description per address
    BYTE selectedAddress;
    _bstr_t selectedName;

    // Whether entry i differs (an absent text counts as empty).
    bool EntryDiffers(const ViewRecord& other, int i) const;
    bool EditableDiffer(const ViewRecord& other) const;
    bool ListDiffers(const ViewRecord& other) const;
};
