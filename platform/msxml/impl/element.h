// Internal: element node objects.
#pragma once

#include "platform/msxml/impl/nodebase.h"

namespace platform::xml {

// The object adds no fields: NodeObject supplies the IXMLDOMNode methods and the binding to the
// tree, and only the element's own methods are declared here.
class Element final : public NodeObject<IXMLDOMElement> {
public:
    // Leaves holdsOwner at its default of true, so the object adds a reference to the document and
    // gives it back when destroyed.
    Element(Document* owner, xmlNodePtr node) : NodeObject(owner, node) {}

    HRESULT STDMETHODCALLTYPE get_tagName(BSTR* name) override;
    HRESULT STDMETHODCALLTYPE getAttribute(BSTR name, VARIANT* value) override;
    HRESULT STDMETHODCALLTYPE setAttribute(BSTR name, VARIANT value) override;
    HRESULT STDMETHODCALLTYPE removeAttribute(BSTR name) override;
    HRESULT STDMETHODCALLTYPE getAttributeNode(BSTR name, IXMLDOMAttribute** attribute) override;
    HRESULT STDMETHODCALLTYPE setAttributeNode(IXMLDOMAttribute* attribute, IXMLDOMAttribute** replaced) override;
    HRESULT STDMETHODCALLTYPE removeAttributeNode(IXMLDOMAttribute* attribute, IXMLDOMAttribute** removed) override;
    HRESULT STDMETHODCALLTYPE getElementsByTagName(BSTR tagName, IXMLDOMNodeList** result) override;
};

} // namespace platform::xml
