// Values of the page of analog output 2.
// Texts exactly as the controls show them; rows not in use stay empty.
#pragma once

#include "TextList.h"

struct InterfaceAnalog2OutRecord {
    TextList<4> texts;
    _bstr_t selection = L"0";
    TextList<6> list;
    _bstr_t secondSelection = L"0";
    TextList<17> tailTexts;
};
