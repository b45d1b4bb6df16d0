// Internal: a fixed list of nodes (the result of a selection); the nodes
// stay valid while the list lives, even when they leave the tree.
#pragma once

#include "platform/msxml/impl/dispatchobject.h"

#include <vector>

namespace platform::xml {

class NodeSnapshot final : public DispatchObject<IXMLDOMNodeList> {
public:
    explicit NodeSnapshot(std::vector<IXMLDOMNodePtr> nodes) : m_nodes(std::move(nodes)) {}

    HRESULT STDMETHODCALLTYPE get_item(LONG index, IXMLDOMNode** item) override;
    HRESULT STDMETHODCALLTYPE get_length(LONG* length) override;
    HRESULT STDMETHODCALLTYPE nextNode(IXMLDOMNode** next) override;
    HRESULT STDMETHODCALLTYPE reset() override;

protected:
    void* Find(REFIID iid) override { return iid == uuidof<IXMLDOMNodeList>() ? Self() : nullptr; }

private:
    std::vector<IXMLDOMNodePtr> m_nodes;
    std::size_t m_cursor = 0;
};

} // namespace platform::xml
