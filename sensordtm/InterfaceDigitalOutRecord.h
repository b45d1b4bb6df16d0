// Values of the pages of digital outputs 1 and 2, as the controls show
// them.
#pragma once

#include "TextList.h"

struct InterfaceDigitalOutRecord {
    static constexpr int kVariables = 6;
    _bstr_t description;
    _bstr_t stabilisation;
    _bstr_t invert;                  // "0" or "1"
    _bstr_t measuredVariable; // a one-bit mask
    TextList<kVariables> variableNames;
    _bstr_t mode; // 0, 1, 2, 4, 8 or 16
    _bstr_t unitMask;
    _bstr_t unit;
    _bstr_t valueMin;
    _bstr_t valueMax;
};
