// Values of the free Modbus command page.
// Texts exactly as the controls show them; rows not in use stay empty.
#pragma once

#include "TextList.h"

struct SystemModbusCommandRecord {
    _bstr_t commandCode;     // control "commandCode"
    _bstr_t registerAddress; // control "registerAddress"
    _bstr_t registerLength;  // control "registerLength"
    TextList<8> registerFormat; // "registerFormat" rows
    TextList<8> registerValue;  // "registerValue" rows
};
