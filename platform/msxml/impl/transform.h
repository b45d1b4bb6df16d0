// Internal: transformNodeToObject for the one stylesheet the system uses,
// the identity transformation (template "@* | node()" copying its match),
// with or without indentation. Other stylesheets are refused (E_NOTIMPL).
#pragma once

#include "platform/msxml/impl/nodebase.h"

namespace platform::xml {

HRESULT IdentityTransform(NodeBase& source, IXMLDOMNode* stylesheet, const VARIANT& output);

} // namespace platform::xml
