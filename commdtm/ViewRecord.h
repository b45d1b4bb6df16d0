// Values of the dongle and wireless adapter pages.
#pragma once

#include "platform/com/bstr.h"

#include <vector>

class ViewRecord {
public:
    ViewRecord();

    _bstr_t texts[18];
    std::vector<LONG> values;
    std::vector<_bstr_t> textList;
    BYTE flag;
    _bstr_t text;
};
