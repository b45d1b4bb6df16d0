/*
 * Routes an attribute's name and value to the shared node operations, for both of its forms: a
 * libxml2 attribute and a namespace declaration.
 */
#include "platform/msxml/impl/attribute.h"

#include "platform/msxml/impl/treeops.h"

namespace platform::xml {

Attribute::Attribute(Document* owner, xmlAttrPtr attr) : NodeObject(owner, AsNode(attr)) {}

Attribute::Attribute(Document* owner, xmlNodePtr element, xmlNsPtr declaration) : NodeObject(owner, nullptr)
{
    // A declaration object has no node; decl and declOwner stand in for it.
    decl = declaration;
    declOwner = element;
}

HRESULT Attribute::get_name(BSTR* name)
{
    return node_ops::NodeName(*this, name);
}

HRESULT Attribute::get_value(VARIANT* value)
{
    return node_ops::NodeValue(*this, value);
}

HRESULT Attribute::put_value(VARIANT value)
{
    return node_ops::PutNodeValue(*this, value);
}

} // namespace platform::xml
