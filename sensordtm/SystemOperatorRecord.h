// Values of the operator login page.
// Texts exactly as the controls show them; rows not in use stay empty.
#pragma once

#include "TextList.h"

struct SystemOperatorRecord {
    _bstr_t operatorLevel = L"U"; // control "syOpLev"
    _bstr_t password;             // control "syOpPas"
};
