// Internal: validates a parsed document against XDR schemas: every element whose
// namespace has a schema is checked against that schema's element type (its
// attributes, its content and the data types of both), and attributes with
// a default value that a document leaves out are filled in.
//
// Schemas are found by namespace URI through a resolver (the schema cache).
// A namespace "x-schema:#name" names a Schema element inside the document
// itself whose name (or id) is name. A namespace "x-schema:..." that the
// resolver does not know is an error ("not in the schema cache"): a document
// that names a schema expects to be checked against it. Elements of other
// namespaces without a schema are not checked; elements below them are.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/msxml/impl/xdrschema.h"

struct _xmlDoc;
struct _xmlNode;
struct _xmlAttr;

namespace platform::xml {

class XdrValidator {
public:
    using Resolver = std::function<std::shared_ptr<const XdrSchema>(const std::string& namespaceUri)>;

    struct Error {
        std::string reason;  // UTF-8; names the element or attribute and what was expected
        long line = 0;       // of the offending element, 0 when unknown
        _xmlNode* node = nullptr;
    };

    explicit XdrValidator(Resolver resolver);

    // Whether the document is valid; when not, error describes the first
    // fault met in document order. Default attribute values are written
    // into the document as its elements are checked.
    bool Validate(_xmlDoc* doc, Error& error);

private:
    struct Bound {
        std::shared_ptr<const XdrSchema> schema;
        std::string uri;
    };

    bool Fail(_xmlNode* node, const std::string& reason);
    // Finds the schema of a namespace; false (and the error set) for an
    // x-schema namespace without one.
    bool FindSchema(_xmlNode* where, const std::string& uri, std::shared_ptr<const XdrSchema>& schema);
    std::shared_ptr<const XdrSchema> FindInline(const std::string& name, std::string& error);

    bool ValidateNode(_xmlNode* node);
    bool ValidateElement(_xmlNode* node, const Bound& bound, const XdrSchema::ElementType& type);
    bool ValidateAttributes(_xmlNode* node, const Bound& bound, const XdrSchema::ElementType& type);
    bool ValidateContent(_xmlNode* node, const Bound& bound, const XdrSchema::ElementType& type);
    bool ResolveAttributeType(_xmlNode* node, const Bound& bound, const XdrSchema::ElementType& type,
                              const XdrSchema::AttributeUse& use, const XdrSchema::AttributeType*& result);
    bool CheckValue(_xmlNode* node, const std::string& what, const std::optional<XdrDatatype>& type, const std::string& value);
    bool CheckIdReferences();

    std::string DisplayName(_xmlNode* context, const XdrName& name) const;

    Resolver resolver_;
    _xmlDoc* doc_ = nullptr;
    Error* error_ = nullptr;
    std::map<std::string, std::shared_ptr<const XdrSchema>> inline_;
    std::set<std::string> ids_;
    std::vector<std::pair<std::string, _xmlNode*>> idrefs_;
};

}  // namespace platform::xml
