/*
 * Shows an element's namespace declarations and attributes as one collection, read afresh from the
 * libxml2 lists on each call. Lookups and edits go to the owning document, which makes the node
 * objects. Enumeration keeps just an index, so edits between two nextNode calls shift what comes
 * next.
 */
#include "platform/msxml/impl/attributemap.h"

#include "platform/msxml/impl/document.h"

namespace platform::xml {

// m_keep holds the element's object alive, which keeps the m_element reference valid.
AttributeMap::AttributeMap(NodeBase& element) : m_keep(element.Interface()), m_element(element) {}

HRESULT AttributeMap::getNamedItem(BSTR name, IXMLDOMNode** item)
{
    if (!item)
        return E_POINTER;
    *item = nullptr;
    Document& doc = *m_element.owner;
    std::wstring_view n = View(name);
    if (xmlNsPtr d = Document::FindDeclarationAttribute(m_element.node, n))
        return doc.Hand(doc.ObjectForDeclaration(m_element.node, d), item);
    return doc.Return(AsNode(doc.FindAttribute(m_element.node, n)), item);
}

HRESULT AttributeMap::setNamedItem(IXMLDOMNode* item, IXMLDOMNode** result)
{
    if (result)
        *result = nullptr;
    IXMLDOMNode* replaced = nullptr;
    HRESULT hr = m_element.owner->SetAttributeNode(m_element.node, item, &replaced);
    // The replaced attribute is dropped because the caller gets back the item it passed in.
    if (replaced)
        replaced->Release();
    if (FAILED(hr))
        return hr;
    if (result) {
        *result = item;
        item->AddRef();
    }
    return S_OK;
}

HRESULT AttributeMap::removeNamedItem(BSTR name, IXMLDOMNode** removed)
{
    if (removed)
        *removed = nullptr;
    IXMLDOMNode* gone = nullptr;
    // gone is requested even if the caller wants no result, as a null there tells that nothing was
    // removed.
    HRESULT hr = m_element.owner->RemoveAttribute(m_element.node, View(name), &gone);
    if (gone) {
        if (removed)
            *removed = gone;
        else
            gone->Release();
    }
    if (SUCCEEDED(hr) && !gone)
        return S_FALSE;
    return hr;
}

HRESULT AttributeMap::get_item(LONG index, IXMLDOMNode** item)
{
    if (!item)
        return E_POINTER;
    *item = nullptr;
    if (index < 0)
        return S_FALSE;
    Document& doc = *m_element.owner;
    // i runs on across both lists: with one declaration and two attributes, index 0 is the
    // declaration, 1 and 2 are the attributes, and 3 gives S_FALSE.
    LONG i = 0;
    for (xmlNsPtr d = m_element.node->nsDef; d; d = d->next, ++i)
        if (i == index)
            return doc.Hand(doc.ObjectForDeclaration(m_element.node, d), item);
    for (xmlAttrPtr a = m_element.node->properties; a; a = a->next, ++i)
        if (i == index)
            return doc.Return(AsNode(a), item);
    return S_FALSE;
}

HRESULT AttributeMap::get_length(LONG* length)
{
    if (!length)
        return E_POINTER;
    LONG n = 0;
    for (xmlNsPtr d = m_element.node->nsDef; d; d = d->next)
        ++n;
    for (xmlAttrPtr a = m_element.node->properties; a; a = a->next)
        ++n;
    *length = n;
    return S_OK;
}

HRESULT AttributeMap::nextNode(IXMLDOMNode** next)
{
    HRESULT hr = get_item(m_cursor, next);
    if (hr == S_OK)
        ++m_cursor;
    return hr;
}

HRESULT AttributeMap::reset()
{
    m_cursor = 0;
    return S_OK;
}

} // namespace platform::xml
