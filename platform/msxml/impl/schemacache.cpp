/*
 * Holds a list of namespace URIs, each with its schema node and the compiled XDR form. Loading and
 * compiling happen in add before anything is stored, so get and Compiled only look entries up. A
 * list made by NamespaceList carries URIs alone and refuses add and remove. A static object
 * registers the class factory when the program starts.
 */
#include "platform/msxml/impl/schemacache.h"

#include "platform/msxml/impl/document.h"

namespace platform::xml {

namespace {
struct RegisterSchemaCache {
    RegisterSchemaCache() { platform::RegisterBuiltinClass(CLSID_XMLSchemaCache30, L"Msxml2.XMLSchemaCache.3.0", SchemaCache::CreateInstance); }
} g_registerSchemaCache;
} // namespace

HRESULT SchemaCache::CreateInstance(IUnknown* outer, REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    // The smart pointer holds the object during QueryInterface, so that it does not depend on the
    // outcome of that call.
    IXMLDOMSchemaCollectionPtr keep(new SchemaCache);
    return keep->QueryInterface(iid, out);
}

SchemaCache* SchemaCache::NamespaceList(std::vector<std::wstring> uris)
{
    auto* list = new SchemaCache;
    list->m_readOnly = true;
    // The entries have neither node nor schema, so get answers S_FALSE for them and Compiled
    // answers null.
    for (auto& uri : uris)
        list->m_entries.push_back({std::move(uri), nullptr, nullptr});
    return list;
}

HRESULT SchemaCache::add(BSTR namespaceURI, VARIANT schema)
{
    if (m_readOnly)
        return Fail(E_FAIL, L"The namespace collection of a document cannot be changed");
    IXMLDOMNodePtr node;
    if (schema.vt == VT_BSTR) {
        IXMLDOMDocument2Ptr doc(Document::New());
        // Must come before load: the schema document itself is to be parsed without validation.
        doc->put_validateOnParse(VARIANT_FALSE);
        VARIANT_BOOL ok = VARIANT_FALSE;
        HRESULT hr = doc->load(schema, &ok);
        if (FAILED(hr))
            return hr;
        // load can succeed as a call while the document failed to parse; that outcome is in ok,
        // and the reason is fetched from the parse error.
        if (ok != VARIANT_TRUE) {
            BSTR reason = nullptr;
            IXMLDOMParseError* error = nullptr;
            if (SUCCEEDED(doc->get_parseError(&error)) && error) {
                error->get_reason(&reason);
                error->Release();
            }
            std::wstring text = L"The schema '" + std::wstring(View(schema.bstrVal)) + L"' cannot be loaded: " + std::wstring(View(reason));
            SysFreeString(reason);
            return Fail(E_FAIL, text);
        }
        node = doc;
    } else if (schema.vt == VT_DISPATCH || schema.vt == VT_UNKNOWN) {
        // The conversion asks the object for the node interface and leaves node null when it has
        // none.
        node = _variant_t(schema);
        if (!node)
            return Fail(E_INVALIDARG, L"The schema is not an XML node");
    } else {
        return Fail(E_INVALIDARG, L"A schema is given as a file path or a loaded document");
    }
    // The schema is compiled now, so that a schema that is no valid XDR is
    // refused here and every later validation finds it ready.
    NodeBase* backing = Backing(node);
    xmlNodePtr root = nullptr;
    // A document stands for its root element, and any other node is compiled as it is. root stays
    // null for a node that has no backing in this DOM or a document without a root, and the
    // message below then says so.
    if (backing && backing->node)
        root = backing->node->type == XML_DOCUMENT_NODE ? xmlDocGetRootElement(reinterpret_cast<xmlDocPtr>(backing->node)) : backing->node;
    std::string why;
    std::shared_ptr<const XdrSchema> compiled = root ? XdrSchema::Compile(root, why) : nullptr;
    if (!compiled) {
        std::wstring name = schema.vt == VT_BSTR ? std::wstring(View(schema.bstrVal)) : std::wstring(View(namespaceURI));
        return Fail(E_FAIL, L"The schema '" + name + L"' is not a valid XDR schema: " + FromUtf8(root ? why : std::string("it is not an element of this DOM.")));
    }
    std::wstring uri(View(namespaceURI));
    // A known URI is replaced in place, so its index does not change. The failures above return
    // before this point and leave the earlier entry as it was.
    for (auto& entry : m_entries) {
        if (entry.uri == uri) {
            entry.node = node;
            entry.schema = compiled;
            return S_OK;
        }
    }
    m_entries.push_back({std::move(uri), node, compiled});
    return S_OK;
}

HRESULT SchemaCache::get(BSTR namespaceURI, IXMLDOMNode** schema)
{
    if (!schema)
        return E_POINTER;
    *schema = nullptr;
    std::wstring_view uri = View(namespaceURI);
    for (auto& entry : m_entries) {
        // An entry without a node is treated like a missing one: S_FALSE, with the result null.
        if (entry.uri == uri && entry.node) {
            *schema = entry.node;
            (*schema)->AddRef();
            return S_OK;
        }
    }
    return S_FALSE;
}

HRESULT SchemaCache::remove(BSTR namespaceURI)
{
    if (m_readOnly)
        return Fail(E_FAIL, L"The namespace collection of a document cannot be changed");
    std::wstring_view uri = View(namespaceURI);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->uri == uri) {
            // The erase invalidates the iterator, so the loop must end here. Later entries move
            // down by one index, and a URI that is not in the list is no error.
            m_entries.erase(it);
            break;
        }
    }
    return S_OK;
}

HRESULT SchemaCache::get_length(LONG* length)
{
    if (!length)
        return E_POINTER;
    *length = static_cast<LONG>(m_entries.size());
    return S_OK;
}

HRESULT SchemaCache::get_namespaceURI(LONG index, BSTR* uri)
{
    if (!uri)
        return E_POINTER;
    *uri = nullptr;
    if (index < 0 || static_cast<std::size_t>(index) >= m_entries.size())
        return Fail(E_INVALIDARG, L"The index is outside the collection");
    return ReturnString(m_entries[static_cast<std::size_t>(index)].uri, uri);
}

// The caller shares ownership, so a validation in progress keeps its schema even if the entry is
// replaced or removed meanwhile.
std::shared_ptr<const XdrSchema> SchemaCache::Compiled(std::wstring_view uri) const
{
    for (const auto& entry : m_entries)
        if (entry.uri == uri)
            return entry.schema;
    return nullptr;
}

} // namespace platform::xml
