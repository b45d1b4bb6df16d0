/*
 * Implements the XML document object on top of a libxml2 tree and carries out the tree edits for
 * its nodes. Node objects are made on demand and recorded in the _private field of the libxml2
 * structure, so a later request finds the same object. Nodes outside the tree are owned through
 * m_orphans, and namespaces without a declaring element through m_pool; the destructor frees both.
 * Loading turns file bytes or text into UTF-8, parses it into a temporary document and moves the
 * result into m_doc.
 */
#include "platform/msxml/impl/document.h"

#include "platform/msxml/impl/attribute.h"
#include "platform/msxml/impl/characterdata.h"
#include "platform/msxml/impl/element.h"
#include "platform/msxml/impl/nodesnapshot.h"
#include "platform/msxml/impl/parseerror.h"
#include "platform/msxml/impl/parser.h"
#include "platform/msxml/impl/processinginstruction.h"
#include "platform/msxml/impl/schemacache.h"
#include "platform/msxml/impl/serializer.h"
#include "platform/msxml/impl/validator.h"

#include "platform/base/errors.h"
#include "platform/base/regularfile.h"

#include <cwctype>

namespace platform::xml {

namespace {
// Registers the class during static initialisation, so creation by CLSID reaches
// Document::CreateInstance without an explicit setup call.
struct RegisterDocument {
    RegisterDocument() { platform::RegisterBuiltinClass(CLSID_DOMDocument30, L"Msxml2.DOMDocument.3.0", Document::CreateInstance); }
} g_registerDocument;

// Matches "xmlns" and "xmlns:p" but not "xmlnsp", since the sixth character must be the colon.
// substr stops at the end of shorter names, so they need no length check.
bool IsDeclarationName(std::wstring_view name)
{
    return name == L"xmlns" || name.substr(0, 6) == L"xmlns:";
}

// The prefix of "xmlns" / "xmlns:p" (null for the default declaration).
std::string DeclaredPrefix(std::wstring_view name)
{
    // "xmlns:p" has size 7 and its prefix starts at index 6, giving "p"; "xmlns" has size 5 and
    // gives the empty string.
    return name.size() > 6 ? Narrow(name.substr(6)) : std::string();
}
} // namespace

// Construction ----------------------------------------------------------------

Document::Document() : NodeObject(this, nullptr, false)
{
    InitLibxml();
    m_doc = xmlNewDoc(XChars("1.0"));
    if (!m_doc)
        throw std::bad_alloc();
    // Stored as NodeBase* because ObjectFor casts the void* back to that type; with several base
    // classes, another pointer type could hold a different address.
    m_doc->_private = static_cast<NodeBase*>(this);
    node = AsNode(m_doc);
}

Document* Document::New()
{
    return new Document;
}

HRESULT Document::CreateInstance(IUnknown* outer, REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    // The smart pointer holds a reference across QueryInterface, so a document whose interface
    // request fails is destroyed when keep goes out of scope.
    IXMLDOMDocument2Ptr keep(New());
    return keep->QueryInterface(iid, out);
}

// Frees the orphans and the tree before the pool, because nodes in both may still point at pooled
// namespaces. The flag set first makes Collect return at once, so it cannot change m_orphans while
// that set is being walked.
Document::~Document()
{
    m_destroying = true;
    m_schemas = nullptr;
    for (xmlNodePtr orphan : m_orphans)
        FreeSubtree(orphan);
    m_orphans.clear();
    m_doc->_private = nullptr;
    xmlFreeDoc(m_doc);
    for (xmlNsPtr ns : m_pool)
        xmlFreeNs(ns);
    node = nullptr;
}

void* Document::Find(REFIID iid)
{
    if (iid == uuidof<IXMLDOMDocument>())
        return static_cast<IXMLDOMDocument*>(this);
    return NodeObject::Find(iid);
}

// Node objects ------------------------------------------------------------------

NodeBase* Document::ObjectFor(xmlNodePtr n)
{
    if (!n)
        return nullptr;
    // The document node is this object itself, so it is answered before the switch, which has no
    // case for it.
    if (n == AsNode(m_doc))
        return this;
    if (n->_private)
        return static_cast<NodeBase*>(n->_private);
    NodeBase* object = nullptr;
    switch (n->type) {
    case XML_ELEMENT_NODE: object = new Element(this, n); break;
    case XML_ATTRIBUTE_NODE: object = new Attribute(this, AsAttr(n)); break;
    case XML_TEXT_NODE: object = new Text(this, n); break;
    case XML_CDATA_SECTION_NODE: object = new CDATASection(this, n); break;
    case XML_COMMENT_NODE: object = new Comment(this, n); break;
    case XML_PI_NODE: object = new ProcessingInstruction(this, n); break;
    // DTDs, entity references and other node kinds have no object, so callers must expect null
    // even for an existing node.
    default: return nullptr;
    }
    n->_private = object;
    return object;
}

// libxml2 keeps declarations as xmlNs records and not as nodes, so they get an Attribute built
// from the element and the record. The object is remembered in ns->_private, where PoolDeclaration
// later finds it to clear its owner.
NodeBase* Document::ObjectForDeclaration(xmlNodePtr element, xmlNsPtr ns)
{
    if (!ns)
        return nullptr;
    if (ns->_private)
        return static_cast<NodeBase*>(ns->_private);
    auto* object = new Attribute(this, element, ns);
    ns->_private = static_cast<NodeBase*>(object);
    return object;
}

// Detached nodes -------------------------------------------------------------------

void Document::KeepOrphan(xmlNodePtr root)
{
    m_orphans.insert(root);
}

// Decides what becomes of an unlinked subtree. If a node object still refers into it, the root
// goes into m_orphans and stays until Collect or the destructor frees it; otherwise it is freed at
// once. The root must already be unlinked, or its parent would be left pointing at freed memory.
void Document::DropOrphan(xmlNodePtr root)
{
    if (HasObjects(root)) {
        m_orphans.insert(root);
        return;
    }
    m_orphans.erase(root);
    FreeSubtree(root);
}

// Frees the detached tree around n once no node object is left in it. It climbs to the topmost
// node first, since m_orphans holds roots and n may sit deep below one. Trees under m_doc are left
// alone, and so is a root that is not in m_orphans.
void Document::Collect(xmlNodePtr n)
{
    if (m_destroying)
        return;
    xmlNodePtr top = n;
    while (top->parent)
        top = top->parent;
    if (top == AsNode(m_doc))
        return;
    auto it = m_orphans.find(top);
    if (it == m_orphans.end() || HasObjects(top))
        return;
    m_orphans.erase(it);
    FreeSubtree(top);
}

// Gives a namespace record that belongs to the document and not to an element, reusing an equal
// one. Null and empty prefixes count as the same key. Records stay in the pool until the
// destructor runs, so nodes can point at them without being counted. Retired declarations are in
// the pool too and can be returned here.
xmlNsPtr Document::PoolNs(const xmlChar* prefix, const xmlChar* href)
{
    if (Empty(prefix))
        prefix = nullptr;
    for (xmlNsPtr ns : m_pool)
        if ((ns->prefix == nullptr) == (prefix == nullptr) && Same(ns->prefix, prefix) && Same(ns->href, href))
            return ns;
    xmlNsPtr ns = NewNs(prefix, href);
    m_pool.push_back(ns);
    return ns;
}

// Retires a declaration without freeing it, because elements and attributes may still use the
// record as their namespace. An Attribute object for it stays usable but loses its owner, so a
// caller that needs the owner afterwards must save it first.
void Document::PoolDeclaration(xmlNodePtr element, xmlNsPtr ns)
{
    UnlinkDeclaration(element, ns);
    m_pool.push_back(ns);
    if (ns->_private)
        static_cast<NodeBase*>(ns->_private)->declOwner = nullptr;
}

// Tree edits ----------------------------------------------------------------------

HRESULT Document::Insert(NodeBase& parent, IXMLDOMNode* newChild, xmlNodePtr before, xmlNodePtr replacing, IXMLDOMNode** out)
{
    if (out)
        *out = nullptr;
    NodeBase* child = Backing(newChild);
    if (!child)
        return Fail(E_INVALIDARG, newChild ? L"The node does not belong to this DOM" : L"No node to insert");
    DOMNodeType parentType = parent.Type();
    if (parentType != NODE_ELEMENT && parentType != NODE_DOCUMENT)
        return Fail(E_FAIL, L"This node cannot have children");
    DOMNodeType childType = child->Type();
    if (childType != NODE_ELEMENT && childType != NODE_TEXT && childType != NODE_CDATA_SECTION && childType != NODE_COMMENT &&
        childType != NODE_PROCESSING_INSTRUCTION)
        return Fail(E_FAIL, L"A node of this type cannot be inserted as a child");
    xmlNodePtr c = child->node;
    xmlNodePtr p = parent.node;
    // Putting a node before itself or in place of itself changes nothing, yet still hands out a
    // reference.
    if (c == before || c == replacing) {
        if (out) {
            *out = newChild;
            newChild->AddRef();
        }
        return S_OK;
    }
    // Starts at the parent itself, so a node put into itself and one put into its own descendant
    // are both refused; either would make a cycle.
    for (xmlNodePtr a = p; a; a = a->parent)
        if (a == c)
            return Fail(E_FAIL, L"A node cannot be inserted below itself");
    if (parentType == NODE_DOCUMENT) {
        if (childType == NODE_TEXT || childType == NODE_CDATA_SECTION)
            return Fail(E_FAIL, L"Text is not allowed at the top level of a document");
        // Skipping c lets the present root be moved among the top level nodes, and skipping
        // replacing lets a new root take its place.
        if (childType == NODE_ELEMENT)
            for (xmlNodePtr k = p->children; k; k = k->next)
                if (k->type == XML_ELEMENT_NODE && k != c && k != replacing)
                    return Fail(E_FAIL, L"Only one top level element is allowed in an XML document");
    }

    IXMLDOMNodePtr keep(newChild); // the node object stays while its owner may change
    Document* from = child->owner;
    // The checks above return before anything changes, so a refused insert leaves both trees as
    // they were. A detached child must leave the orphan set of its old document, whose destructor
    // would otherwise free a node that is now linked here.
    if (c->parent)
        UnlinkNode(c);
    else
        from->m_orphans.erase(c);
    // Pooled namespaces of the old document are freed with it, so the moved nodes must be settled
    // on this document and not keep pointing there.
    RemapNamespaces(c, *this);
    if (from != this) {
        SetTreeDoc(c, m_doc);
        // Existing node objects in the subtree must follow their nodes, since the owner field
        // selects the document that handles later calls.
        ForEachObject(c, [this](void* object) { static_cast<NodeBase*>(object)->SwitchOwner(this); });
    }
    // When before is null, replacing marks the position, so it is detached after the new child has
    // been linked.
    LinkChild(p, c, before ? before : replacing);
    if (replacing)
        DetachChild(replacing);
    if (out)
        *out = keep.Detach();
    return S_OK;
}

HRESULT Document::Remove(NodeBase& parent, IXMLDOMNode* child, IXMLDOMNode** out)
{
    if (out)
        *out = nullptr;
    NodeBase* c = Backing(child);
    // IsDeclaration is tested before node is read, because a declaration object has a null node.
    // An attribute does have its element as parent in libxml2, so its type is refused separately.
    if (!c || c->IsDeclaration() || !c->node->parent || c->node->parent != parent.node || c->Type() == NODE_ATTRIBUTE)
        return Fail(E_INVALIDARG, L"The node is not a child of this node");
    // This reference keeps the node object in existence while DetachChild runs, so the subtree is
    // stored as an orphan instead of being freed.
    IXMLDOMNodePtr keep(child);
    DetachChild(c->node);
    if (out)
        *out = keep.Detach();
    return S_OK;
}

// Takes a node or attribute out of its tree. Namespaces are remapped because the records in use
// may be declared on a former ancestor. DropOrphan comes last, as it may free the subtree, after
// which child must not be used.
void Document::DetachChild(xmlNodePtr child)
{
    UnlinkNode(child);
    RemapNamespaces(child, *this);
    DropOrphan(child);
}

HRESULT Document::ReplaceText(xmlNodePtr element, std::string_view text)
{
    // DetachChild unlinks the first child on each pass, which ends the loop. Children with live
    // objects survive as orphans.
    while (element->children)
        DetachChild(element->children);
    // Empty text leaves the element without children instead of giving it an empty text node.
    if (!text.empty()) {
        xmlNodePtr t = xmlNewDocTextLen(m_doc, XChars(std::string(text).c_str()), static_cast<int>(text.size()));
        if (!t)
            return E_OUTOFMEMORY;
        LinkChild(element, t, nullptr);
    }
    return S_OK;
}

// Copies a node within this document, or makes a new document when the source is this one. A
// shallow document copy carries the settings, URL and selection namespaces but no nodes, and it
// shares the schema collection with the source. A copied node starts detached, held in m_orphans
// until it is inserted.
HRESULT Document::Clone(NodeBase& source, bool deep, IXMLDOMNode** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (&source == this) {
        IXMLDOMDocument2Ptr copy(New());
        auto* d = static_cast<Document*>(copy.GetInterfacePtr());
        d->m_async = m_async;
        d->m_validateOnParse = m_validateOnParse;
        d->m_resolveExternals = m_resolveExternals;
        d->m_preserveWhiteSpace = m_preserveWhiteSpace;
        d->m_url = m_url;
        d->m_selectionNamespaces = m_selectionNamespaces;
        d->m_namespaces = m_namespaces;
        d->m_xpathLanguage = m_xpathLanguage;
        d->m_schemas = m_schemas;
        if (deep)
            for (xmlNodePtr c = m_doc->children; c; c = c->next)
                d->AppendTopLevel(CopyNode(c, d->m_doc, true, *d));
        return copy->QueryInterface(uuidof<IXMLDOMNode>(), reinterpret_cast<void**>(out));
    }
    xmlNodePtr copy = nullptr;
    // A declaration has no libxml2 node to copy, so its copy is an attribute named "xmlns" or
    // "xmlns:p" with the URI as value; SetAttributeNode turns it back into a declaration.
    // NewDetachedAttribute already adds it to the orphans, hence no KeepOrphan in this branch.
    if (source.decl) {
        std::wstring name = Empty(source.decl->prefix) ? std::wstring(L"xmlns") : L"xmlns:" + Wide(source.decl->prefix);
        xmlAttrPtr a = NewDetachedAttribute(name, L"");
        SetAttrValue(a, Chars(source.decl->href));
        copy = AsNode(a);
    } else {
        copy = CopyNode(source.node, m_doc, deep, *this);
        KeepOrphan(copy);
    }
    return Return(copy, out);
}

// Attributes ------------------------------------------------------------------------

xmlAttrPtr Document::FindAttribute(xmlNodePtr element, std::wstring_view name) const
{
    if (!element || element->type != XML_ELEMENT_NODE)
        return nullptr;
    // Compares names as written, prefix included, so two prefixes bound to one URI name different
    // attributes here.
    for (xmlAttrPtr a = element->properties; a; a = a->next)
        if (QualifiedName(a->name, a->ns) == name)
            return a;
    return nullptr;
}

// Looks at the declarations on this element alone, not at inherited ones. "xmlns" finds the record
// without a prefix, "xmlns:p" the one whose prefix is p.
xmlNsPtr Document::FindDeclarationAttribute(xmlNodePtr element, std::wstring_view name)
{
    if (!element || element->type != XML_ELEMENT_NODE || !IsDeclarationName(name))
        return nullptr;
    std::string prefix = DeclaredPrefix(name);
    for (xmlNsPtr d = element->nsDef; d; d = d->next)
        if (prefix.empty() ? Empty(d->prefix) : Same(d->prefix, XChars(prefix.c_str())))
            return d;
    return nullptr;
}

// Finds what a prefix means at an element, nearest ancestor first; null means that nothing binds
// it. The xml prefix is predefined by the namespace standard and needs no declaration.
xmlNsPtr Document::ResolvePrefix(xmlNodePtr element, const xmlChar* prefix)
{
    if (Same(prefix, XChars("xml")))
        return PoolNs(prefix, XmlNamespaceUri());
    for (xmlNodePtr e = element; e && e->type == XML_ELEMENT_NODE; e = e->parent) {
        for (xmlNsPtr d = e->nsDef; d; d = d->next)
            if (Same(d->prefix, prefix))
                return d;
        // An element made through createNode can use a pooled namespace that no element declares,
        // so its own namespace counts as a binding too. An empty URI is passed over, as it marks a
        // prefix that is still unresolved.
        if (e->ns && Same(e->ns->prefix, prefix) && !Empty(e->ns->href))
            return e->ns;
    }
    return nullptr;
}

HRESULT Document::SetAttribute(xmlNodePtr element, std::wstring_view name, std::wstring_view value)
{
    if (IsDeclarationName(name)) {
        // Size 6 is "xmlns:" with no prefix after it. The colon search from index 6 refuses
        // "xmlns:a:b", which has a second one at index 7. Plain "xmlns" has size 5 and passes.
        if (name.size() == 6 || (name.size() > 6 && !IsValidQualifiedName(name.substr(6))) || name.find(L':', 6) != std::wstring_view::npos)
            return Fail(E_FAIL, L"The namespace declaration '" + std::wstring(name) + L"' is not valid");
        std::string prefix = DeclaredPrefix(name);
        std::string href = Narrow(value);
        if (xmlNsPtr existing = FindDeclarationAttribute(element, name)) {
            // An unchanged URI keeps the present record, and with it the link to an Attribute
            // object already handed out.
            if (Same(existing->href, XChars(href.c_str())))
                return S_OK;
            // Nodes already in the old namespace stay in it.
            PoolDeclaration(element, existing);
        }
        LinkDeclaration(element, NewNs(prefix.empty() ? nullptr : XChars(prefix.c_str()), XChars(href.c_str())));
        return S_OK;
    }
    if (!IsValidQualifiedName(name))
        return Fail(E_FAIL, L"'" + std::wstring(name) + L"' is not a valid attribute name");
    std::string text = Narrow(value);
    // Changing the value in place keeps the attribute's node, and so its object and its position.
    if (xmlAttrPtr a = FindAttribute(element, name)) {
        SetAttrValue(a, text);
        return S_OK;
    }
    std::wstring prefix, local;
    SplitQualifiedName(name, prefix, local);
    xmlNsPtr ns = nullptr;
    // An unbound prefix gets a pooled namespace with an empty URI as a placeholder, so that
    // FindAttribute still sees the full name, such as "p:a".
    if (!prefix.empty()) {
        std::string p = Narrow(prefix);
        ns = ResolvePrefix(element, XChars(p.c_str()));
        if (!ns)
            ns = PoolNs(XChars(p.c_str()), XChars(""));
    }
    xmlAttrPtr a = xmlNewDocProp(m_doc, XChars(Narrow(local).c_str()), nullptr);
    if (!a)
        return E_OUTOFMEMORY;
    a->ns = ns;
    SetAttrValue(a, text);
    LinkAttribute(element, a, nullptr);
    return S_OK;
}

// A name that is not found gives S_OK and a null result, which AttributeMap::removeNamedItem turns
// into S_FALSE. Declarations need their own lookup because they are not in the element's attribute
// list.
HRESULT Document::RemoveAttribute(xmlNodePtr element, std::wstring_view name, IXMLDOMNode** removed)
{
    if (removed)
        *removed = nullptr;
    if (xmlNsPtr d = FindDeclarationAttribute(element, name)) {
        // The object must exist before the record is pooled, so that PoolDeclaration finds it in
        // _private and clears its owner.
        if (removed)
            Hand(ObjectForDeclaration(element, d), removed);
        PoolDeclaration(element, d);
        return S_OK;
    }
    xmlAttrPtr a = FindAttribute(element, name);
    if (!a)
        return S_OK;
    // Handing the object out first makes DetachChild keep the attribute as an orphan; one without
    // an object is freed there.
    if (removed)
        Return(AsNode(a), removed);
    DetachChild(AsNode(a));
    return S_OK;
}

// Attaches an attribute object in one of three ways: a detached declaration gets a new record, an
// attribute named like a declaration is turned into one, and an ordinary attribute is linked as it
// is. One already on this element succeeds without change; one on another element is refused, so
// the caller must remove it there first.
HRESULT Document::SetAttributeNode(xmlNodePtr element, IXMLDOMNode* attribute, IXMLDOMNode** replaced)
{
    if (replaced)
        *replaced = nullptr;
    NodeBase* a = Backing(attribute);
    if (!a || a->Type() != NODE_ATTRIBUTE)
        return Fail(E_INVALIDARG, L"The node is not an attribute");
    if (a->owner != this)
        return Fail(E_INVALIDARG, L"The attribute belongs to another document");
    if (a->decl) {
        if (a->declOwner == element)
            return S_OK;
        if (a->declOwner)
            return Fail(E_FAIL, L"The attribute is in use by another element");
        std::wstring name = Empty(a->decl->prefix) ? std::wstring(L"xmlns") : L"xmlns:" + Wide(a->decl->prefix);
        if (xmlNsPtr existing = FindDeclarationAttribute(element, name)) {
            if (replaced)
                Hand(ObjectForDeclaration(element, existing), replaced);
            PoolDeclaration(element, existing);
        }
        // A fresh declaration: the detached one may be shared through the pool.
        xmlNsPtr ns = NewNs(a->decl->prefix, a->decl->href);
        LinkDeclaration(element, ns);
        // The object moves to the new record in both directions. The old record must forget it, or
        // two records would claim the same object.
        a->decl->_private = nullptr;
        a->decl = ns;
        a->declOwner = element;
        ns->_private = a;
        return S_OK;
    }
    xmlAttrPtr attr = AsAttr(a->node);
    if (attr->parent == element)
        return S_OK;
    if (attr->parent)
        return Fail(E_FAIL, L"The attribute is in use by another element");
    std::wstring name = QualifiedName(attr->name, attr->ns);
    if (IsDeclarationName(name)) {
        // An attribute created as "xmlns:p" becomes a declaration.
        xmlNsPtr existing = FindDeclarationAttribute(element, name);
        if (existing) {
            if (replaced)
                Hand(ObjectForDeclaration(element, existing), replaced);
            PoolDeclaration(element, existing);
        }
        std::string prefix = DeclaredPrefix(name);
        xmlNsPtr ns = NewNs(prefix.empty() ? nullptr : XChars(prefix.c_str()), XChars(AttrValue(attr).c_str()));
        LinkDeclaration(element, ns);
        // The object changes from wrapping a node to wrapping a declaration. The attribute node
        // leaves the orphan set before it is freed, as the destructor would otherwise free it
        // again.
        attr->_private = nullptr;
        a->node = nullptr;
        a->decl = ns;
        a->declOwner = element;
        ns->_private = a;
        m_orphans.erase(AsNode(attr));
        xmlFreeProp(attr);
        return S_OK;
    }
    // createAttribute with "p:a" leaves the prefix with an empty URI, and the element's scope may
    // now supply one; if not, the placeholder stays. The prefix itself does not change, so the
    // name computed above remains right.
    if (attr->ns && !Empty(attr->ns->prefix) && Empty(attr->ns->href))
        if (xmlNsPtr ns = ResolvePrefix(element, attr->ns->prefix))
            attr->ns = ns;
    m_orphans.erase(AsNode(attr));
    xmlAttrPtr existing = FindAttribute(element, name);
    // As in RemoveAttribute, the old attribute's object is handed out before DropOrphan decides
    // whether the node is kept or freed.
    if (existing) {
        if (replaced)
            Return(AsNode(existing), replaced);
        LinkAttribute(element, attr, existing);
        RemapNamespaces(AsNode(existing), *this);
        DropOrphan(AsNode(existing));
    } else {
        LinkAttribute(element, attr, nullptr);
    }
    return S_OK;
}

// Changes the URI by exchanging the record rather than editing it, because nodes that use the old
// namespace must stay in it. The old record remains in the pool for them, while the object moves
// to the new one.
HRESULT Document::SetDeclarationValue(NodeBase& declaration, std::wstring_view value)
{
    std::string href = Narrow(value);
    xmlNsPtr old = declaration.decl;
    if (Same(old->href, XChars(href.c_str())))
        return S_OK;
    xmlNsPtr ns = NewNs(old->prefix, XChars(href.c_str()));
    // PoolDeclaration clears declOwner through old->_private, so the element is saved before that
    // call and put back after it. For a detached declaration the old record is already pooled, and
    // the new one joins it there to be freed with the document.
    if (declaration.declOwner) {
        xmlNodePtr element = declaration.declOwner;
        PoolDeclaration(element, old);
        LinkDeclaration(element, ns);
        declaration.declOwner = element;
    } else {
        m_pool.push_back(ns);
    }
    old->_private = nullptr;
    ns->_private = &declaration;
    declaration.decl = ns;
    return S_OK;
}

// Whole content -----------------------------------------------------------------------

void Document::ClearContent()
{
    // Top level nodes that callers still hold objects for live on as orphans, so a new load does
    // not invalidate them.
    while (m_doc->children)
        DetachChild(m_doc->children);
}

void Document::AppendTopLevel(xmlNodePtr n)
{
    LinkChild(AsNode(m_doc), n, nullptr);
}

// Takes ownership of parsed: its top level nodes move into this document and the emptied shell is
// freed. A DTD is dropped on the way.
void Document::MoveContentFrom(xmlDocPtr parsed)
{
    while (xmlNodePtr c = parsed->children) {
        UnlinkNode(c);
        if (c->type == XML_DTD_NODE) {
            xmlFreeNode(c);
            continue;
        }
        RemapNamespaces(c, *this);
        SetTreeDoc(c, m_doc);
        LinkChild(AsNode(m_doc), c, nullptr);
    }
    // xmlFreeDoc frees intSubset on its own, so a pointer left to the DTD freed above would lead
    // to a second free.
    parsed->intSubset = nullptr;
    parsed->last = nullptr;
    xmlFreeDoc(parsed);
}

// Loading -----------------------------------------------------------------------------

HRESULT Document::FailLoad(ParseErrorInfo error, VARIANT_BOOL* success)
{
    // A failed load leaves an empty document with the reason in m_parseError. The answer S_FALSE
    // passes the SUCCEEDED test, so callers must look at the success flag.
    ClearContent();
    m_parseError = std::move(error);
    *success = VARIANT_FALSE;
    return S_FALSE;
}

// The common last step of load and loadXML. Parsing fills a separate document, and the old content
// is still in place while it runs; it is cleared afterwards whether the parse succeeds or fails.
HRESULT Document::LoadUtf8(const std::string& utf8, const std::wstring& url, VARIANT_BOOL* success)
{
    ParseErrorInfo error;
    ParseOptions options;
    options.preserveWhiteSpace = m_preserveWhiteSpace;
    xmlDocPtr parsed = ParseUtf8(utf8, options, error);
    m_url = url;
    if (!parsed) {
        error.url = url;
        return FailLoad(std::move(error), success);
    }
    ClearContent();
    MoveContentFrom(parsed);
    // The validator is given this document, so the new content must be in place before it runs. A
    // failure then empties the document again.
    if (m_validateOnParse && m_schemas && !RunValidation(error)) {
        error.url = url;
        return FailLoad(std::move(error), success);
    }
    m_parseError = ParseErrorInfo{};
    *success = VARIANT_TRUE;
    return S_OK;
}

bool Document::RunValidation(ParseErrorInfo& error)
{
    SchemaValidator* validator = CurrentValidator();
    if (!validator || !m_schemas)
        return true;
    ValidationError v;
    if (validator->Validate(this, m_schemas, v))
        return true;
    error = ParseErrorInfo{};
    error.errorCode = v.errorCode ? v.errorCode : parse_error::kValidation;
    error.reason = v.reason;
    error.line = v.node ? GetSourceLine(v.node) : 0;
    error.url = m_url;
    return false;
}

HRESULT Document::loadXML(BSTR xml, VARIANT_BOOL* success)
{
    if (!success)
        return E_POINTER;
    std::wstring_view text = View(xml);
    // The text is already decoded, so a leading byte order mark tells nothing more and is removed
    // before the conversion.
    if (!text.empty() && text.front() == 0xFEFF)
        text.remove_prefix(1);
    std::string utf8;
    ParseErrorInfo error;
    if (!WideToUtf8(text, utf8, error))
        return FailLoad(std::move(error), success);
    // Text passed in directly has no source, so the document's URL becomes empty.
    return LoadUtf8(utf8, std::wstring(), success);
}

namespace {

// Reads a whole file through the file layer, which maps Windows paths
// ("C:\..." to the mapped drive), at most the bound of the file's kind.
// False with the reason in `error` when it is not read.
bool ReadThroughFileLayer(const std::wstring& path, std::vector<std::uint8_t>& bytes, ParseErrorInfo& error)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // The file layer's reason where it refused what stands there (a
        // FIFO, a device, a folder); the parser's own words where nothing does.
        const DWORD refused = GetLastError();
        error.errorCode = parse_error::kResourceNotFound;
        error.reason = refused == ERROR_FILE_NOT_FOUND || refused == ERROR_PATH_NOT_FOUND ? L"The system cannot locate the object specified."
                                                                                          : platform::Win32MessageText(refused);
        return false;
    }
    const platform::FileKind kind = platform::KindOfFile(path);
    const std::uint64_t bound = platform::ReadBoundOf(kind);
    DWORD high = 0;
    DWORD low = GetFileSize(h, &high);
    // The two halves make one 64-bit size: high 1 and low 5 mean 4294967301 bytes. If the size is
    // unknown, the loop below applies the bound instead.
    bool tooLarge = low != INVALID_FILE_SIZE && (static_cast<std::uint64_t>(high) << 32 | low) > bound;
    std::uint8_t buffer[65536];
    // Reads in blocks of up to 65536 bytes. The test after each block limits the overshoot past
    // the bound to one block, and a file already found too large is not read.
    while (!tooLarge) {
        DWORD read = 0;
        if (!ReadFile(h, buffer, sizeof buffer, &read, nullptr) || read == 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + read);
        tooLarge = bytes.size() > bound; // grew while it was read
    }
    CloseHandle(h);
    if (tooLarge) {
        error.errorCode = parse_error::kTooLarge;
        error.reason = L"The file is " + platform::TooLargeText(kind) + L".";
        return false;
    }
    return true;
}

std::wstring Lowered(std::wstring s)
{
    for (wchar_t& c : s)
        c = static_cast<wchar_t>(std::towlower(c));
    return s;
}

} // namespace

// Takes a plain path or a file URL and refuses other schemes. An argument that is not a string
// fails with an error code and leaves the content alone; a file that cannot be opened, decoded or
// parsed gives S_FALSE and an empty document.
HRESULT Document::load(VARIANT source, VARIANT_BOOL* success)
{
    if (!success)
        return E_POINTER;
    *success = VARIANT_FALSE;
    if (source.vt != VT_BSTR)
        return Fail(E_INVALIDARG, L"load expects a file path");
    std::wstring url(View(source.bstrVal));
    std::wstring path = url;
    // The lowered copy serves the scheme tests alone. The path is cut from the original text, so
    // its spelling survives for file systems that tell case apart.
    std::wstring lowered = Lowered(url);
    ParseErrorInfo error;
    error.url = url;
    if (lowered.rfind(L"file://", 0) == 0) {
        path = url.substr(7);
        if (path.size() > 2 && path[0] == L'/' && path[2] == L':')
            path.erase(0, 1); // file:///C:/x -> C:/x
    } else if (lowered.find(L"://") != std::wstring::npos) {
        error.errorCode = parse_error::kResourceRefused;
        error.reason = L"Only local files are loaded.";
        m_url = url;
        return FailLoad(std::move(error), success);
    }
    std::vector<std::uint8_t> bytes;
    // Set before reading, so that get_url names the file of a failed load as well.
    m_url = url;
    if (!ReadThroughFileLayer(path, bytes, error))
        return FailLoad(std::move(error), success);
    std::string utf8;
    if (!BytesToUtf8(bytes, utf8, error)) {
        error.url = url;
        return FailLoad(std::move(error), success);
    }
    return LoadUtf8(utf8, url, success);
}

// Creating nodes -------------------------------------------------------------------------

xmlAttrPtr Document::NewDetachedAttribute(std::wstring_view name, std::wstring_view namespaceUri)
{
    xmlNsPtr ns = nullptr;
    std::wstring stored(name);
    // A name such as "xmlns:p" is stored whole and without a namespace, which lets
    // SetAttributeNode recognise it later. Others are split: "p:a" is stored as "a" with a pooled
    // namespace of prefix p.
    if (!IsDeclarationName(name)) {
        std::wstring prefix, local;
        SplitQualifiedName(name, prefix, local);
        stored = local;
        if (!prefix.empty() || !namespaceUri.empty())
            ns = PoolNs(prefix.empty() ? nullptr : XChars(Narrow(prefix).c_str()), XChars(Narrow(namespaceUri).c_str()));
    }
    xmlAttrPtr a = xmlNewDocProp(m_doc, XChars(Narrow(stored).c_str()), nullptr);
    if (!a)
        throw std::bad_alloc();
    a->ns = ns;
    KeepOrphan(AsNode(a));
    return a;
}

// Makes a detached node and hands out its object. The node enters m_orphans before that, so the
// document owns it even if it is never inserted.
HRESULT Document::CreateOfType(DOMNodeType type, std::wstring_view name, std::wstring_view namespaceUri, IXMLDOMNode** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    xmlNodePtr n = nullptr;
    switch (type) {
    case NODE_ELEMENT: {
        if (!IsValidQualifiedName(name))
            return Fail(E_FAIL, L"'" + std::wstring(name) + L"' is not a valid element name");
        std::wstring prefix, local;
        SplitQualifiedName(name, prefix, local);
        xmlNsPtr ns = nullptr;
        // A prefix without a URI still gets a namespace record, since the node stores just the
        // local name and the prefix would be lost.
        if (!namespaceUri.empty() || !prefix.empty())
            ns = PoolNs(prefix.empty() ? nullptr : XChars(Narrow(prefix).c_str()), XChars(Narrow(namespaceUri).c_str()));
        n = xmlNewDocNode(m_doc, ns, XChars(Narrow(local).c_str()), nullptr);
        break;
    }
    case NODE_ATTRIBUTE:
        if (!IsValidQualifiedName(name))
            return Fail(E_FAIL, L"'" + std::wstring(name) + L"' is not a valid attribute name");
        // Returns from here because NewDetachedAttribute has already put the attribute into the
        // orphan set.
        return Return(AsNode(NewDetachedAttribute(name, namespaceUri)), out);
    case NODE_TEXT: n = xmlNewDocText(m_doc, XChars("")); break;
    case NODE_CDATA_SECTION: n = xmlNewCDataBlock(m_doc, XChars(""), 0); break;
    case NODE_COMMENT: n = xmlNewDocComment(m_doc, XChars("")); break;
    case NODE_PROCESSING_INSTRUCTION:
        // A qualified name may hold a colon but a processing instruction target may not, hence the
        // extra test.
        if (!IsValidQualifiedName(name) || name.find(L':') != std::wstring_view::npos)
            return Fail(E_FAIL, L"'" + std::wstring(name) + L"' is not a valid processing instruction target");
        n = xmlNewDocPI(m_doc, XChars(Narrow(name).c_str()), nullptr);
        break;
    default:
        return Fail(E_INVALIDARG, L"Nodes of this type cannot be created");
    }
    if (!n)
        return E_OUTOFMEMORY;
    KeepOrphan(n);
    return Return(n, out);
}

// Shared by the typed create methods. data points to the BSTR so that a null pointer can mean that
// no text is set, as for elements and attributes; a null BSTR is different and is still passed to
// put_text.
template <class I>
HRESULT Document::CreateAs(DOMNodeType type, std::wstring_view name, const BSTR* data, I** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    IXMLDOMNode* n = nullptr;
    HRESULT hr = CreateOfType(type, name, L"", &n);
    if (FAILED(hr) || !n)
        return hr;
    if (data)
        n->put_text(*data);
    // QueryInterface takes its own reference for the caller, so the temporary one is released on
    // success and failure alike.
    hr = n->QueryInterface(uuidof<I>(), reinterpret_cast<void**>(out));
    n->Release();
    return hr;
}

HRESULT Document::createElement(BSTR tagName, IXMLDOMElement** element)
{
    return CreateAs(NODE_ELEMENT, View(tagName), nullptr, element);
}

HRESULT Document::createTextNode(BSTR data, IXMLDOMText** text)
{
    return CreateAs(NODE_TEXT, L"", &data, text);
}

HRESULT Document::createComment(BSTR data, IXMLDOMComment** comment)
{
    return CreateAs(NODE_COMMENT, L"", &data, comment);
}

HRESULT Document::createCDATASection(BSTR data, IXMLDOMCDATASection** cdata)
{
    return CreateAs(NODE_CDATA_SECTION, L"", &data, cdata);
}

HRESULT Document::createProcessingInstruction(BSTR target, BSTR data, IXMLDOMProcessingInstruction** pi)
{
    return CreateAs(NODE_PROCESSING_INSTRUCTION, View(target), &data, pi);
}

HRESULT Document::createAttribute(BSTR name, IXMLDOMAttribute** attribute)
{
    return CreateAs(NODE_ATTRIBUTE, View(name), nullptr, attribute);
}

// The type may be a name or a number. A string is looked up in the table without regard to case
// and is not read as a number, so the text "1" stays NODE_INVALID, which CreateOfType refuses.
HRESULT Document::createNode(VARIANT type, BSTR name, BSTR namespaceURI, IXMLDOMNode** node)
{
    if (!node)
        return E_POINTER;
    *node = nullptr;
    DOMNodeType t = NODE_INVALID;
    if (type.vt == VT_BSTR) {
        static const std::pair<const wchar_t*, DOMNodeType> names[] = {
            {L"element", NODE_ELEMENT}, {L"attribute", NODE_ATTRIBUTE}, {L"text", NODE_TEXT}, {L"cdatasection", NODE_CDATA_SECTION},
            {L"processinginstruction", NODE_PROCESSING_INSTRUCTION}, {L"comment", NODE_COMMENT},
        };
        std::wstring wanted = Lowered(std::wstring(View(type.bstrVal)));
        for (const auto& [text, value] : names)
            if (wanted == text)
                t = value;
    } else {
        VARIANT number;
        VariantInit(&number);
        // Other numeric variants, such as VT_I2, are converted to a long first, so callers need
        // not pass exactly VT_I4.
        if (FAILED(VariantChangeType(&number, &type, 0, VT_I4)))
            return Fail(E_INVALIDARG, L"The node type is neither a number nor a type name");
        t = static_cast<DOMNodeType>(number.lVal);
    }
    return CreateOfType(t, View(name), View(namespaceURI), node);
}

// Properties and the rest of IXMLDOMDocument -------------------------------------------------

HRESULT Document::get_documentElement(IXMLDOMElement** element)
{
    return Return(xmlDocGetRootElement(m_doc), element);
}

// Null removes the root; otherwise the element takes the old root's place. Naming root as the node
// to replace is what lets the new one past Insert's rule of a single top level element.
HRESULT Document::putref_documentElement(IXMLDOMElement* element)
{
    xmlNodePtr root = xmlDocGetRootElement(m_doc);
    if (!element) {
        if (root)
            DetachChild(root);
        return S_OK;
    }
    return Insert(*this, element, nullptr, root, nullptr);
}

HRESULT Document::getElementsByTagName(BSTR tagName, IXMLDOMNodeList** result)
{
    return node_ops::ElementsByTagName(*this, tagName, result);
}

HRESULT Document::get_parseError(IXMLDOMParseError** error)
{
    if (!error)
        return E_POINTER;
    // A report object is made even when the last load succeeded, so a caller gets an object to ask
    // in both cases.
    IXMLDOMParseErrorPtr report(new ParseError(m_parseError));
    *error = report.Detach();
    return S_OK;
}

HRESULT Document::get_url(BSTR* url)
{
    return ReturnString(m_url, url);
}

HRESULT Document::get_async(VARIANT_BOOL* async)
{
    return ReturnBool(m_async, async);
}

HRESULT Document::put_async(VARIANT_BOOL async)
{
    m_async = async != VARIANT_FALSE; // loads are synchronous either way
    return S_OK;
}

HRESULT Document::get_validateOnParse(VARIANT_BOOL* validate)
{
    return ReturnBool(m_validateOnParse, validate);
}

HRESULT Document::put_validateOnParse(VARIANT_BOOL validate)
{
    // Takes effect at the next load, and there only if a schema collection is set.
    m_validateOnParse = validate != VARIANT_FALSE;
    return S_OK;
}

HRESULT Document::get_resolveExternals(VARIANT_BOOL* resolve)
{
    return ReturnBool(m_resolveExternals, resolve);
}

HRESULT Document::put_resolveExternals(VARIANT_BOOL resolve)
{
    m_resolveExternals = resolve != VARIANT_FALSE;
    return S_OK;
}

HRESULT Document::get_preserveWhiteSpace(VARIANT_BOOL* preserve)
{
    return ReturnBool(m_preserveWhiteSpace, preserve);
}

HRESULT Document::put_preserveWhiteSpace(VARIANT_BOOL preserve)
{
    // Read when the next load builds its parse options; content already loaded is not changed.
    m_preserveWhiteSpace = preserve != VARIANT_FALSE;
    return S_OK;
}

// IXMLDOMDocument2 ---------------------------------------------------------------------

HRESULT Document::get_namespaces(IXMLDOMSchemaCollection** namespaces)
{
    if (!namespaces)
        return E_POINTER;
    // Collects the distinct namespace URIs of the tree in the order they are first met. Detached
    // nodes are not visited, as the walk starts at m_doc.
    std::vector<std::wstring> uris;
    auto add = [&](const xmlChar* href) {
        if (Empty(href))
            return;
        std::wstring uri = Wide(href);
        for (const auto& u : uris)
            if (u == uri)
                return;
        uris.push_back(std::move(uri));
    };
    // A lambda cannot name itself, so it receives itself as first parameter in order to recurse.
    // The recursion goes as deep as the elements are nested.
    auto visit = [&](auto&& self, xmlNodePtr parent) -> void {
        for (xmlNodePtr c = parent->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE)
                continue;
            for (xmlNsPtr d = c->nsDef; d; d = d->next)
                add(d->href);
            // A pooled namespace can be in use without a declaration in the tree, so looking at
            // declarations alone would miss it.
            if (c->ns)
                add(c->ns->href);
            for (xmlAttrPtr a = c->properties; a; a = a->next)
                if (a->ns && !Same(a->ns->prefix, XChars("xml")))
                    add(a->ns->href);
            self(self, c);
        }
    };
    visit(visit, AsNode(m_doc));
    IXMLDOMSchemaCollectionPtr list(SchemaCache::NamespaceList(std::move(uris)));
    *namespaces = list.Detach();
    return S_OK;
}

HRESULT Document::get_schemas(VARIANT* schemas)
{
    if (!schemas)
        return E_POINTER;
    VariantInit(schemas);
    if (!m_schemas) {
        schemas->vt = VT_NULL;
        return S_FALSE;
    }
    schemas->vt = VT_DISPATCH;
    schemas->pdispVal = m_schemas;
    // The variant holds its own reference, which the caller gives back with VariantClear.
    m_schemas->AddRef();
    return S_OK;
}

HRESULT Document::putref_schemas(VARIANT schemas)
{
    bool object = schemas.vt == VT_DISPATCH || schemas.vt == VT_UNKNOWN;
    // punkVal and pdispVal share storage in the VARIANT union, so one null test covers both object
    // types.
    if (schemas.vt == VT_EMPTY || schemas.vt == VT_NULL || (object && !schemas.punkVal)) {
        m_schemas = nullptr;
        return S_OK;
    }
    // The conversion asks the object for the schema collection interface. If it has none, the
    // collection set before stays in use.
    IXMLDOMSchemaCollectionPtr cache{_variant_t(schemas)};
    if (!cache)
        return Fail(E_INVALIDARG, L"The schemas must be a schema collection");
    m_schemas = cache;
    return S_OK;
}

// Checks the content as it stands. Unlike a failed load, a failure here neither clears the
// document nor changes m_parseError; it is reported through error and S_FALSE.
HRESULT Document::validate(IXMLDOMParseError** error)
{
    ParseErrorInfo info;
    bool ok = RunValidation(info);
    if (error) {
        IXMLDOMParseErrorPtr report(new ParseError(ok ? ParseErrorInfo{} : info));
        *error = report.Detach();
    }
    return ok ? S_OK : S_FALSE;
}

HRESULT Document::setProperty(BSTR name, VARIANT value)
{
    std::wstring_view n = View(name);
    if (n == L"SelectionNamespaces") {
        if (value.vt != VT_BSTR)
            return Fail(E_INVALIDARG, L"SelectionNamespaces takes a text");
        // The text is read before anything is stored, so a bad list leaves the old setting in
        // force. The text and its parsed form are then replaced together, and getProperty returns
        // the text as given.
        auto namespaces = ReadSelectionNamespaces(View(value.bstrVal));
        if (!namespaces)
            return Fail(E_FAIL, L"The SelectionNamespaces text is not a list of namespace declarations");
        m_selectionNamespaces.assign(View(value.bstrVal));
        m_namespaces = std::move(namespaces);
        return S_OK;
    }
    if (n == L"SelectionLanguage") {
        // A value that is not a string becomes an empty view, which matches neither name and so
        // fails below. The comparison is exact, including case.
        std::wstring_view v = value.vt == VT_BSTR ? View(value.bstrVal) : std::wstring_view();
        if (v == L"XSLPattern")
            m_xpathLanguage = false;
        else if (v == L"XPath")
            m_xpathLanguage = true;
        else
            return Fail(E_FAIL, L"SelectionLanguage is \"XSLPattern\" or \"XPath\"");
        return S_OK;
    }
    return Fail(E_FAIL, L"Unknown property '" + std::wstring(n) + L"'");
}

HRESULT Document::getProperty(BSTR name, VARIANT* value)
{
    if (!value)
        return E_POINTER;
    VariantInit(value);
    std::wstring_view n = View(name);
    std::wstring text;
    if (n == L"SelectionNamespaces")
        text = m_selectionNamespaces;
    else if (n == L"SelectionLanguage")
        text = m_xpathLanguage ? L"XPath" : L"XSLPattern";
    else
        return Fail(E_FAIL, L"Unknown property '" + std::wstring(n) + L"'");
    // vt is set after the allocation has succeeded. Until then the variant is VT_EMPTY, so a
    // caller that clears it after a failure frees nothing.
    value->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!value->bstrVal)
        return E_OUTOFMEMORY;
    value->vt = VT_BSTR;
    return S_OK;
}

} // namespace platform::xml
