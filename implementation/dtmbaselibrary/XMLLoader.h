// The one loader through which every XML text and file is parsed: MSXML 3.0
// documents, validated while they parse against the schemas of one schema
// cache, parse errors turned into a readable report and CBaseException 526,
// and the selection prefixes of a namespace manager applied to each loaded
// document. External resources (DTDs, entities, included files) are never
// loaded.
#pragma once

#include "NamespaceManager.h"

#include <list>

class CXMLLoader {
public:
    // Loads the text without keeping it; logs a failure at level 2 (warning)
    // naming the caller's location, and returns false.
    virtual bool IsValid(const _bstr_t& location, const _bstr_t& xml, bool validate) = 0;
    // The same, raising CBaseException 526 instead of logging.
    virtual void Validate(const _bstr_t& location, const _bstr_t& xml, bool validate) = 0;
    // With validate and no schema cache yet: a warning is logged and the
    // document is loaded without validation.
    virtual IXMLDOMDocument2Ptr LoadFromFile(const _bstr_t& path, bool validate, INamespaceManager& manager) = 0;
    virtual IXMLDOMDocument2Ptr LoadFromString(const _bstr_t& xml, bool validate, INamespaceManager& manager) = 0;
    // The report of the last failed parse ("" after a clearing).
    virtual _bstr_t GetLastErrorText() = 0;
    virtual void ReleaseSchemaCache() = 0;
    virtual IXMLDOMSchemaCollectionPtr GetSchemaCache() = 0;
    virtual void SetSchemaCache(IXMLDOMSchemaCollection* cache) = 0;
    // Adds folder\name for each name; true when at least one was added.
    virtual bool CreateSchemaCache(const _bstr_t& folder, const std::list<_bstr_t>& names) = 0;
    // Adds every *.xml file of the folder (and of its subfolders when asked)
    // under "x-schema:" + file name; the first file of a name wins. True when
    // at least one was added.
    virtual bool LoadSchemas(const _bstr_t& folder, bool recurse) = 0;
    // Raises CBaseException 526 (message: the URI) when the document does
    // not use the namespace.
    virtual void CheckNamespace(IXMLDOMDocument2* document, const _bstr_t& uri) = 0;
    // Kept for callers that ask; external resources stay unresolved.
    virtual void SetResolveExternals(bool resolve) = 0;
    virtual ~CXMLLoader();

    // The process-wide loader; it exists from module load to unload.
    static CXMLLoader* GetInstance();
};
