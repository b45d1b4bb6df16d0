// The sensor's status: its status word and the four warning and four error
// words (registers 4736 and 4800), each with one text per bit.
#pragma once

#include "StatusWord.h"

struct StatusWarningErrorRecord {
    ULONG statusWord = 0;
    _bstr_t statusText0; // set only while status bit 0 is set
    _bstr_t statusText1; // set only while status bit 1 is set
    std::array<StatusWord, 4> warnings;
    std::array<StatusWord, 4> errors;
};
