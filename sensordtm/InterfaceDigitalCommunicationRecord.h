// Values of the digital communication page.
// Texts exactly as the controls show them; rows not in use stay empty.
#pragma once

#include "TextList.h"

struct InterfaceDigitalCommunicationRecord {
    TextList<2> selections = TextListOf<2>(L"0");
    _bstr_t text;
    TextList<3> tailSelections = TextListOf<3>(L"0");
};
