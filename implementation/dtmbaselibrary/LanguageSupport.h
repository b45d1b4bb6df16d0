// The key-to-text table of the current language.
//
// Interim form: the table operations only, filled through AddText. The
// loaders of the XML and binary language files and their lock come with the
// language support itself, which replaces LanguageSupport.cpp.
#pragma once

#include "platform/com/bstr.h"

class CLanguageSupport {
public:
    virtual ~CLanguageSupport();
    virtual bool HasText(const _bstr_t& key) = 0;
    // The key's text, or the missing-text prefix ("##") followed by the key.
    virtual _bstr_t GetText(const _bstr_t& key) = 0;
    // "ERROR_TEXT_" followed by the code in decimal.
    virtual _bstr_t GetErrorTextKey(WORD code) = 0;
    virtual _bstr_t GetLanguageCode() = 0;
    virtual void Clear() = 0;
    virtual void SetMissingTextPrefix(const _bstr_t& prefix) = 0;
    virtual void AddText(const _bstr_t& key, const _bstr_t& text) = 0;

    // The one instance of the module; it exists from load to unload.
    static CLanguageSupport* GetInstance();
};
