// Values of the password change page.
// Texts exactly as the controls show them; rows not in use stay empty.
#pragma once

#include "TextList.h"

struct SystemPasswordRecord {
    _bstr_t operatorLevel = L"U";
    _bstr_t newPassword;     // control "syOpNewPas"
    _bstr_t confirmPassword; // control "syOpConfPas"
};
