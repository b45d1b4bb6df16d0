// Values of the pages of digital outputs 1 and 2.
// Texts exactly as the controls show them; rows not in use stay empty.
#pragma once

#include "TextList.h"

struct InterfaceDigitalOutRecord {
    TextList<3> texts;
    _bstr_t selection = L"0";
    TextList<6> list;
    TextList<2> selections = TextListOf<2>(L"0");
    TextList<3> tailTexts;
};
