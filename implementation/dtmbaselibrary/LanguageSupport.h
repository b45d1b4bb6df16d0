// The key-to-text table of the current language, loaded from an XML
// language list or a binary language file. A key the table lacks reads as
// the missing-text prefix ("##") followed by the key.
//
// XML language list (UTF-8):
//   <LanguageList>
//     <languages><language lcid="1033" code="en-US"/></languages>
//     <texts>
//       <text key="ERROR_TEXT_512"><locale code="en-US">Not specified</locale></text>
//     </texts>
//   </LanguageList>
// Element names other than languages, language and locale are free; the
// key is the "key" attribute of each locale element's parent.
//
// Binary language file (little-endian): the language number (32-bit), then
// records up to the end: key length n (32-bit, UTF-16 units), the key,
// a zero unit, text length m, the text, a zero unit.
#pragma once

#include "platform/com/bstr.h"

class CLanguageSupport {
public:
    virtual ~CLanguageSupport();
    virtual bool HasText(const _bstr_t& key) = 0;
    // Replaces the table with the texts of the language (lcid) from the
    // list (append adds to it instead). The same file and language again
    // does nothing. Raises CBaseException 519 when the file cannot be
    // loaded, 520 when the language is not in its list.
    virtual void SetLanguageFromFile(const _bstr_t& path, const _bstr_t& languageId, bool append) = 0;
    // Raises CBaseException with the system error number when the file
    // cannot be opened; a truncated record ends the load quietly.
    virtual void SetLanguageFromBinaryFile(const _bstr_t& path, bool append) = 0;
    virtual void SetLanguageFromString(const _bstr_t& xml, const _bstr_t& languageId, bool append) = 0;
    // The key's text, or the missing-text prefix followed by the key.
    virtual _bstr_t GetText(const _bstr_t& key) = 0;
    // "ERROR_TEXT_" followed by the code in decimal.
    virtual _bstr_t GetErrorTextKey(WORD code) = 0;
    virtual _bstr_t GetLanguageCode() = 0;
    virtual void Clear() = 0;
    virtual void SetMissingTextPrefix(const _bstr_t& prefix) = 0;
    virtual void AddText(const _bstr_t& key, const _bstr_t& text) = 0;
    // Goes up whenever a text may have changed (a table loaded or cleared,
    // a text added, the missing-text prefix set): a caller that keeps a
    // text it asks for often looks it up again only then.
    virtual unsigned long long Generation() = 0;

    // The one instance of the module; it exists from load to unload.
    static CLanguageSupport* GetInstance();
};

// GetText of the module's table, with every backslash-n pair in the text
// turned into a line feed.
_bstr_t TranslateText(const _bstr_t& key);
// GetText of the module's table, unchanged.
_bstr_t TranslateKey(const _bstr_t& key);
