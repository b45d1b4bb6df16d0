#include "LanguageSupport.h"

CLanguageSupport::~CLanguageSupport() = default;

_bstr_t TranslateText(const _bstr_t& key)
{
    std::wstring text = CLanguageSupport::GetInstance()->GetText(key).str();
    // Scanned again after each replacement until no pair is left.
    for (std::size_t at = text.find(L"\\n"); at != std::wstring::npos; at = text.find(L"\\n"))
        text.replace(at, 2, L"\n");
    return _bstr_t(text);
}

_bstr_t TranslateKey(const _bstr_t& key) { return CLanguageSupport::GetInstance()->GetText(key); }
