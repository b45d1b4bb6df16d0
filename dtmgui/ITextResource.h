// Every text the user-interface control shows: by text key (the DTM's
// language texts) or by numeric id (the control's own texts, which a DTM
// may replace with "UI_TEXT_" + id keys).
#pragma once

#include "platform/com/bstr.h"

class ITextResource {
public:
    virtual ~ITextResource() = default;
    // The DTM's text of the key; "##" + key when it has none.
    virtual _bstr_t GetText(const _bstr_t& key) = 0;
    // The DTM's "UI_TEXT_" + id text, else the built-in English default.
    virtual _bstr_t GetTextById(LONG id) = 0;
};
