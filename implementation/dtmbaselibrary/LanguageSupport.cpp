#include "LanguageSupport.h"

#include "Conversions.h"

#include <map>

CLanguageSupport::~CLanguageSupport() = default;

namespace {

// Until language files are loaded the table is empty, so error descriptions
// come from the built-in default texts.
class CTextTable final : public CLanguageSupport {
public:
    bool HasText(const _bstr_t& key) override { return m_texts.count(key) != 0; }
    _bstr_t GetText(const _bstr_t& key) override
    {
        auto it = m_texts.find(key);
        return it != m_texts.end() ? it->second : m_prefix + key;
    }
    _bstr_t GetErrorTextKey(WORD code) override { return _bstr_t(L"ERROR_TEXT_") + CConversions::from_uint(code); }
    _bstr_t GetLanguageCode() override { return m_languageCode; }
    void Clear() override
    {
        m_texts.clear();
        m_languageCode = L"";
    }
    void SetMissingTextPrefix(const _bstr_t& prefix) override { m_prefix = prefix; }
    void AddText(const _bstr_t& key, const _bstr_t& text) override { m_texts[key] = text; }

private:
    std::map<_bstr_t, _bstr_t> m_texts;
    _bstr_t m_languageCode{L""};
    _bstr_t m_prefix{L"##"};
};

CTextTable g_languageSupport;

} // namespace

CLanguageSupport* CLanguageSupport::GetInstance() { return &g_languageSupport; }
