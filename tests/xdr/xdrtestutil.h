// Helpers of the XDR tests: a schema cache filled from texts, and loads
// with validation that report what the parse error says.
#pragma once

#include "platform/msxml/msxml.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace xdrtest {

inline std::string Utf8(const _bstr_t& s) { return s.utf8(); }

// The test texts are ASCII.
inline std::wstring Wide(const std::string& ascii)
{
    for (unsigned char c : ascii)
        EXPECT_LT(c, 0x80) << "test texts are ASCII";
    return std::wstring(ascii.begin(), ascii.end());
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(in.good() || in.eof()) << path;
    return text.str();
}

inline IXMLDOMDocument2Ptr NewDocument()
{
    IXMLDOMDocument2Ptr doc;
    EXPECT_EQ(doc.CreateInstance(__uuidof(DOMDocument30)), S_OK);
    doc->Putasync(VARIANT_FALSE);
    return doc;
}

inline IXMLDOMSchemaCollectionPtr NewCache()
{
    IXMLDOMSchemaCollectionPtr cache;
    EXPECT_EQ(cache.CreateInstance(__uuidof(XMLSchemaCache30)), S_OK);
    return cache;
}

// Adds a schema given as text; the HRESULT of the cache's add.
inline HRESULT AddSchemaText(IXMLDOMSchemaCollection* cache, const std::wstring& uri, const std::wstring& text, std::string* reason = nullptr)
{
    IXMLDOMDocument2Ptr schema = NewDocument();
    schema->PutvalidateOnParse(VARIANT_FALSE);
    if (schema->loadXML(text.c_str()) != VARIANT_TRUE) {
        ADD_FAILURE() << "schema text does not parse: " << Utf8(schema->GetparseError()->Getreason());
        return E_FAIL;
    }
    try {
        cache->add(uri.c_str(), _variant_t(static_cast<IDispatch*>(schema.GetInterfacePtr())));
        return S_OK;
    } catch (const _com_error& e) {
        if (reason)
            *reason = Utf8(e.Description());
        return e.Error();
    }
}

struct Outcome {
    bool loaded = false;
    std::string reason;  // of the parse error
    LONG errorCode = 0;
    LONG line = 0;
    IXMLDOMDocument2Ptr doc;
};

// Loads a text with validation against the cache (or without a cache).
inline Outcome LoadValidated(IXMLDOMSchemaCollection* cache, const std::wstring& text)
{
    Outcome o;
    o.doc = NewDocument();
    o.doc->PutresolveExternals(VARIANT_FALSE);
    if (cache)
        o.doc->PutRefschemas(_variant_t(static_cast<IDispatch*>(cache)));
    o.loaded = o.doc->loadXML(text.c_str()) == VARIANT_TRUE;
    IXMLDOMParseErrorPtr error = o.doc->GetparseError();
    o.reason = Utf8(error->Getreason());
    o.errorCode = error->GeterrorCode();
    o.line = error->Getline();
    return o;
}

} // namespace xdrtest
