// Internal: the document object (class DOMDocument30).
//
// It owns one libxml2 document for its whole life (loads move the parsed
// nodes into it), the nodes that were created or removed and are still
// referenced (orphans), and the pool of namespaces that no element of a
// tree declares. Node objects keep the document alive; detached nodes are
// freed as soon as no object refers into them.
#pragma once

#include "platform/msxml/impl/nodebase.h"
#include "platform/msxml/impl/parseerrorinfo.h"
#include "platform/msxml/impl/selection.h"
#include "platform/msxml/impl/treeops.h"

#include <set>
#include <vector>

namespace platform::xml {

class Document final : public NodeObject<IXMLDOMDocument2>, public NamespacePool {
public:
    // The factory that CoCreateInstance calls.
    static HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out);
    // A new empty document (no reference held yet).
    static Document* New();
    ~Document() override;

    xmlDocPtr Doc() const { return m_doc; }
    bool PreserveWhiteSpace() const { return m_preserveWhiteSpace; }
    const SelectionNamespaceSet& SelectionNamespaces() const { return *m_namespaces; }
    bool XPathLanguage() const { return m_xpathLanguage; }

    // Node objects ----------------------------------------------------------
    NodeBase* ObjectFor(xmlNodePtr node);
    NodeBase* ObjectForDeclaration(xmlNodePtr element, xmlNsPtr ns);
    // The node's object as I; S_FALSE and null for no node.
    template <class I>
    HRESULT Return(xmlNodePtr node, I** out)
    {
        return Hand(ObjectFor(node), out);
    }
    template <class I>
    HRESULT Hand(NodeBase* object, I** out)
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!object)
            return S_FALSE;
        return object->Interface()->QueryInterface(uuidof<I>(), reinterpret_cast<void**>(out));
    }

    // Detached nodes and namespaces ----------------------------------------
    void KeepOrphan(xmlNodePtr root);
    void DropOrphan(xmlNodePtr root);
    void Collect(xmlNodePtr node);
    xmlNsPtr PoolNs(const xmlChar* prefix, const xmlChar* href) override;
    // Takes a declaration off its element (nodes that use it keep it).
    void PoolDeclaration(xmlNodePtr element, xmlNsPtr ns);

    // Tree edits ------------------------------------------------------------
    HRESULT Insert(NodeBase& parent, IXMLDOMNode* newChild, xmlNodePtr before, xmlNodePtr replacing, IXMLDOMNode** out);
    HRESULT Remove(NodeBase& parent, IXMLDOMNode* child, IXMLDOMNode** out);
    void DetachChild(xmlNodePtr child);
    HRESULT Clone(NodeBase& source, bool deep, IXMLDOMNode** out);
    HRESULT ReplaceText(xmlNodePtr element, std::string_view text);

    // Attributes (names as written; "xmlns" / "xmlns:p" are declarations) --
    xmlAttrPtr FindAttribute(xmlNodePtr element, std::wstring_view name) const;
    static xmlNsPtr FindDeclarationAttribute(xmlNodePtr element, std::wstring_view name);
    HRESULT SetAttribute(xmlNodePtr element, std::wstring_view name, std::wstring_view value);
    HRESULT RemoveAttribute(xmlNodePtr element, std::wstring_view name, IXMLDOMNode** removed);
    HRESULT SetAttributeNode(xmlNodePtr element, IXMLDOMNode* attribute, IXMLDOMNode** replaced);
    HRESULT SetDeclarationValue(NodeBase& declaration, std::wstring_view value);

    // Content of another document: used by transformations.
    void ClearContent();
    void AppendTopLevel(xmlNodePtr node);

    // IXMLDOMDocument
    HRESULT STDMETHODCALLTYPE get_documentElement(IXMLDOMElement** element) override;
    HRESULT STDMETHODCALLTYPE putref_documentElement(IXMLDOMElement* element) override;
    HRESULT STDMETHODCALLTYPE createElement(BSTR tagName, IXMLDOMElement** element) override;
    HRESULT STDMETHODCALLTYPE createTextNode(BSTR data, IXMLDOMText** text) override;
    HRESULT STDMETHODCALLTYPE createComment(BSTR data, IXMLDOMComment** comment) override;
    HRESULT STDMETHODCALLTYPE createCDATASection(BSTR data, IXMLDOMCDATASection** cdata) override;
    HRESULT STDMETHODCALLTYPE createProcessingInstruction(BSTR target, BSTR data, IXMLDOMProcessingInstruction** pi) override;
    HRESULT STDMETHODCALLTYPE createAttribute(BSTR name, IXMLDOMAttribute** attribute) override;
    HRESULT STDMETHODCALLTYPE getElementsByTagName(BSTR tagName, IXMLDOMNodeList** result) override;
    HRESULT STDMETHODCALLTYPE createNode(VARIANT type, BSTR name, BSTR namespaceURI, IXMLDOMNode** node) override;
    HRESULT STDMETHODCALLTYPE load(VARIANT source, VARIANT_BOOL* success) override;
    HRESULT STDMETHODCALLTYPE get_parseError(IXMLDOMParseError** error) override;
    HRESULT STDMETHODCALLTYPE get_url(BSTR* url) override;
    HRESULT STDMETHODCALLTYPE get_async(VARIANT_BOOL* async) override;
    HRESULT STDMETHODCALLTYPE put_async(VARIANT_BOOL async) override;
    HRESULT STDMETHODCALLTYPE loadXML(BSTR xml, VARIANT_BOOL* success) override;
    HRESULT STDMETHODCALLTYPE get_validateOnParse(VARIANT_BOOL* validate) override;
    HRESULT STDMETHODCALLTYPE put_validateOnParse(VARIANT_BOOL validate) override;
    HRESULT STDMETHODCALLTYPE get_resolveExternals(VARIANT_BOOL* resolve) override;
    HRESULT STDMETHODCALLTYPE put_resolveExternals(VARIANT_BOOL resolve) override;
    HRESULT STDMETHODCALLTYPE get_preserveWhiteSpace(VARIANT_BOOL* preserve) override;
    HRESULT STDMETHODCALLTYPE put_preserveWhiteSpace(VARIANT_BOOL preserve) override;

    // IXMLDOMDocument2
    HRESULT STDMETHODCALLTYPE get_namespaces(IXMLDOMSchemaCollection** namespaces) override;
    HRESULT STDMETHODCALLTYPE get_schemas(VARIANT* schemas) override;
    HRESULT STDMETHODCALLTYPE putref_schemas(VARIANT schemas) override;
    HRESULT STDMETHODCALLTYPE validate(IXMLDOMParseError** error) override;
    HRESULT STDMETHODCALLTYPE setProperty(BSTR name, VARIANT value) override;
    HRESULT STDMETHODCALLTYPE getProperty(BSTR name, VARIANT* value) override;

protected:
    void* Find(REFIID iid) override;

private:
    Document();
    HRESULT CreateOfType(DOMNodeType type, std::wstring_view name, std::wstring_view namespaceUri, IXMLDOMNode** out);
    // A new node of `type` handed out as I; `data`, when given, becomes its text.
    template <class I>
    HRESULT CreateAs(DOMNodeType type, std::wstring_view name, const BSTR* data, I** out);
    xmlAttrPtr NewDetachedAttribute(std::wstring_view name, std::wstring_view namespaceUri);
    HRESULT LoadUtf8(const std::string& utf8, const std::wstring& url, VARIANT_BOOL* success);
    HRESULT FailLoad(ParseErrorInfo error, VARIANT_BOOL* success);
    void MoveContentFrom(xmlDocPtr parsed);
    bool RunValidation(ParseErrorInfo& error);
    xmlNsPtr ResolvePrefix(xmlNodePtr element, const xmlChar* prefix);

    xmlDocPtr m_doc = nullptr;
    std::set<xmlNodePtr> m_orphans;
    std::vector<xmlNsPtr> m_pool;
    bool m_destroying = false;

    bool m_async = true;
    bool m_validateOnParse = true;
    bool m_resolveExternals = true;
    bool m_preserveWhiteSpace = false;
    std::wstring m_url;
    ParseErrorInfo m_parseError;
    std::wstring m_selectionNamespaces;
    std::shared_ptr<const SelectionNamespaceSet> m_namespaces = NoSelectionNamespaces();
    bool m_xpathLanguage = false;
    IXMLDOMSchemaCollectionPtr m_schemas;
};

} // namespace platform::xml
