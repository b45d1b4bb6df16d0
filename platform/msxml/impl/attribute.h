// Internal: attribute node objects, including namespace declarations shown
// as attributes.
#pragma once

#include "platform/msxml/impl/nodebase.h"

namespace platform::xml {

class Attribute final : public NodeObject<IXMLDOMAttribute> {
public:
    Attribute(Document* owner, xmlAttrPtr attr);
    // A namespace declaration of element (null when no element declares it).
    Attribute(Document* owner, xmlNodePtr element, xmlNsPtr declaration);

    HRESULT STDMETHODCALLTYPE get_name(BSTR* name) override;
    HRESULT STDMETHODCALLTYPE get_value(VARIANT* value) override;
    HRESULT STDMETHODCALLTYPE put_value(VARIANT value) override;
};

} // namespace platform::xml
