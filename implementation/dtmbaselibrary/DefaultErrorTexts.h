// The built-in English texts of the framework's error codes 512 to 585.
#pragma once

#include "platform/com/bstr.h"

class CDefaultErrorTexts {
public:
    virtual ~CDefaultErrorTexts();
    // Sets or replaces the text of a code.
    virtual void SetText(WORD code, const _bstr_t& text) = 0;
    // The text of the code, or "_not_found_".
    virtual _bstr_t GetText(WORD code) = 0;

    // The one instance of the module; it exists from load to unload.
    static CDefaultErrorTexts* GetInstance();
};
