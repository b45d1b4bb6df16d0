// Internal: operations on libxml2 trees that keep the invariants the object
// model relies on.
//
// - No libxml2 tree function that merges or frees nodes behind our back is
//   used for edits (adjacent text nodes are never merged: node objects point
//   at them).
// - A node's namespace (ns) is either declared on the node or an ancestor
//   inside the same tree, or it is a pool entry of the owning document, so
//   moving or freeing a subtree never leaves a dangling namespace.
// - Documents have no string dictionary, so nodes move freely between them.
#pragma once

#include "platform/msxml/impl/xmltext.h"

#include <string>

namespace platform::xml {

// Namespaces that no element declares: created, copied or moved nodes
// point at entries of their document's pool.
class NamespacePool {
public:
    virtual xmlNsPtr PoolNs(const xmlChar* prefix, const xmlChar* href) = 0;

protected:
    ~NamespacePool() = default;
};

xmlNsPtr NewNs(const xmlChar* prefix, const xmlChar* href);

// Attributes are linked through the same first fields as nodes.
inline xmlNodePtr AsNode(xmlAttrPtr a) { return reinterpret_cast<xmlNodePtr>(a); }
inline xmlAttrPtr AsAttr(xmlNodePtr n) { return reinterpret_cast<xmlAttrPtr>(n); }
inline xmlNodePtr AsNode(xmlDocPtr d) { return reinterpret_cast<xmlNodePtr>(d); }

// Links child (detached) into parent before `before` (null: last).
void LinkChild(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr before);
// Links an attribute (detached) to an element, in place of `replace` when given, else last.
void LinkAttribute(xmlNodePtr element, xmlAttrPtr attr, xmlAttrPtr replace);
// Unlinks a node or attribute from its parent and siblings.
void UnlinkNode(xmlNodePtr node);
// Moves a namespace declaration out of its element's list (not freed).
void UnlinkDeclaration(xmlNodePtr element, xmlNsPtr ns);
// Appends a declaration to an element's list.
void LinkDeclaration(xmlNodePtr element, xmlNsPtr ns);

void SetTreeDoc(xmlNodePtr node, xmlDocPtr doc);
// Re-points namespaces that are not declared inside the subtree to the pool.
void RemapNamespaces(xmlNodePtr root, NamespacePool& pool);
// Frees a detached node or attribute with everything below it.
void FreeSubtree(xmlNodePtr node);

// Whether any node, attribute or declaration of the subtree has an object.
bool HasObjects(xmlNodePtr node);
// Calls f(_private) for every object of the subtree.
template <class F>
void ForEachObject(xmlNodePtr node, F&& f);

// A copy in doc (detached). Elements copy their attributes and
// declarations; deep also copies the children.
xmlNodePtr CopyNode(xmlNodePtr source, xmlDocPtr doc, bool deep, NamespacePool& pool);

// Attribute values: the text children of the attribute.
std::string AttrValue(xmlAttrPtr attr);
void SetAttrValue(xmlAttrPtr attr, const std::string& value);
// Text, CDATA, comment and processing-instruction content.
void SetContent(xmlNodePtr node, const std::string& value);
// The text and CDATA content below a node, in document order.
std::string DescendantText(xmlNodePtr node);

// Finds the namespace bound to prefix (null: the default) at element, from
// the declarations of the element and its ancestors.
xmlNsPtr FindDeclaration(xmlNodePtr element, const xmlChar* prefix);

// Drops text nodes of white space only (space, tab, CR, LF), except inside
// xml:space="preserve".
void StripWhitespaceNodes(xmlNodePtr node);

// ---------------------------------------------------------------------------

template <class F>
void ForEachObject(xmlNodePtr node, F&& f)
{
    if (!node)
        return;
    if (node->_private)
        f(node->_private);
    if (node->type == XML_ATTRIBUTE_NODE)
        return;
    if (node->type == XML_ELEMENT_NODE) {
        for (xmlAttrPtr a = node->properties; a; a = a->next)
            if (a->_private)
                f(a->_private);
        for (xmlNsPtr d = node->nsDef; d; d = d->next)
            if (d->_private)
                f(d->_private);
    }
    if (node->type == XML_ELEMENT_NODE || node->type == XML_DOCUMENT_NODE)
        for (xmlNodePtr c = node->children; c; c = c->next)
            ForEachObject(c, f);
}

} // namespace platform::xml
