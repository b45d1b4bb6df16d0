// Internal: the live attribute collection of an element (attributes):
// its namespace declarations first, then its attributes in order.
#pragma once

#include "platform/msxml/impl/nodebase.h"

namespace platform::xml {

class AttributeMap final : public DispatchObject<IXMLDOMNamedNodeMap> {
public:
    explicit AttributeMap(NodeBase& element);

    HRESULT STDMETHODCALLTYPE getNamedItem(BSTR name, IXMLDOMNode** item) override;
    HRESULT STDMETHODCALLTYPE setNamedItem(IXMLDOMNode* item, IXMLDOMNode** result) override;
    HRESULT STDMETHODCALLTYPE removeNamedItem(BSTR name, IXMLDOMNode** removed) override;
    HRESULT STDMETHODCALLTYPE get_item(LONG index, IXMLDOMNode** item) override;
    HRESULT STDMETHODCALLTYPE get_length(LONG* length) override;
    HRESULT STDMETHODCALLTYPE nextNode(IXMLDOMNode** next) override;
    HRESULT STDMETHODCALLTYPE reset() override;

protected:
    void* Find(REFIID iid) override { return iid == uuidof<IXMLDOMNamedNodeMap>() ? Self() : nullptr; }

private:
    IXMLDOMNodePtr m_keep;
    NodeBase& m_element;
    LONG m_cursor = 0;
};

} // namespace platform::xml
