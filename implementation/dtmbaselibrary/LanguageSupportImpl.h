/*
 * Declares the store behind the CLanguageSupport interface: one map of texts by key, with loaders
 * that take XML from a file or a string, or a binary file. A critical section sits beside the map,
 * and a separate atomic counter lets callers ask for the generation.
 */
#pragma once

#include "CriticalSection.h"
#include "LanguageSupport.h"

#include "platform/msxml/msxml.h"

#include <atomic>
#include <map>
#include <string>

class CLanguageSupportImpl : public CLanguageSupport {
public:
    CLanguageSupportImpl();
    ~CLanguageSupportImpl() override;

    bool HasText(const _bstr_t& key) override;
    void SetLanguageFromFile(const _bstr_t& path, const _bstr_t& languageId, bool append) override;
    void SetLanguageFromBinaryFile(const _bstr_t& path, bool append) override;
    void SetLanguageFromString(const _bstr_t& xml, const _bstr_t& languageId, bool append) override;
    _bstr_t GetText(const _bstr_t& key) override;
    _bstr_t GetErrorTextKey(WORD code) override;
    _bstr_t GetLanguageCode() override;
    void Clear() override;
    void SetMissingTextPrefix(const _bstr_t& prefix) override;
    void AddText(const _bstr_t& key, const _bstr_t& text) override;
    /* Reads the atomic directly and takes no lock, so a frequent check does not wait for a load in
       progress. */
    unsigned long long Generation() override { return m_generation.load(); }

private:
    void ReadList(IXMLDOMDocument2* document, const _bstr_t& languageId, bool append, const _bstr_t& location);
    void ReadBinary(const unsigned char* data, std::size_t size);

    _bstr_t m_loadedFile;
    _bstr_t m_languageCode;
    std::map<std::wstring, _bstr_t> m_texts;
    Threading::CCriticalSection m_lock;
    _bstr_t m_missingTextPrefix;
    /* Starts at 1, so a caller whose remembered value is 0 sees a difference at its first check. */
    std::atomic<unsigned long long> m_generation{1};
};
