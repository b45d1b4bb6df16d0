// Process-wide ids and new GUID texts.
#pragma once

#include "platform/com/bstr.h"

class CIdGenerator {
public:
    virtual ~CIdGenerator();

    // The next id of the process: 2 first, never 0; after 0xFFFFFFFF the ids
    // start again at 1 (with one warning in the log). Safe from any thread:
    // no two calls get the same id within one round.
    DWORD GetId();
    // A new GUID as 36 lower-case characters without braces; empty when the
    // conversion fails.
    _bstr_t CreateGuidString();

    // Sets the counter (the last id handed out); for tests of the wrap.
    static void SetCounterForTest(DWORD value);
};
