/*
 * Gives an element its tag name and its attribute operations, by name or by attribute object.
 * Reads look for a namespace declaration first and then for an ordinary attribute, while changes
 * go through the owning document. Results leave as BSTR, VARIANT or COM pointers whose references
 * belong to the caller. Name arguments are turned into views of the caller's BSTR, so they must
 * outlive the call.
 */
#include "platform/msxml/impl/element.h"

#include "platform/msxml/impl/document.h"

namespace platform::xml {

HRESULT Element::get_tagName(BSTR* name)
{
    return node_ops::NodeName(*this, name);
}

HRESULT Element::getAttribute(BSTR name, VARIANT* value)
{
    if (!value)
        return E_POINTER;
    VariantInit(value);
    // Null is set before the lookup, so a missing name (S_FALSE) or a failed allocation leaves a
    // well-formed VARIANT. The type becomes VT_BSTR only once the string exists.
    value->vt = VT_NULL;
    std::wstring_view n = View(name);
    std::wstring text;
    // libxml2 keeps declarations apart from attributes, so "xmlns:p" needs its own lookup; its
    // value is the namespace URI.
    if (xmlNsPtr d = Document::FindDeclarationAttribute(node, n))
        text = Wide(d->href);
    else if (xmlAttrPtr a = owner->FindAttribute(node, n))
        text = FromUtf8(AttrValue(a));
    else
        return S_FALSE;
    value->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!value->bstrVal)
        return E_OUTOFMEMORY;
    value->vt = VT_BSTR;
    return S_OK;
}

HRESULT Element::setAttribute(BSTR name, VARIANT value)
{
    std::wstring text;
    HRESULT hr = VariantText(value, text);
    // Conversion comes first, so a value that cannot become text leaves the element unchanged.
    if (FAILED(hr))
        return hr;
    return owner->SetAttribute(node, View(name), text);
}

HRESULT Element::removeAttribute(BSTR name)
{
    return owner->RemoveAttribute(node, View(name), nullptr);
}

HRESULT Element::getAttributeNode(BSTR name, IXMLDOMAttribute** attribute)
{
    if (!attribute)
        return E_POINTER;
    *attribute = nullptr;
    std::wstring_view n = View(name);
    if (xmlNsPtr d = Document::FindDeclarationAttribute(node, n))
        return owner->Hand(owner->ObjectForDeclaration(node, d), attribute);
    return owner->Return(AsNode(owner->FindAttribute(node, n)), attribute);
}

HRESULT Element::setAttributeNode(IXMLDOMAttribute* attribute, IXMLDOMAttribute** replaced)
{
    if (replaced)
        *replaced = nullptr;
    IXMLDOMNode* old = nullptr;
    HRESULT hr = owner->SetAttributeNode(node, attribute, &old);
    if (FAILED(hr))
        return hr;
    // This method owns the reference in old. The caller gets its own through QueryInterface, so
    // old is released either way.
    if (old) {
        if (replaced)
            old->QueryInterface(uuidof<IXMLDOMAttribute>(), reinterpret_cast<void**>(replaced));
        old->Release();
    }
    return S_OK;
}

HRESULT Element::removeAttributeNode(IXMLDOMAttribute* attribute, IXMLDOMAttribute** removed)
{
    if (removed)
        *removed = nullptr;
    NodeBase* a = Backing(attribute);
    if (!a || a->Type() != NODE_ATTRIBUTE)
        return Fail(E_INVALIDARG, L"The node is not an attribute");
    // A declaration has no libxml2 node, so its owner is compared through declOwner; an ordinary
    // attribute is compared through its parent.
    bool mine = a->IsDeclaration() ? a->declOwner == node : (a->node && a->node->parent == node);
    if (!mine)
        return Fail(E_INVALIDARG, L"The attribute does not belong to this element");
    BSTR name = nullptr;
    HRESULT hr = node_ops::NodeName(*a, &name);
    if (FAILED(hr))
        return hr;
    IXMLDOMNode* gone = nullptr;
    // Removal goes by qualified name, such as "xmlns:p", which serves declarations and attributes
    // alike.
    hr = owner->RemoveAttribute(node, View(name), &gone);
    SysFreeString(name);
    if (gone) {
        if (removed)
            gone->QueryInterface(uuidof<IXMLDOMAttribute>(), reinterpret_cast<void**>(removed));
        gone->Release();
    }
    return hr;
}

HRESULT Element::getElementsByTagName(BSTR tagName, IXMLDOMNodeList** result)
{
    return node_ops::ElementsByTagName(*this, tagName, result);
}

} // namespace platform::xml
