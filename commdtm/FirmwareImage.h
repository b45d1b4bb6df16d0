// Values of a firmware-update page (the page keeps an edited and a
// committed copy).
#pragma once

#include "platform/com/bstr.h"

#include <vector>

class FirmwareImage {
public:
    FirmwareImage();

    std::vector<LONG> values;
    std::vector<_bstr_t> textList;
    LONG count;
    _bstr_t texts[4];
};
