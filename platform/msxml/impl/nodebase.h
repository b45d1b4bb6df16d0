// Internal: what every node object of the DOM stands for, and the
// IXMLDOMNode behaviour they share.
//
// A node object belongs to one document object and keeps it alive. The
// libxml2 node points back at its object (_private), so one node has one
// object while the object lives. Namespace declarations are shown as
// attributes ("xmlns", "xmlns:p"); their objects point at the xmlNs.
#pragma once

#include "platform/msxml/impl/dispatchobject.h"
#include "platform/msxml/impl/xmltext.h"

namespace platform::xml {

class Document;

class NodeBase {
public:
    NodeBase(Document* owner, xmlNodePtr node, bool holdsOwner);
    virtual ~NodeBase() = default;
    NodeBase(const NodeBase&) = delete;
    NodeBase& operator=(const NodeBase&) = delete;

    // The object's IXMLDOMNode (no reference added).
    virtual IXMLDOMNode* Interface() = 0;

    DOMNodeType Type() const;
    bool IsDeclaration() const { return decl != nullptr; }
    // Moves the object (and its reference) to another document.
    void SwitchOwner(Document* to);

    Document* owner;
    xmlNodePtr node;              // element, text, ..., attribute (as node), document; null for a declaration
    xmlNsPtr decl = nullptr;      // a namespace declaration shown as an attribute
    xmlNodePtr declOwner = nullptr; // the element declaring it; null once removed from it

protected:
    // Called by the destructor of the concrete object.
    void Unbind();

private:
    bool m_holdsOwner;
};

// The node object behind an interface pointer of this DOM, or null.
NodeBase* Backing(IUnknown* object);

// The IXMLDOMNode behaviour, shared by all node objects.
namespace node_ops {
HRESULT NodeName(NodeBase& n, BSTR* out);
HRESULT NodeValue(NodeBase& n, VARIANT* out);
HRESULT PutNodeValue(NodeBase& n, const VARIANT& value);
HRESULT NodeType(NodeBase& n, DOMNodeType* out);
HRESULT ParentNode(NodeBase& n, IXMLDOMNode** out);
HRESULT ChildNodes(NodeBase& n, IXMLDOMNodeList** out);
HRESULT FirstChild(NodeBase& n, IXMLDOMNode** out);
HRESULT LastChild(NodeBase& n, IXMLDOMNode** out);
HRESULT PreviousSibling(NodeBase& n, IXMLDOMNode** out);
HRESULT NextSibling(NodeBase& n, IXMLDOMNode** out);
HRESULT Attributes(NodeBase& n, IXMLDOMNamedNodeMap** out);
HRESULT InsertBefore(NodeBase& n, IXMLDOMNode* newChild, const VARIANT& refChild, IXMLDOMNode** out);
HRESULT ReplaceChild(NodeBase& n, IXMLDOMNode* newChild, IXMLDOMNode* oldChild, IXMLDOMNode** out);
HRESULT RemoveChild(NodeBase& n, IXMLDOMNode* child, IXMLDOMNode** out);
HRESULT AppendChild(NodeBase& n, IXMLDOMNode* newChild, IXMLDOMNode** out);
HRESULT HasChildNodes(NodeBase& n, VARIANT_BOOL* out);
HRESULT OwnerDocument(NodeBase& n, IXMLDOMDocument** out);
HRESULT CloneNode(NodeBase& n, VARIANT_BOOL deep, IXMLDOMNode** out);
HRESULT NodeTypeString(NodeBase& n, BSTR* out);
HRESULT Text(NodeBase& n, BSTR* out);
HRESULT PutText(NodeBase& n, BSTR text);
HRESULT Xml(NodeBase& n, BSTR* out);
HRESULT SelectNodes(NodeBase& n, BSTR query, IXMLDOMNodeList** out);
HRESULT SelectSingleNode(NodeBase& n, BSTR query, IXMLDOMNode** out);
HRESULT NamespaceUri(NodeBase& n, BSTR* out);
HRESULT Prefix(NodeBase& n, BSTR* out);
HRESULT BaseName(NodeBase& n, BSTR* out);
HRESULT TransformNodeToObject(NodeBase& n, IXMLDOMNode* stylesheet, const VARIANT& output);
HRESULT ElementsByTagName(NodeBase& n, BSTR name, IXMLDOMNodeList** out);
} // namespace node_ops

// A node object implementing Itf (an interface derived from IXMLDOMNode).
template <class Itf>
class NodeObject : public DispatchObject<Itf>, public NodeBase {
public:
    NodeObject(Document* owner, xmlNodePtr node, bool holdsOwner = true) : NodeBase(owner, node, holdsOwner) {}
    ~NodeObject() override { Unbind(); }

    IXMLDOMNode* Interface() override { return this->Self(); }

    HRESULT STDMETHODCALLTYPE get_nodeName(BSTR* out) override { return node_ops::NodeName(*this, out); }
    HRESULT STDMETHODCALLTYPE get_nodeValue(VARIANT* out) override { return node_ops::NodeValue(*this, out); }
    HRESULT STDMETHODCALLTYPE put_nodeValue(VARIANT value) override { return node_ops::PutNodeValue(*this, value); }
    HRESULT STDMETHODCALLTYPE get_nodeType(DOMNodeType* out) override { return node_ops::NodeType(*this, out); }
    HRESULT STDMETHODCALLTYPE get_parentNode(IXMLDOMNode** out) override { return node_ops::ParentNode(*this, out); }
    HRESULT STDMETHODCALLTYPE get_childNodes(IXMLDOMNodeList** out) override { return node_ops::ChildNodes(*this, out); }
    HRESULT STDMETHODCALLTYPE get_firstChild(IXMLDOMNode** out) override { return node_ops::FirstChild(*this, out); }
    HRESULT STDMETHODCALLTYPE get_lastChild(IXMLDOMNode** out) override { return node_ops::LastChild(*this, out); }
    HRESULT STDMETHODCALLTYPE get_previousSibling(IXMLDOMNode** out) override { return node_ops::PreviousSibling(*this, out); }
    HRESULT STDMETHODCALLTYPE get_nextSibling(IXMLDOMNode** out) override { return node_ops::NextSibling(*this, out); }
    HRESULT STDMETHODCALLTYPE get_attributes(IXMLDOMNamedNodeMap** out) override { return node_ops::Attributes(*this, out); }
    HRESULT STDMETHODCALLTYPE insertBefore(IXMLDOMNode* newChild, VARIANT refChild, IXMLDOMNode** out) override
    {
        return node_ops::InsertBefore(*this, newChild, refChild, out);
    }
    HRESULT STDMETHODCALLTYPE replaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild, IXMLDOMNode** out) override
    {
        return node_ops::ReplaceChild(*this, newChild, oldChild, out);
    }
    HRESULT STDMETHODCALLTYPE removeChild(IXMLDOMNode* child, IXMLDOMNode** out) override { return node_ops::RemoveChild(*this, child, out); }
    HRESULT STDMETHODCALLTYPE appendChild(IXMLDOMNode* newChild, IXMLDOMNode** out) override
    {
        return node_ops::AppendChild(*this, newChild, out);
    }
    HRESULT STDMETHODCALLTYPE hasChildNodes(VARIANT_BOOL* out) override { return node_ops::HasChildNodes(*this, out); }
    HRESULT STDMETHODCALLTYPE get_ownerDocument(IXMLDOMDocument** out) override { return node_ops::OwnerDocument(*this, out); }
    HRESULT STDMETHODCALLTYPE cloneNode(VARIANT_BOOL deep, IXMLDOMNode** out) override { return node_ops::CloneNode(*this, deep, out); }
    HRESULT STDMETHODCALLTYPE get_nodeTypeString(BSTR* out) override { return node_ops::NodeTypeString(*this, out); }
    HRESULT STDMETHODCALLTYPE get_text(BSTR* out) override { return node_ops::Text(*this, out); }
    HRESULT STDMETHODCALLTYPE put_text(BSTR text) override { return node_ops::PutText(*this, text); }
    HRESULT STDMETHODCALLTYPE get_xml(BSTR* out) override { return node_ops::Xml(*this, out); }
    HRESULT STDMETHODCALLTYPE selectNodes(BSTR query, IXMLDOMNodeList** out) override { return node_ops::SelectNodes(*this, query, out); }
    HRESULT STDMETHODCALLTYPE selectSingleNode(BSTR query, IXMLDOMNode** out) override
    {
        return node_ops::SelectSingleNode(*this, query, out);
    }
    HRESULT STDMETHODCALLTYPE get_namespaceURI(BSTR* out) override { return node_ops::NamespaceUri(*this, out); }
    HRESULT STDMETHODCALLTYPE get_prefix(BSTR* out) override { return node_ops::Prefix(*this, out); }
    HRESULT STDMETHODCALLTYPE get_baseName(BSTR* out) override { return node_ops::BaseName(*this, out); }
    HRESULT STDMETHODCALLTYPE transformNodeToObject(IXMLDOMNode* stylesheet, VARIANT output) override
    {
        return node_ops::TransformNodeToObject(*this, stylesheet, output);
    }

protected:
    void* Find(REFIID iid) override
    {
        if (iid == uuidof<IXMLDOMNode>())
            return static_cast<IXMLDOMNode*>(this->Self());
        if (iid == uuidof<Itf>())
            return this->Self();
        return nullptr;
    }
};

} // namespace platform::xml
