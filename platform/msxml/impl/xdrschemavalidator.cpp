/*
 * Validates a DOM document against a schema collection by running an XdrValidator over the libxml2
 * tree and translating its fault into a ValidationError. The validator asks for schemas by URI
 * through a callback: a SchemaCache answers with its compiled schemas, and a collection of another
 * implementation has its nodes compiled by CompileForeign and kept for this one call.
 */
#include "platform/msxml/impl/xdrschemavalidator.h"

#include "platform/msxml/impl/document.h"
#include "platform/msxml/parseerrors.h"
#include "platform/msxml/impl/schemacache.h"
#include "platform/msxml/impl/xdrvalidator.h"

namespace platform::xml {

namespace {

// A collection of another implementation: its schemas are compiled here,
// once per validation.
std::shared_ptr<const XdrSchema> CompileForeign(IXMLDOMSchemaCollection* schemas, const std::string& uri)
{
    BSTR name = SysAllocString(FromUtf8(uri).c_str());
    IXMLDOMNode* node = nullptr;
    HRESULT hr = schemas->get(name, &node);
    SysFreeString(name);
    // Takes over the reference that get returned without adding one, so it is released on each
    // path below.
    IXMLDOMNodePtr keep(node, false);
    if (FAILED(hr) || !node)
        return nullptr;
    NodeBase* backing = Backing(node);
    if (!backing || !backing->node)
        return nullptr;
    // The node may be a document or an element; Compile takes only the element.
    xmlNodePtr root = backing->node->type == XML_DOCUMENT_NODE ? xmlDocGetRootElement(reinterpret_cast<xmlDocPtr>(backing->node)) : backing->node;
    std::string why;
    return XdrSchema::Compile(root, why);
}

} // namespace

XdrSchemaValidator& XdrSchemaValidator::Instance()
{
    static XdrSchemaValidator instance;
    return instance;
}

bool XdrSchemaValidator::Validate(IXMLDOMDocument2* document, IXMLDOMSchemaCollection* schemas, ValidationError& error)
{
    auto* doc = dynamic_cast<Document*>(Backing(document));
    if (!doc || !schemas)
        return true;
    auto* cache = dynamic_cast<SchemaCache*>(schemas);
    std::map<std::string, std::shared_ptr<const XdrSchema>> foreign;
    XdrValidator validator([&](const std::string& uri) -> std::shared_ptr<const XdrSchema> {
        if (cache)
            return cache->Compiled(FromUtf8(uri));
        // A null result is stored too, so a URI without a usable schema is looked up only once per
        // validation.
        auto it = foreign.find(uri);
        if (it == foreign.end())
            it = foreign.emplace(uri, CompileForeign(schemas, uri)).first;
        return it->second;
    });
    XdrValidator::Error fault;
    if (validator.Validate(doc->Doc(), fault))
        return true;
    error.errorCode = parse_error::kValidation;
    error.reason = FromUtf8(fault.reason);
    error.node = nullptr;
    if (fault.node)
        if (NodeBase* object = doc->ObjectFor(fault.node))
            error.node = object->Interface();
    return false;
}

} // namespace platform::xml
