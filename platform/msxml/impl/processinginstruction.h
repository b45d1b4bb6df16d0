// Internal: processing-instruction node objects (the XML declaration too).
#pragma once

#include "platform/msxml/impl/nodebase.h"
#include "platform/msxml/impl/treeops.h"

namespace platform::xml {

// Presents a libxml2 processing-instruction node as a COM object. The target is the node's name
// and the data its content; both are read from the tree at each call, and put_data writes to that
// same node.
class ProcessingInstruction final : public NodeObject<IXMLDOMProcessingInstruction> {
public:
    ProcessingInstruction(Document* owner, xmlNodePtr node) : NodeObject(owner, node) {}

    HRESULT STDMETHODCALLTYPE get_target(BSTR* target) override { return ReturnString(Wide(node->name), target); }
    HRESULT STDMETHODCALLTYPE get_data(BSTR* data) override { return ReturnString(Wide(node->content), data); }
    HRESULT STDMETHODCALLTYPE put_data(BSTR data) override
    {
        SetContent(node, Narrow(View(data)));
        return S_OK;
    }
};

} // namespace platform::xml
