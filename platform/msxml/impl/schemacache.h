// Internal: the schema collection (class XMLSchemaCache30) and the
// read-only collection of the namespaces a document uses.
#pragma once

#include "platform/msxml/impl/dispatchobject.h"

#include <string>
#include <utility>
#include <vector>

namespace platform::xml {

class SchemaCache final : public DispatchObject<IXMLDOMSchemaCollection> {
public:
    static HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out);
    // A read-only list of namespace URIs without schemas.
    static SchemaCache* NamespaceList(std::vector<std::wstring> uris);

    HRESULT STDMETHODCALLTYPE add(BSTR namespaceURI, VARIANT schema) override;
    HRESULT STDMETHODCALLTYPE get(BSTR namespaceURI, IXMLDOMNode** schema) override;
    HRESULT STDMETHODCALLTYPE remove(BSTR namespaceURI) override;
    HRESULT STDMETHODCALLTYPE get_length(LONG* length) override;
    HRESULT STDMETHODCALLTYPE get_namespaceURI(LONG index, BSTR* uri) override;

protected:
    void* Find(REFIID iid) override { return iid == uuidof<IXMLDOMSchemaCollection>() ? Self() : nullptr; }

private:
    SchemaCache() = default;

    std::vector<std::pair<std::wstring, IXMLDOMNodePtr>> m_entries;
    bool m_readOnly = false;
};

} // namespace platform::xml
