/*
 * Keeps the process-wide schema validator, falling back to the XDR one when null is set, and
 * reports the source line of a DOM node.
 */
#include "platform/msxml/impl/nodebase.h"
#include "platform/msxml/impl/validator.h"
#include "platform/msxml/impl/xdrschemavalidator.h"

#include <atomic>

namespace platform::xml {

namespace {
std::atomic<SchemaValidator*> g_validator{nullptr};
}

void SetSchemaValidator(SchemaValidator* validator)
{
    g_validator.store(validator);
}

SchemaValidator* CurrentValidator()
{
    SchemaValidator* installed = g_validator.load();
    return installed ? installed : &XdrSchemaValidator::Instance();
}

LONG GetSourceLine(IXMLDOMNode* node)
{
    NodeBase* n = Backing(node);
    if (!n)
        return 0;
    // A namespace declaration or an attribute reports the line of its element; 0 means that no
    // line is known.
    xmlNodePtr x = n->decl ? n->declOwner : n->node;
    if (x && x->type == XML_ATTRIBUTE_NODE)
        x = x->parent;
    if (!x || x->type == XML_DOCUMENT_NODE)
        return 0;
    long line = xmlGetLineNo(x);
    return line > 0 ? static_cast<LONG>(line) : 0;
}

} // namespace platform::xml
