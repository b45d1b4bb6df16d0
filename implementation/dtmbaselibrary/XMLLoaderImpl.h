/*
 * Declares the concrete loader behind CXMLLoader, with the state its methods share: the schema
 * cache, the texts of the last parse failure and the lock around parsing and those texts.
 */
#pragma once

#include "CriticalSection.h"
#include "XMLLoader.h"

class CXMLLoaderImpl : public CXMLLoader {
public:
    CXMLLoaderImpl();
    ~CXMLLoaderImpl() override;

    bool IsValid(const _bstr_t& location, const _bstr_t& xml, bool validate) override;
    void Validate(const _bstr_t& location, const _bstr_t& xml, bool validate) override;
    IXMLDOMDocument2Ptr LoadFromFile(const _bstr_t& path, bool validate, INamespaceManager& manager) override;
    IXMLDOMDocument2Ptr LoadFromString(const _bstr_t& xml, bool validate, INamespaceManager& manager) override;
    _bstr_t GetLastErrorText() override;
    void ReleaseSchemaCache() override;
    IXMLDOMSchemaCollectionPtr GetSchemaCache() override;
    void SetSchemaCache(IXMLDOMSchemaCollection* cache) override;
    bool CreateSchemaCache(const _bstr_t& folder, const std::list<_bstr_t>& names) override;
    bool LoadSchemas(const _bstr_t& folder, bool recurse) override;
    void CheckNamespace(IXMLDOMDocument2* document, const _bstr_t& uri) override;
    void SetResolveExternals(bool resolve) override;
    // Why the last load failed, in one line: the parser's reason (with the
    // line it met it on; empty when none).
    _bstr_t GetLastReason();

private:
    IXMLDOMDocument2Ptr CreateDOMDocument(bool validate);
    // Fills both m_lastErrorText and m_lastReason from the document's parse error.
    void BuildParseErrorReport(IXMLDOMDocument2* document);
    void ClearLastErrorText();
    // Creates the cache on first need; false when that fails.
    bool EnsureSchemaCache();
    bool AddSchema(const _bstr_t& folder, const _bstr_t& path);

    _bstr_t m_lastErrorText;
    // Written by BuildParseErrorReport alone; ClearLastErrorText does not touch it.
    _bstr_t m_lastReason;
    // Empty until a cache is set or built; validation is possible only while it is held.
    IXMLDOMSchemaCollectionPtr m_schemaCache;
    // Taken again by methods called under it, such as BuildParseErrorReport inside a load.
    Threading::CCriticalSection m_lock;
    bool m_resolveExternals;
};
