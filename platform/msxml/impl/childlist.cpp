/*
 * Presents a node's children as a list by walking the libxml2 sibling chain from First on each
 * call, so edits show at once. nextNode is get_item at a stored index, which moves on after a hit.
 */
#include "platform/msxml/impl/childlist.h"

#include "platform/msxml/impl/document.h"

namespace platform::xml {

ChildList::ChildList(NodeBase& parent) : m_keep(parent.Interface()), m_parent(parent) {}

xmlNodePtr ChildList::First() const
{
    // Attributes also have children in libxml2, the text nodes of their value, which must not
    // appear here.
    DOMNodeType t = m_parent.Type();
    return (t == NODE_ELEMENT || t == NODE_DOCUMENT) ? m_parent.node->children : nullptr;
}

HRESULT ChildList::get_item(LONG index, IXMLDOMNode** item)
{
    if (!item)
        return E_POINTER;
    *item = nullptr;
    if (index < 0)
        return S_FALSE;
    xmlNodePtr c = First();
    for (LONG i = 0; c && i < index; ++i)
        c = c->next;
    return m_parent.owner->Return(c, item);
}

HRESULT ChildList::get_length(LONG* length)
{
    if (!length)
        return E_POINTER;
    LONG n = 0;
    for (xmlNodePtr c = First(); c; c = c->next)
        ++n;
    *length = n;
    return S_OK;
}

HRESULT ChildList::nextNode(IXMLDOMNode** next)
{
    HRESULT hr = get_item(m_cursor, next);
    if (hr == S_OK)
        ++m_cursor;
    return hr;
}

HRESULT ChildList::reset()
{
    m_cursor = 0;
    return S_OK;
}

void* ChildList::Find(REFIID iid)
{
    return iid == uuidof<IXMLDOMNodeList>() ? Self() : nullptr;
}

} // namespace platform::xml
