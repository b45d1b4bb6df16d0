// Internal: the live list of a node's children (childNodes).
#pragma once

#include "platform/msxml/impl/nodebase.h"

namespace platform::xml {

class ChildList final : public DispatchObject<IXMLDOMNodeList> {
public:
    explicit ChildList(NodeBase& parent);

    HRESULT STDMETHODCALLTYPE get_item(LONG index, IXMLDOMNode** item) override;
    HRESULT STDMETHODCALLTYPE get_length(LONG* length) override;
    HRESULT STDMETHODCALLTYPE nextNode(IXMLDOMNode** next) override;
    HRESULT STDMETHODCALLTYPE reset() override;

protected:
    void* Find(REFIID iid) override;

private:
    xmlNodePtr First() const;

    IXMLDOMNodePtr m_keep; // keeps the parent (and its document) alive
    NodeBase& m_parent;
    LONG m_cursor = 0;
};

} // namespace platform::xml
