/*
 * Compiles the Schema element of an XDR document, held as a libxml2 tree, into an XdrSchema, or
 * stops at the first fault with a message. Compile walks the top-level declarations and lets a
 * Compiler read each AttributeType and ElementType into a plain struct, which then goes into a map
 * by name. References are checked in a second pass, when both maps are complete, so declarations
 * may come in any order. Names from other namespaces keep their URI and are not looked up here.
 * The Compiler carries the list of element references from the first pass to the second.
 */
#include "platform/msxml/impl/xdrschema.h"

#include <cstring>
#include <libxml/tree.h>

namespace platform::xml {

namespace {

std::string NsOf(const xmlNode* n) { return n->ns && n->ns->href ? reinterpret_cast<const char*>(n->ns->href) : ""; }
std::string NameOf(const xmlNode* n) { return reinterpret_cast<const char*>(n->name); }

bool IsXdr(const xmlNode* n, const char* local)
{
    // The type test comes first, so that text and comments between declarations are passed over
    // before name and namespace are read.
    return n->type == XML_ELEMENT_NODE && NsOf(n) == XdrSchema::kXdrNamespace && std::strcmp(reinterpret_cast<const char*>(n->name), local) == 0;
}

std::optional<std::string> Attr(xmlNode* n, const char* name)
{
    // libxml2 returns an allocated copy that must go back through xmlFree. A missing attribute
    // gives nullopt and an empty one an empty string; ReadOccurs relies on the difference, where
    // missing means the fallback and empty is an error.
    xmlChar* v = xmlGetNoNsProp(n, reinterpret_cast<const xmlChar*>(name));
    if (!v) return std::nullopt;
    std::string s = reinterpret_cast<const char*>(v);
    xmlFree(v);
    return s;
}

std::optional<std::string> DtAttr(xmlNode* n, const char* name)
{
    xmlChar* v = xmlGetNsProp(n, reinterpret_cast<const xmlChar*>(name), reinterpret_cast<const xmlChar*>(XdrSchema::kDatatypesNamespace));
    if (!v) return std::nullopt;
    std::string s = reinterpret_cast<const char*>(v);
    xmlFree(v);
    return s;
}

// Reads the schema's declarations; every method returns false with error
// set at the first fault.
class Compiler {
public:
    explicit Compiler(std::string& error) : error_(error) {}

    bool Fail(const std::string& what)
    {
        error_ = what;
        return false;
    }

    // dt:type (and dt:values) given as attributes or as a datatype child.
    bool ReadType(xmlNode* n, const std::string& owner, std::optional<XdrDatatype>& type)
    {
        std::optional<std::string> name = DtAttr(n, "type");
        std::optional<std::string> values = DtAttr(n, "values");
        for (xmlNode* c = n->children; c; c = c->next) {
            if (IsXdr(c, "datatype")) {
                // A datatype child wins over the attributes of the element, each value on its own:
                // dt:type from the child can go with dt:values from the element.
                if (auto t = DtAttr(c, "type")) name = t;
                if (auto v = DtAttr(c, "values")) values = v;
            }
        }
        // Without dt:type the type stays empty, and CheckDefault then accepts any default;
        // dt:values alone has no effect.
        if (!name) return true;
        type = XdrDatatype::FromName(*name, values.value_or(""));
        if (!type) return Fail("'" + owner + "' has the unknown data type '" + *name + "'.");
        if (type->GetKind() == XdrDatatype::Kind::Enumeration && type->GetValues().empty())
            return Fail("'" + owner + "' is an enumeration without dt:values.");
        return true;
    }

    bool ReadRequired(xmlNode* n, const std::string& owner, std::optional<bool>& required)
    {
        auto r = Attr(n, "required");
        // Left unset rather than set to false, so that an attribute use can tell silence from
        // required='no'. ReadAttributeType turns silence into false.
        if (!r) return true;
        if (*r == "yes") required = true;
        else if (*r == "no") required = false;
        else return Fail("'" + owner + "' has required='" + *r + "'; expected yes or no.");
        return true;
    }

    bool ReadAttributeType(xmlNode* n, XdrSchema::AttributeType& a)
    {
        auto name = Attr(n, "name");
        if (!name || name->empty()) return Fail("An AttributeType has no name.");
        a.name = *name;
        if (!ReadType(n, a.name, a.type)) return false;
        std::optional<bool> required;
        if (!ReadRequired(n, a.name, required)) return false;
        a.required = required.value_or(false);
        a.defaultValue = Attr(n, "default");
        return CheckDefault(a.name, a.type, a.defaultValue);
    }

    bool CheckDefault(const std::string& owner, const std::optional<XdrDatatype>& type, const std::optional<std::string>& value)
    {
        std::string why;
        // Without a data type any default is accepted. The message is joined from why, giving for
        // example: The default value '300' of 'n' is not an integer from 0 to 255.
        if (value && type && !type->Check(*value, why))
            return Fail("The default value '" + *value + "' of '" + owner + "' is not " + why + ".");
        return true;
    }

    // A type reference "name" or "prefix:name"; the prefix is resolved by
    // the namespace declarations in scope of the referring element.
    bool ReadReference(xmlNode* n, XdrName& ref)
    {
        auto t = Attr(n, "type");
        if (!t || t->empty()) return Fail("An " + NameOf(n) + " declaration has no type.");
        auto colon = t->find(':');
        if (colon == std::string::npos) {
            // An empty ns stands for this schema and not for a default namespace declaration;
            // Compile checks just these names against its own maps.
            ref = {"", *t};
            return true;
        }
        std::string prefix = t->substr(0, colon);
        // The lookup starts at n and climbs the tree, so a declaration nearer to the reference
        // hides an outer one. With xmlns:p='urn:a' in scope, p:item becomes the pair urn:a and
        // item.
        xmlNs* ns = xmlSearchNs(n->doc, n, reinterpret_cast<const xmlChar*>(prefix.c_str()));
        if (!ns || !ns->href) return Fail("The prefix of '" + *t + "' is not declared.");
        ref = {reinterpret_cast<const char*>(ns->href), t->substr(colon + 1)};
        return true;
    }

    bool ReadOccurs(xmlNode* n, const char* which, int fallback, int& value)
    {
        auto v = Attr(n, which);
        if (!v) {
            value = fallback;
            return true;
        }
        // A star counts only for maxOccurs; in minOccurs it goes on to the digit test and fails.
        if (*v == "*" && std::strcmp(which, "maxOccurs") == 0) {
            value = XdrContentModel::kUnbounded;
            return true;
        }
        // Six digits at most keep stoi within int, with 999999 as the largest count. An empty
        // value must be caught here, as find_first_not_of finds nothing wrong in it and stoi would
        // throw.
        if (v->empty() || v->find_first_not_of("0123456789") != std::string::npos || v->size() > 6)
            return Fail("'" + *v + "' is no valid " + which + ".");
        value = std::stoi(*v);
        return true;
    }

    bool ReadBounds(xmlNode* n, XdrContentModel::Particle& p)
    {
        if (!ReadOccurs(n, "minOccurs", 1, p.minOccurs) || !ReadOccurs(n, "maxOccurs", 1, p.maxOccurs)) return false;
        // Each bound falls back to 1, so minOccurs='2' alone fails because 1 is below 2.
        // kUnbounded is tested by name because it is a marker and not a count.
        if (p.maxOccurs != XdrContentModel::kUnbounded && p.maxOccurs < p.minOccurs)
            return Fail("maxOccurs is below minOccurs.");
        return true;
    }

    bool ReadOrder(xmlNode* n, XdrContentModel::Order fallback, XdrContentModel::Order& order)
    {
        auto o = Attr(n, "order");
        if (!o) order = fallback;
        else if (*o == "seq") order = XdrContentModel::Order::Seq;
        else if (*o == "one") order = XdrContentModel::Order::One;
        else if (*o == "many") order = XdrContentModel::Order::Many;
        else return Fail("order='" + *o + "'; expected seq, one or many.");
        return true;
    }

    // The element and group children of an ElementType or group.
    bool ReadParticles(xmlNode* n, XdrContentModel::Particle& group)
    {
        for (xmlNode* c = n->children; c; c = c->next) {
            if (IsXdr(c, "element")) {
                XdrContentModel::Particle p;
                if (!ReadReference(c, p.name) || !ReadBounds(c, p)) return false;
                // Collected for Compile, since the ElementType may be declared further down.
                elementRefs_.push_back(p.name);
                group.children.push_back(p);
            } else if (IsXdr(c, "group")) {
                XdrContentModel::Particle p;
                p.isGroup = true;
                if (!ReadOrder(c, XdrContentModel::Order::Seq, p.order) || !ReadBounds(c, p)) return false;
                if (!ReadParticles(c, p)) return false;
                // The group is added once its own children are read, because push_back stores a
                // copy.
                group.children.push_back(p);
            } else if (c->type == XML_ELEMENT_NODE && NsOf(c) == XdrSchema::kXdrNamespace &&
                       !IsXdr(c, "description") && !IsXdr(c, "datatype") && !IsXdr(c, "AttributeType") &&
                       !IsXdr(c, "attribute")) {
                // Elements of foreign namespaces do not get here and are ignored, while an
                // unexpected XDR element is an error.
                return Fail("'" + NameOf(c) + "' is not allowed inside " + NameOf(n) + ".");
            }
        }
        return true;
    }

    bool ReadElementType(xmlNode* n, XdrSchema::ElementType& e)
    {
        auto name = Attr(n, "name");
        if (!name || name->empty()) return Fail("An ElementType has no name.");
        e.name = *name;
        if (!ReadType(n, e.name, e.type)) return false;

        auto content = Attr(n, "content");
        // With no content attribute a data type implies textOnly, and without a data type the
        // content is mixed. ReadType must therefore have run before this.
        if (!content) e.content = e.type ? XdrSchema::Content::TextOnly : XdrSchema::Content::Mixed;
        else if (*content == "empty") e.content = XdrSchema::Content::Empty;
        else if (*content == "textOnly") e.content = XdrSchema::Content::TextOnly;
        else if (*content == "eltOnly") e.content = XdrSchema::Content::EltOnly;
        else if (*content == "mixed") e.content = XdrSchema::Content::Mixed;
        else return Fail("ElementType '" + e.name + "' has content='" + *content + "'.");
        if (e.type && e.content != XdrSchema::Content::TextOnly)
            return Fail("ElementType '" + e.name + "' has a data type but its content is not textOnly.");

        auto model = Attr(n, "model");
        if (!model || *model == "open") e.open = true;
        else if (*model == "closed") e.open = false;
        else return Fail("ElementType '" + e.name + "' has model='" + *model + "'.");

        XdrContentModel::Particle root;
        root.isGroup = true;
        bool mixed = e.content == XdrSchema::Content::Mixed;
        // The fallback depends on the content: many for mixed, seq otherwise. An explicit
        // order='seq' or order='one' on mixed content is refused just below.
        if (!ReadOrder(n, mixed ? XdrContentModel::Order::Many : XdrContentModel::Order::Seq, root.order)) return false;
        if (mixed && root.order != XdrContentModel::Order::Many)
            return Fail("ElementType '" + e.name + "' has mixed content, which needs order='many'.");
        if (!ReadParticles(n, root)) return false;
        if (!root.children.empty() && (e.content == XdrSchema::Content::Empty || e.content == XdrSchema::Content::TextOnly))
            // content may be implied by the data type, with no attribute to quote.
            return Fail("ElementType '" + e.name + "' declares child elements but its content is " +
                        (e.content == XdrSchema::Content::Empty ? "empty" : "textOnly") + ".");
        e.model = XdrContentModel(root);

        for (xmlNode* c = n->children; c; c = c->next) {
            if (IsXdr(c, "AttributeType")) {
                XdrSchema::AttributeType a;
                if (!ReadAttributeType(c, a)) return false;
                // emplace leaves an existing entry alone and reports false, which is how a second
                // declaration of a name shows up.
                if (!e.localAttributes.emplace(a.name, a).second)
                    return Fail("ElementType '" + e.name + "' declares the attribute '" + a.name + "' twice.");
            } else if (IsXdr(c, "ElementType")) {
                return Fail("ElementType '" + e.name + "' contains an ElementType.");
            }
        }
        for (xmlNode* c = n->children; c; c = c->next) {
            if (!IsXdr(c, "attribute")) continue;
            XdrSchema::AttributeUse use;
            if (!ReadReference(c, use.type) || !ReadRequired(c, use.type.local, use.required)) return false;
            // The default is stored unchecked: the type it must fit may be a top-level
            // AttributeType that has not been read yet. Compile checks it afterwards.
            use.defaultValue = Attr(c, "default");
            // The names are already resolved, so two prefixes bound to the same URI count as the
            // same attribute.
            for (const auto& other : e.attributes)
                if (other.type == use.type)
                    return Fail("ElementType '" + e.name + "' refers to the attribute '" + use.type.local + "' twice.");
            e.attributes.push_back(use);
        }
        return true;
    }

    std::vector<XdrName> elementRefs_;

private:
    std::string& error_;
};

}  // namespace

std::shared_ptr<const XdrSchema> XdrSchema::Compile(_xmlNode* schemaElement, std::string& error)
{
    if (!schemaElement || !IsXdr(schemaElement, "Schema")) {
        error = "The root element is not an XDR Schema element.";
        return nullptr;
    }
    // Filled through a non-const pointer and handed out as const, so callers cannot change it. An
    // early return drops the half-built schema.
    auto schema = std::make_shared<XdrSchema>();
    schema->name_ = Attr(schemaElement, "name").value_or("");
    Compiler c(error);
    for (xmlNode* n = schemaElement->children; n; n = n->next) {
        if (IsXdr(n, "AttributeType")) {
            AttributeType a;
            if (!c.ReadAttributeType(n, a)) return nullptr;
            if (!schema->attributes_.emplace(a.name, a).second) {
                error = "The attribute type '" + a.name + "' is declared twice.";
                return nullptr;
            }
        } else if (IsXdr(n, "ElementType")) {
            ElementType e;
            if (!c.ReadElementType(n, e)) return nullptr;
            if (!schema->elements_.emplace(e.name, e).second) {
                error = "The element type '" + e.name + "' is declared twice.";
                return nullptr;
            }
        } else if (n->type == XML_ELEMENT_NODE && NsOf(n) == kXdrNamespace && !IsXdr(n, "description")) {
            error = "'" + NameOf(n) + "' is not allowed inside Schema.";
            return nullptr;
        }
    }
    // References inside the schema itself must name what it declares.
    for (const auto& ref : c.elementRefs_) {
        // Runs after the loop, so an element type may refer to itself or to a later one. A name
        // with a URI is left to the validator.
        if (ref.ns.empty() && !schema->FindElementType(ref.local)) {
            error = "The element type '" + ref.local + "' is used but not declared.";
            return nullptr;
        }
    }
    for (const auto& [name, e] : schema->elements_) {
        for (const auto& use : e.attributes) {
            if (!use.type.ns.empty()) continue;
            const AttributeType* a = schema->FindLocalAttributeType(e, use);
            if (!a) {
                error = "ElementType '" + name + "' refers to the undeclared attribute '" + use.type.local + "'.";
                return nullptr;
            }
            std::string why;
            // The default of the use is checked against the type it refers to; the default of the
            // AttributeType itself was checked when it was read.
            if (use.defaultValue && a->type && !a->type->Check(*use.defaultValue, why)) {
                error = "The default value '" + *use.defaultValue + "' of '" + use.type.local + "' is not " + why + ".";
                return nullptr;
            }
        }
    }
    return schema;
}

const XdrSchema::ElementType* XdrSchema::FindElementType(const std::string& name) const
{
    // The pointer refers into the map of this schema and is valid only as long as the schema
    // lives, so callers must hold on to the shared_ptr.
    auto it = elements_.find(name);
    return it == elements_.end() ? nullptr : &it->second;
}

const XdrSchema::AttributeType* XdrSchema::FindAttributeType(const std::string& name) const
{
    auto it = attributes_.find(name);
    return it == attributes_.end() ? nullptr : &it->second;
}

const XdrSchema::AttributeType* XdrSchema::FindLocalAttributeType(const ElementType& element, const AttributeUse& use) const
{
    if (!use.type.ns.empty()) return nullptr;
    auto it = element.localAttributes.find(use.type.local);
    if (it != element.localAttributes.end()) return &it->second;
    return FindAttributeType(use.type.local);
}

}  // namespace platform::xml
