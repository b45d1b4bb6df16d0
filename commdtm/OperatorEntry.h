// Values of the communication DTM's operator page.
#pragma once

#include "platform/com/bstr.h"

struct OperatorEntry {
    BYTE fileRead = 0;       // 1: the operator-level file existed at the last read
    _bstr_t level = L"U";    // control "setOperator"
    _bstr_t password = L"";  // control "enterPass"; never sent back
};
