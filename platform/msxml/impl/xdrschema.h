// Internal: one compiled XDR schema (XML-Data Reduced): its element types and
// attribute types. References to types of other schemas stay namespace
// URIs; the validator finds those schemas when it meets them.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/msxml/impl/xdrcontentmodel.h"
#include "platform/msxml/impl/xdrdatatype.h"

struct _xmlNode;

namespace platform::xml {

class XdrSchema {
public:
    static constexpr const char* kXdrNamespace = "urn:schemas-microsoft-com:xml-data";
    static constexpr const char* kDatatypesNamespace = "urn:schemas-microsoft-com:datatypes";

    enum class Content { Empty, TextOnly, EltOnly, Mixed };

    struct AttributeType {
        std::string name;
        std::optional<XdrDatatype> type;
        std::optional<std::string> defaultValue;
        bool required = false;
    };

    // An attribute that an element type allows. ns is empty for an
    // attribute of the schema itself (written without prefix in a
    // document), else the URI of the schema whose attribute type it is.
    struct AttributeUse {
        XdrName type;
        std::optional<bool> required;
        std::optional<std::string> defaultValue;
    };

    struct ElementType {
        std::string name;
        Content content = Content::Mixed;
        bool open = true;
        std::optional<XdrDatatype> type;
        std::map<std::string, AttributeType> localAttributes;
        std::vector<AttributeUse> attributes;
        XdrContentModel model;
    };

    // Compiles a Schema element. Returns nothing and sets error when the
    // element is no valid schema.
    static std::shared_ptr<const XdrSchema> Compile(_xmlNode* schemaElement, std::string& error);

    const std::string& GetName() const { return name_; }
    const ElementType* FindElementType(const std::string& name) const;
    const AttributeType* FindAttributeType(const std::string& name) const;
    // The attribute type an element type's use refers to inside this schema
    // (its own declaration first, then the schema's); null for a use of
    // another schema's type.
    const AttributeType* FindLocalAttributeType(const ElementType& element, const AttributeUse& use) const;

private:
    std::string name_;
    std::map<std::string, ElementType> elements_;
    std::map<std::string, AttributeType> attributes_;
};

}  // namespace platform::xml
