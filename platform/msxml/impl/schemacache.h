// Internal: the schema collection (class XMLSchemaCache30) and the
// read-only collection of the namespaces a document uses.
#pragma once

#include "platform/msxml/impl/dispatchobject.h"
#include "platform/msxml/impl/xdrschema.h"

#include <memory>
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

    // The compiled XDR schema held for a namespace URI, or null.
    std::shared_ptr<const XdrSchema> Compiled(std::wstring_view uri) const;

protected:
    void* Find(REFIID iid) override { return iid == uuidof<IXMLDOMSchemaCollection>() ? Self() : nullptr; }

private:
    SchemaCache() = default;

    struct Entry {
        std::wstring uri;
        IXMLDOMNodePtr node;
        std::shared_ptr<const XdrSchema> schema;  // compiled when the schema was added
    };
    std::vector<Entry> m_entries;
    bool m_readOnly = false;
};

} // namespace platform::xml
