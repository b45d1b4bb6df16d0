/*
 * Edits libxml2 trees by setting their links directly, so that nodes are neither merged nor freed
 * as a side effect. Linking and unlinking touch only parent and sibling pointers; a subtree that
 * changes documents also needs SetTreeDoc for its doc pointers and RemapNamespaces for its
 * namespaces. Remapping and copying both walk the tree with a stack of the declarations in scope
 * and turn to the NamespacePool for a namespace that is not on it. The rest reads and writes text,
 * looks up prefixes and drops white space.
 */
#include "platform/msxml/impl/treeops.h"

#include <cstring>
#include <vector>

namespace platform::xml {

xmlNsPtr NewNs(const xmlChar* prefix, const xmlChar* href)
{
    // Allocated by hand: libxml2's own constructor refuses the "xml" prefix,
    // which attributes such as xml:space carry.
    auto* ns = static_cast<xmlNsPtr>(xmlMalloc(sizeof(xmlNs)));
    if (!ns)
        throw std::bad_alloc();
    // Clears next and _private as well, so the new declaration is in no list and ForEachObject
    // finds no object on it.
    std::memset(ns, 0, sizeof(xmlNs));
    ns->type = XML_NAMESPACE_DECL;
    // Both strings are duplicated, so the caller keeps its own. A null URI is stored as an empty
    // string.
    ns->href = xmlStrdup(href ? href : XChars(""));
    ns->prefix = prefix ? xmlStrdup(prefix) : nullptr;
    return ns;
}

void LinkChild(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr before)
{
    // The child's doc and ns stay as they were. When `before` is given it must already be a child
    // of parent, since its links are used unchecked.
    child->parent = parent;
    if (before) {
        child->next = before;
        child->prev = before->prev;
        if (before->prev)
            before->prev->next = child;
        else
            parent->children = child;
        before->prev = child;
    } else {
        child->next = nullptr;
        child->prev = parent->last;
        if (parent->last)
            parent->last->next = child;
        else
            parent->children = child;
        parent->last = child;
    }
}

void LinkAttribute(xmlNodePtr element, xmlAttrPtr attr, xmlAttrPtr replace)
{
    attr->parent = element;
    // The new attribute takes the exact position of the old one, so attribute order is kept. The
    // old one is detached but not freed, and stays the caller's to keep or free.
    if (replace) {
        attr->prev = replace->prev;
        attr->next = replace->next;
        if (replace->prev)
            replace->prev->next = attr;
        else
            element->properties = attr;
        if (replace->next)
            replace->next->prev = attr;
        // Cleared last, because the steps above still read these links to reach the neighbours.
        replace->prev = replace->next = nullptr;
        replace->parent = nullptr;
        return;
    }
    attr->next = nullptr;
    attr->prev = nullptr;
    if (!element->properties) {
        element->properties = attr;
        return;
    }
    xmlAttrPtr last = element->properties;
    // Walks to the end because an element keeps a pointer to its first attribute only.
    while (last->next)
        last = last->next;
    last->next = attr;
    attr->prev = last;
}

void UnlinkNode(xmlNodePtr node)
{
    xmlNodePtr parent = node->parent;
    // Attributes hang on the parent's properties list, not on children and last, so they need
    // their own unlinking.
    if (node->type == XML_ATTRIBUTE_NODE) {
        xmlAttrPtr a = AsAttr(node);
        if (parent && parent->properties == a)
            parent->properties = a->next;
        if (a->prev)
            a->prev->next = a->next;
        if (a->next)
            a->next->prev = a->prev;
        a->prev = a->next = nullptr;
        a->parent = nullptr;
        return;
    }
    // A node without a parent can still have siblings, so their links are mended either way. On a
    // fully detached node nothing changes.
    if (parent) {
        if (parent->children == node)
            parent->children = node->next;
        if (parent->last == node)
            parent->last = node->prev;
    }
    if (node->prev)
        node->prev->next = node->next;
    if (node->next)
        node->next->prev = node->prev;
    node->prev = node->next = nullptr;
    node->parent = nullptr;
}

void UnlinkDeclaration(xmlNodePtr element, xmlNsPtr ns)
{
    // slot points at the link that leads to the current entry, so the first entry and later ones
    // are removed the same way. If ns is not in the list, nothing changes.
    for (xmlNsPtr* slot = &element->nsDef; *slot; slot = &(*slot)->next) {
        if (*slot == ns) {
            *slot = ns->next;
            ns->next = nullptr;
            return;
        }
    }
}

void LinkDeclaration(xmlNodePtr element, xmlNsPtr ns)
{
    ns->next = nullptr;
    xmlNsPtr* slot = &element->nsDef;
    while (*slot)
        slot = &(*slot)->next;
    *slot = ns;
}

void SetTreeDoc(xmlNodePtr node, xmlDocPtr doc)
{
    node->doc = doc;
    // An attribute shares only the leading fields of a node and has no properties list, so it must
    // not reach the element code below. Its children are plain text nodes and need no recursion.
    if (node->type == XML_ATTRIBUTE_NODE) {
        for (xmlNodePtr c = node->children; c; c = c->next)
            c->doc = doc;
        return;
    }
    if (node->type == XML_ELEMENT_NODE)
        for (xmlAttrPtr a = node->properties; a; a = a->next)
            SetTreeDoc(AsNode(a), doc);
    for (xmlNodePtr c = node->children; c; c = c->next)
        SetTreeDoc(c, doc);
}

namespace {

bool Declared(const std::vector<xmlNsPtr>& scope, xmlNsPtr ns)
{
    // Compares pointers, not prefix and URI: an equal declaration in another tree does not count,
    // since it could be freed independently of this one.
    for (auto it = scope.rbegin(); it != scope.rend(); ++it)
        if (*it == ns)
            return true;
    return false;
}

void Remap(xmlNodePtr node, std::vector<xmlNsPtr>& scope, NamespacePool& pool)
{
    // Reading ns through the node pointer works because libxml2 keeps that field at the same place
    // in attributes and nodes.
    if (node->type == XML_ATTRIBUTE_NODE) {
        if (node->ns && !Declared(scope, node->ns))
            node->ns = pool.PoolNs(node->ns->prefix, node->ns->href);
        return;
    }
    if (node->type != XML_ELEMENT_NODE)
        return;
    // scope is used as a stack: an element's declarations are pushed for itself, its attributes
    // and its descendants, and dropped at the end so that its siblings do not see them.
    std::size_t mark = scope.size();
    for (xmlNsPtr d = node->nsDef; d; d = d->next)
        scope.push_back(d);
    // Must come after the push above, as an element may use a prefix that it declares itself.
    if (node->ns && !Declared(scope, node->ns))
        node->ns = pool.PoolNs(node->ns->prefix, node->ns->href);
    for (xmlAttrPtr a = node->properties; a; a = a->next)
        Remap(AsNode(a), scope, pool);
    for (xmlNodePtr c = node->children; c; c = c->next)
        Remap(c, scope, pool);
    scope.resize(mark);
}

} // namespace

void RemapNamespaces(xmlNodePtr root, NamespacePool& pool)
{
    // Starts empty, so declarations on ancestors of root do not count. References to them move to
    // the pool, and root can then leave its tree.
    std::vector<xmlNsPtr> scope;
    Remap(root, scope, pool);
}

void FreeSubtree(xmlNodePtr node)
{
    if (node->type == XML_ATTRIBUTE_NODE)
        xmlFreeProp(AsAttr(node));
    else
        xmlFreeNode(node);
}

bool HasObjects(xmlNodePtr node)
{
    bool found = false;
    ForEachObject(node, [&](void*) { found = true; });
    return found;
}

namespace {

// Translates namespaces while copying: a declaration copied along maps to its copy, while one from
// above the copied root, or from a pool, becomes an entry of the target pool.
struct CopyScope {
    std::vector<std::pair<xmlNsPtr, xmlNsPtr>> map; // source declaration -> copy
    NamespacePool& pool;

    xmlNsPtr Map(xmlNsPtr ns)
    {
        if (!ns)
            return nullptr;
        for (auto it = map.rbegin(); it != map.rend(); ++it)
            if (it->first == ns)
                return it->second;
        return pool.PoolNs(ns->prefix, ns->href);
    }
};

xmlAttrPtr CopyAttr(xmlAttrPtr source, xmlDocPtr doc, CopyScope& scope)
{
    xmlAttrPtr a = xmlNewDocProp(doc, source->name, nullptr);
    if (!a)
        throw std::bad_alloc();
    a->ns = scope.Map(source->ns);
    // The value is written as a single text child, however many children the source attribute has.
    SetAttrValue(a, AttrValue(source));
    return a;
}

xmlNodePtr Copy(xmlNodePtr source, xmlDocPtr doc, bool deep, CopyScope& scope)
{
    xmlNodePtr n = nullptr;
    switch (source->type) {
    case XML_ELEMENT_NODE: {
        n = xmlNewDocNode(doc, nullptr, source->name, nullptr);
        if (!n)
            throw std::bad_alloc();
        std::size_t mark = scope.map.size();
        // Declarations are copied before the element's own namespace and its attributes are
        // mapped; otherwise Map would not find them and would use the pool. Copying <p:a
        // xmlns:p="u"/> thus ties the new element to its own new declaration.
        for (xmlNsPtr d = source->nsDef; d; d = d->next) {
            xmlNsPtr copy = NewNs(d->prefix, d->href);
            LinkDeclaration(n, copy);
            scope.map.emplace_back(d, copy);
        }
        n->ns = scope.Map(source->ns);
        for (xmlAttrPtr a = source->properties; a; a = a->next)
            LinkAttribute(n, CopyAttr(a, doc, scope), nullptr);
        // Children of a kind that Copy does not handle give null and are skipped. The others are
        // linked one by one, so adjacent text nodes stay separate.
        if (deep)
            for (xmlNodePtr c = source->children; c; c = c->next)
                if (xmlNodePtr cc = Copy(c, doc, true, scope))
                    LinkChild(n, cc, nullptr);
        scope.map.resize(mark);
        return n;
    }
    case XML_TEXT_NODE:
        n = xmlNewDocText(doc, source->content);
        break;
    case XML_CDATA_SECTION_NODE:
        n = xmlNewCDataBlock(doc, source->content, source->content ? xmlStrlen(source->content) : 0);
        break;
    case XML_COMMENT_NODE:
        n = xmlNewDocComment(doc, source->content);
        break;
    case XML_PI_NODE:
        n = xmlNewDocPI(doc, source->name, source->content);
        break;
    case XML_ATTRIBUTE_NODE:
        return AsNode(CopyAttr(AsAttr(source), doc, scope));
    // Other types, a document among them, give null, so a caller that wants a document's content
    // copies its children one at a time.
    default:
        return nullptr;
    }
    if (!n)
        throw std::bad_alloc();
    return n;
}

} // namespace

xmlNodePtr CopyNode(xmlNodePtr source, xmlDocPtr doc, bool deep, NamespacePool& pool)
{
    CopyScope scope{{}, pool};
    return Copy(source, doc, deep, scope);
}

std::string AttrValue(xmlAttrPtr attr)
{
    std::string value;
    // Joins the content of the direct children and skips those without any. An attribute with no
    // children gives an empty string.
    for (xmlNodePtr c = attr->children; c; c = c->next)
        if (c->content)
            value += Chars(c->content);
    return value;
}

void SetAttrValue(xmlAttrPtr attr, const std::string& value)
{
    if (attr->children)
        xmlFreeNodeList(attr->children);
    attr->children = attr->last = nullptr;
    // An empty value is kept as no child at all, which AttrValue reads back as an empty string.
    if (value.empty())
        return;
    // The text takes its document from the attribute, so attr->doc must be set before this call.
    xmlNodePtr text = xmlNewDocText(attr->doc, XChars(value.c_str()));
    if (!text)
        throw std::bad_alloc();
    text->parent = AsNode(attr);
    attr->children = attr->last = text;
}

void SetContent(xmlNodePtr node, const std::string& value)
{
    // For these node types libxml2 stores the text as it is (no entity parsing).
    xmlNodeSetContent(node, XChars(value.c_str()));
}

namespace {

void CollectText(xmlNodePtr node, std::string& out)
{
    // Comments and processing instructions are passed over: <a>x<b>y</b><!--z-->w</a> gives "xyw".
    for (xmlNodePtr c = node->children; c; c = c->next) {
        if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
            if (c->content)
                out += Chars(c->content);
        } else if (c->type == XML_ELEMENT_NODE) {
            CollectText(c, out);
        }
    }
}

} // namespace

std::string DescendantText(xmlNodePtr node)
{
    std::string out;
    CollectText(node, out);
    return out;
}

xmlNsPtr FindDeclaration(xmlNodePtr element, const xmlChar* prefix)
{
    // Walks outwards, so the nearest declaration hides outer ones with the same prefix. A null
    // prefix matches only a default declaration, and one with an empty URI is returned like any
    // other.
    for (xmlNodePtr n = element; n && n->type == XML_ELEMENT_NODE; n = n->parent)
        for (xmlNsPtr d = n->nsDef; d; d = d->next)
            if (Same(d->prefix, prefix) && (prefix || !d->prefix))
                return d;
    return nullptr;
}

namespace {

bool IsWhitespaceOnly(const xmlChar* s)
{
    // Missing or empty content counts as white space, so such text nodes are dropped too.
    if (!s)
        return true;
    for (; *s; ++s)
        if (*s != ' ' && *s != '\t' && *s != '\r' && *s != '\n')
            return false;
    return true;
}

// The xml:space setting of an element: 1 preserve, 0 default, -1 inherited.
int SpaceSetting(xmlNodePtr element)
{
    // A value other than the two known ones leaves the setting inherited, as if the attribute were
    // absent.
    for (xmlAttrPtr a = element->properties; a; a = a->next) {
        if (a->ns && Same(a->ns->href, XmlNamespaceUri()) && Same(a->name, XChars("space"))) {
            std::string v = AttrValue(a);
            if (v == "preserve")
                return 1;
            if (v == "default")
                return 0;
        }
    }
    return -1;
}

void Strip(xmlNodePtr node, bool preserve)
{
    xmlNodePtr c = node->children;
    while (c) {
        // Read before c may be freed below.
        xmlNodePtr next = c->next;
        // White space in a CDATA section is kept, as only text nodes are tested.
        if (c->type == XML_TEXT_NODE && !preserve && IsWhitespaceOnly(c->content)) {
            UnlinkNode(c);
            xmlFreeNode(c);
        } else if (c->type == XML_ELEMENT_NODE) {
            // The nearest setting wins: "default" inside a "preserve" element turns stripping on
            // again for its content, and -1 passes the current state down.
            int setting = SpaceSetting(c);
            Strip(c, setting < 0 ? preserve : setting == 1);
        }
        c = next;
    }
}

} // namespace

void StripWhitespaceNodes(xmlNodePtr node)
{
    // Starts as not preserving. Strip reads xml:space from the elements below node, not from node
    // itself.
    Strip(node, false);
}

} // namespace platform::xml
