/*
 * Binds COM node objects to libxml2 nodes and carries out the DOM operations they share.
 * NodeObject forwards its interface methods to the node_ops functions, which choose their
 * behaviour by node type and return strings, nodes or lists. Changes to the tree structure are
 * passed to the owning document, while plain attribute values and character content are written
 * here directly. A namespace declaration has decl set and node null, so code must test for it, or
 * for its attribute type, before touching node. Unbind must run while the object can still reach
 * its document.
 */
#include "platform/msxml/impl/nodebase.h"

#include "platform/msxml/impl/attributemap.h"
#include "platform/msxml/impl/childlist.h"
#include "platform/msxml/impl/document.h"
#include "platform/msxml/impl/nodesnapshot.h"
#include "platform/msxml/impl/serializer.h"
#include "platform/msxml/impl/transform.h"

namespace platform::xml {

// With holdsOwner false no reference is taken, and SwitchOwner and the releasing half of Unbind
// then do nothing. The back pointer in the libxml2 node is not set here.
NodeBase::NodeBase(Document* owner, xmlNodePtr node, bool holdsOwner) : owner(owner), node(node), m_holdsOwner(holdsOwner)
{
    if (m_holdsOwner)
        static_cast<IXMLDOMDocument2*>(owner)->AddRef();
}

void NodeBase::Unbind()
{
    // The back pointer is cleared only if it still names this object, so a link to another object
    // survives. This comes before Collect, so later steps cannot reach the dying object through
    // it.
    if (node && node->_private == this)
        node->_private = nullptr;
    if (decl && decl->_private == this)
        decl->_private = nullptr;
    if (!m_holdsOwner)
        return;
    Document* d = owner;
    // A declaration has no node, so the element declaring it serves as the anchor. If that is null
    // too, there is nothing to hand to Collect.
    if (xmlNodePtr anchor = node ? node : declOwner)
        d->Collect(anchor);
    // Release comes last because it may drop the final reference to the document, which Collect
    // still needs.
    static_cast<IXMLDOMDocument2*>(d)->Release();
}

void NodeBase::SwitchOwner(Document* to)
{
    if (!m_holdsOwner || to == owner)
        return;
    // The new document is referenced before the old one is released, so the object is never
    // without a live owner. Releasing the old one may destroy it.
    static_cast<IXMLDOMDocument2*>(to)->AddRef();
    Document* old = owner;
    owner = to;
    static_cast<IXMLDOMDocument2*>(old)->Release();
}

DOMNodeType NodeBase::Type() const
{
    // Must come before the switch, since node is null for a declaration.
    if (decl)
        return NODE_ATTRIBUTE;
    switch (node->type) {
    case XML_ELEMENT_NODE: return NODE_ELEMENT;
    case XML_ATTRIBUTE_NODE: return NODE_ATTRIBUTE;
    case XML_TEXT_NODE: return NODE_TEXT;
    case XML_CDATA_SECTION_NODE: return NODE_CDATA_SECTION;
    case XML_PI_NODE: return NODE_PROCESSING_INSTRUCTION;
    case XML_COMMENT_NODE: return NODE_COMMENT;
    case XML_DOCUMENT_NODE: return NODE_DOCUMENT;
    // Other libxml2 kinds, such as DTD or entity reference nodes, have no mapping here.
    default: return NODE_INVALID;
    }
}

// The dynamic_cast crosses from the COM interface to NodeBase and gives null for an object not
// built on it. Callers must test the result. No reference is added.
NodeBase* Backing(IUnknown* object)
{
    return object ? dynamic_cast<NodeBase*>(object) : nullptr;
}

namespace node_ops {
namespace {

// The value of an attribute node (declarations: the namespace URI).
std::wstring AttributeValue(NodeBase& n)
{
    if (n.decl)
        return Wide(n.decl->href);
    return FromUtf8(AttrValue(AsAttr(n.node)));
}

// A default declaration gives "xmlns"; one with prefix p gives "xmlns:p".
std::wstring DeclarationName(xmlNsPtr ns)
{
    return Empty(ns->prefix) ? std::wstring(L"xmlns") : L"xmlns:" + Wide(ns->prefix);
}

// Name parts of a detached attribute created as "xmlns:p" (no namespace).
void SplitStoredName(const xmlChar* name, std::wstring& prefix, std::wstring& local)
{
    SplitQualifiedName(Wide(name), prefix, local);
}

// Cuts the four XML whitespace characters from both ends and keeps those inside. For " a b\n" b
// stops at 1 and e at 4, so substr(1, 3) gives "a b". If all is whitespace, b reaches the size and
// the result is empty.
std::wstring TrimWhitespace(std::wstring s)
{
    auto ws = [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; };
    std::size_t b = 0;
    while (b < s.size() && ws(s[b]))
        ++b;
    std::size_t e = s.size();
    while (e > b && ws(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

HRESULT NoNode(IXMLDOMNode** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    return S_FALSE;
}

// Guards access to node->children. libxml2 stores an attribute's value as child nodes, which this
// DOM does not show, and a declaration has no node at all.
bool HasChildren(NodeBase& n)
{
    DOMNodeType t = n.Type();
    return t == NODE_ELEMENT || t == NODE_DOCUMENT;
}

HRESULT SetValueText(NodeBase& n, std::wstring_view text)
{
    switch (n.Type()) {
    case NODE_ELEMENT:
    case NODE_DOCUMENT:
        return Fail(E_FAIL, L"This node type has no value");
    case NODE_ATTRIBUTE:
        // A declaration's value is its namespace URI and there is no attribute node to write to,
        // so the document makes the change.
        if (n.decl)
            return n.owner->SetDeclarationValue(n, text);
        SetAttrValue(AsAttr(n.node), Narrow(text));
        return S_OK;
    default:
        SetContent(n.node, Narrow(text));
        return S_OK;
    }
}

} // namespace

HRESULT NodeName(NodeBase& n, BSTR* out)
{
    if (n.decl)
        return ReturnString(DeclarationName(n.decl), out);
    switch (n.node->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
        return ReturnString(QualifiedName(n.node->name, n.node->ns), out);
    case XML_TEXT_NODE: return ReturnString(L"#text", out);
    case XML_CDATA_SECTION_NODE: return ReturnString(L"#cdata-section", out);
    case XML_COMMENT_NODE: return ReturnString(L"#comment", out);
    case XML_PI_NODE: return ReturnString(Wide(n.node->name), out);
    case XML_DOCUMENT_NODE: return ReturnString(L"#document", out);
    default: return ReturnString(L"", out);
    }
}

HRESULT NodeValue(NodeBase& n, VARIANT* out)
{
    if (!out)
        return E_POINTER;
    VariantInit(out);
    std::wstring text;
    switch (n.Type()) {
    case NODE_ELEMENT:
    case NODE_DOCUMENT:
        out->vt = VT_NULL;
        return S_FALSE;
    case NODE_ATTRIBUTE:
        text = AttributeValue(n);
        break;
    default:
        text = Wide(n.node->content);
        break;
    }
    // The length is passed explicitly, so an empty value still yields an allocated BSTR and null
    // means only that allocation failed. Until then vt stays VT_EMPTY from VariantInit.
    out->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!out->bstrVal)
        return E_OUTOFMEMORY;
    out->vt = VT_BSTR;
    return S_OK;
}

HRESULT PutNodeValue(NodeBase& n, const VARIANT& value)
{
    // Checked before the conversion, so an element or document reports this error whatever value
    // was passed.
    DOMNodeType t = n.Type();
    if (t == NODE_ELEMENT || t == NODE_DOCUMENT)
        return Fail(E_FAIL, L"This node type has no value");
    std::wstring text;
    HRESULT hr = VariantText(value, text);
    if (FAILED(hr))
        return hr;
    return SetValueText(n, text);
}

HRESULT NodeType(NodeBase& n, DOMNodeType* out)
{
    if (!out)
        return E_POINTER;
    *out = n.Type();
    return S_OK;
}

HRESULT ParentNode(NodeBase& n, IXMLDOMNode** out)
{
    // In libxml2 an attribute's parent is its element, but the DOM gives attributes no parent. The
    // type test also catches declarations, whose node is null.
    if (n.Type() == NODE_ATTRIBUTE || n.Type() == NODE_DOCUMENT)
        return NoNode(out);
    return n.owner->Return(n.node->parent, out);
}

HRESULT ChildNodes(NodeBase& n, IXMLDOMNodeList** out)
{
    if (!out)
        return E_POINTER;
    IXMLDOMNodeListPtr list(new ChildList(n));
    *out = list.Detach();
    return S_OK;
}

HRESULT FirstChild(NodeBase& n, IXMLDOMNode** out)
{
    return HasChildren(n) ? n.owner->Return(n.node->children, out) : NoNode(out);
}

HRESULT LastChild(NodeBase& n, IXMLDOMNode** out)
{
    return HasChildren(n) ? n.owner->Return(n.node->last, out) : NoNode(out);
}

HRESULT PreviousSibling(NodeBase& n, IXMLDOMNode** out)
{
    // libxml2 links attributes to one another through prev and next; the DOM does not show them as
    // siblings.
    if (n.Type() == NODE_ATTRIBUTE || n.Type() == NODE_DOCUMENT)
        return NoNode(out);
    return n.owner->Return(n.node->prev, out);
}

HRESULT NextSibling(NodeBase& n, IXMLDOMNode** out)
{
    if (n.Type() == NODE_ATTRIBUTE || n.Type() == NODE_DOCUMENT)
        return NoNode(out);
    return n.owner->Return(n.node->next, out);
}

HRESULT Attributes(NodeBase& n, IXMLDOMNamedNodeMap** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (n.Type() != NODE_ELEMENT)
        return S_FALSE;
    IXMLDOMNamedNodeMapPtr map(new AttributeMap(n));
    *out = map.Detach();
    return S_OK;
}

HRESULT InsertBefore(NodeBase& n, IXMLDOMNode* newChild, const VARIANT& refChild, IXMLDOMNode** out)
{
    if (out)
        *out = nullptr;
    // Stays null for VT_EMPTY, VT_NULL or a null object pointer, which makes the same Insert call
    // as AppendChild.
    xmlNodePtr before = nullptr;
    if (refChild.vt == VT_DISPATCH || refChild.vt == VT_UNKNOWN) {
        IUnknown* ref = refChild.vt == VT_DISPATCH ? static_cast<IUnknown*>(refChild.pdispVal) : refChild.punkVal;
        if (ref) {
            NodeBase* r = Backing(ref);
            // The order matters: IsDeclaration guards r->node, and HasChildren rules out a target
            // without a node, whose null would equal the null parent of a detached reference node.
            if (!r || r->IsDeclaration() || !HasChildren(n) || r->node->parent != n.node)
                return Fail(E_INVALIDARG, L"The reference node is not a child of this node");
            before = r->node;
        }
    } else if (refChild.vt != VT_EMPTY && refChild.vt != VT_NULL) {
        return Fail(E_INVALIDARG, L"The reference node must be a node or null");
    }
    return n.owner->Insert(n, newChild, before, nullptr, out);
}

HRESULT ReplaceChild(NodeBase& n, IXMLDOMNode* newChild, IXMLDOMNode* oldChild, IXMLDOMNode** out)
{
    if (out)
        *out = nullptr;
    NodeBase* old = Backing(oldChild);
    // Same order of tests as in InsertBefore, so no null node is followed.
    if (!old || old->IsDeclaration() || !HasChildren(n) || old->node->parent != n.node)
        return Fail(E_INVALIDARG, L"The node to replace is not a child of this node");
    IXMLDOMNode* inserted = nullptr;
    HRESULT hr = n.owner->Insert(n, newChild, nullptr, old->node, &inserted);
    // Insert hands back a reference to the new child, but replaceChild returns the old one, so
    // this reference is dropped even on failure.
    if (inserted)
        inserted->Release();
    if (FAILED(hr))
        return hr;
    // The old child's object is alive through the caller's oldChild pointer. It gets one more
    // reference for the out parameter.
    if (out) {
        *out = old->Interface();
        (*out)->AddRef();
    }
    return S_OK;
}

HRESULT RemoveChild(NodeBase& n, IXMLDOMNode* child, IXMLDOMNode** out)
{
    return n.owner->Remove(n, child, out);
}

HRESULT AppendChild(NodeBase& n, IXMLDOMNode* newChild, IXMLDOMNode** out)
{
    return n.owner->Insert(n, newChild, nullptr, nullptr, out);
}

HRESULT HasChildNodes(NodeBase& n, VARIANT_BOOL* out)
{
    // The test short-circuits, so a declaration answers false without its null node being read.
    return ReturnBool(HasChildren(n) && n.node->children != nullptr, out);
}

HRESULT OwnerDocument(NodeBase& n, IXMLDOMDocument** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (n.Type() == NODE_DOCUMENT)
        return S_FALSE;
    return n.owner->QueryInterface(uuidof<IXMLDOMDocument>(), reinterpret_cast<void**>(out));
}

HRESULT CloneNode(NodeBase& n, VARIANT_BOOL deep, IXMLDOMNode** out)
{
    // Any value other than VARIANT_FALSE counts as deep, so a caller passing 1 instead of
    // VARIANT_TRUE (-1) also gets a deep copy.
    return n.owner->Clone(n, deep != VARIANT_FALSE, out);
}

HRESULT NodeTypeString(NodeBase& n, BSTR* out)
{
    switch (n.Type()) {
    case NODE_ELEMENT: return ReturnString(L"element", out);
    case NODE_ATTRIBUTE: return ReturnString(L"attribute", out);
    case NODE_TEXT: return ReturnString(L"text", out);
    case NODE_CDATA_SECTION: return ReturnString(L"cdatasection", out);
    case NODE_PROCESSING_INSTRUCTION: return ReturnString(L"processinginstruction", out);
    case NODE_COMMENT: return ReturnString(L"comment", out);
    case NODE_DOCUMENT: return ReturnString(L"document", out);
    default: return ReturnString(L"", out);
    }
}

HRESULT Text(NodeBase& n, BSTR* out)
{
    switch (n.Type()) {
    case NODE_ELEMENT:
    case NODE_DOCUMENT: {
        std::wstring text = FromUtf8(DescendantText(n.node));
        // Without preserveWhiteSpace the text of an element is trimmed.
        return ReturnString(n.owner->PreserveWhiteSpace() ? text : TrimWhitespace(std::move(text)), out);
    }
    case NODE_ATTRIBUTE:
        return ReturnString(AttributeValue(n), out);
    default:
        return ReturnString(Wide(n.node->content), out);
    }
}

HRESULT PutText(NodeBase& n, BSTR text)
{
    switch (n.Type()) {
    case NODE_DOCUMENT:
        return Fail(E_FAIL, L"The text of a document cannot be set");
    case NODE_ELEMENT:
        // Setting an element's text replaces content in the tree, so it goes through the document;
        // the default branch only changes a value.
        return n.owner->ReplaceText(n.node, Narrow(View(text)));
    default:
        return SetValueText(n, View(text));
    }
}

HRESULT Xml(NodeBase& n, BSTR* out)
{
    if (n.decl)
        return ReturnString(SerializeAttribute(DeclarationName(n.decl), Wide(n.decl->href)), out);
    return ReturnString(SerializeNode(n.node), out);
}

namespace {

// Shared by both select methods. For a declaration it succeeds with nodes empty, so SelectNodes
// returns an empty list and SelectSingleNode returns S_FALSE.
HRESULT Selection(NodeBase& n, BSTR query, std::vector<xmlNodePtr>& nodes)
{
    if (n.decl)
        return S_OK; // a declaration has nothing below it to select
    Document& doc = *n.owner;
    return Select(doc.Doc(), n.node, View(query), doc.SelectionNamespaces(), doc.XPathLanguage(), nodes);
}

} // namespace

HRESULT SelectNodes(NodeBase& n, BSTR query, IXMLDOMNodeList** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    std::vector<xmlNodePtr> nodes;
    HRESULT hr = Selection(n, query, nodes);
    if (FAILED(hr))
        return hr;
    std::vector<IXMLDOMNodePtr> objects;
    objects.reserve(nodes.size());
    for (xmlNodePtr x : nodes) {
        IXMLDOMNode* p = nullptr;
        // Return hands over a reference, and false makes the smart pointer adopt it without adding
        // another, which would leak. Nodes for which Return does not give S_OK are left out of the
        // list.
        if (n.owner->Return(x, &p) == S_OK)
            objects.emplace_back(p, false);
    }
    IXMLDOMNodeListPtr list(new NodeSnapshot(std::move(objects)));
    *out = list.Detach();
    return S_OK;
}

HRESULT SelectSingleNode(NodeBase& n, BSTR query, IXMLDOMNode** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    std::vector<xmlNodePtr> nodes;
    HRESULT hr = Selection(n, query, nodes);
    if (FAILED(hr))
        return hr;
    if (nodes.empty())
        return S_FALSE;
    // The whole query is evaluated, but an object is requested only for the first match.
    return n.owner->Return(nodes.front(), out);
}

HRESULT NamespaceUri(NodeBase& n, BSTR* out)
{
    DOMNodeType t = n.Type();
    // The tests run left to right: decl and the type are ruled out before node->ns is read. No
    // namespace gives an empty string, not an error.
    if (n.decl || (t != NODE_ELEMENT && t != NODE_ATTRIBUTE) || !n.node->ns)
        return ReturnString(L"", out);
    return ReturnString(Wide(n.node->ns->href), out);
}

HRESULT Prefix(NodeBase& n, BSTR* out)
{
    // For "xmlns:p" the prefix is "xmlns" and BaseName gives "p"; for plain "xmlns" the prefix is
    // empty and BaseName gives "xmlns".
    if (n.decl)
        return ReturnString(Empty(n.decl->prefix) ? L"" : L"xmlns", out);
    DOMNodeType t = n.Type();
    if (t != NODE_ELEMENT && t != NODE_ATTRIBUTE)
        return ReturnString(L"", out);
    if (n.node->ns)
        return ReturnString(Wide(n.node->ns->prefix), out);
    // Without a namespace the stored name may itself hold a colon, so it is split: "xmlns:p" gives
    // "xmlns" here and "p" in BaseName.
    std::wstring prefix, local;
    SplitStoredName(n.node->name, prefix, local);
    return ReturnString(prefix, out);
}

HRESULT BaseName(NodeBase& n, BSTR* out)
{
    if (n.decl)
        return ReturnString(Empty(n.decl->prefix) ? std::wstring(L"xmlns") : Wide(n.decl->prefix), out);
    switch (n.Type()) {
    case NODE_ELEMENT:
    case NODE_ATTRIBUTE: {
        // With a namespace, libxml2 keeps the prefix in ns and only the local part in name.
        if (n.node->ns)
            return ReturnString(Wide(n.node->name), out);
        std::wstring prefix, local;
        SplitStoredName(n.node->name, prefix, local);
        return ReturnString(local, out);
    }
    case NODE_PROCESSING_INSTRUCTION:
        return ReturnString(Wide(n.node->name), out);
    default:
        return ReturnString(L"", out);
    }
}

HRESULT TransformNodeToObject(NodeBase& n, IXMLDOMNode* stylesheet, const VARIANT& output)
{
    return IdentityTransform(n, stylesheet, output);
}

// Collects matching descendants in document order, without the starting node. For
// <a><b><c/></b><c/></a>, "*" called on a gives b, the inner c, then the outer c. The list is
// fixed at the call and does not follow later changes to the tree.
HRESULT ElementsByTagName(NodeBase& n, BSTR name, IXMLDOMNodeList** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    std::wstring wanted(View(name));
    std::vector<IXMLDOMNodePtr> objects;
    auto visit = [&](auto&& self, xmlNodePtr parent) -> void {
        for (xmlNodePtr c = parent->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE)
                continue;
            // Names are compared as written, prefix included: "p:item" does not match "q:item"
            // even if both prefixes mean the same URI.
            if (wanted == L"*" || QualifiedName(c->name, c->ns) == wanted) {
                IXMLDOMNode* p = nullptr;
                if (n.owner->Return(c, &p) == S_OK)
                    objects.emplace_back(p, false);
            }
            // Runs for elements that did not match too, so deeper matches are found. The recursion
            // is as deep as the element nesting.
            self(self, c);
        }
    };
    if (HasChildren(n))
        visit(visit, n.node);
    IXMLDOMNodeListPtr list(new NodeSnapshot(std::move(objects)));
    *out = list.Detach();
    return S_OK;
}

} // namespace node_ops
} // namespace platform::xml
