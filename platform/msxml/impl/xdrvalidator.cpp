/*
 * Walks a libxml2 tree from its root and checks each element whose namespace resolves to an XDR
 * schema: first its attributes, then its content, then its child elements. Validate sets the
 * document, the error target and the ID collections for one run, and the private checks rely on
 * them. A failed check goes through Fail, and its false travels straight up, so the first fault
 * ends the walk. ID references are compared after the walk, since a reference may precede its ID.
 * The tree is changed too: added default attributes stay even when a later check fails.
 */
#include "platform/msxml/impl/xdrvalidator.h"

#include <cstring>
#include <libxml/tree.h>

namespace platform::xml {

namespace {

// sizeof of this array counts the terminating NUL, so it is 10 for 9 characters. FindSchema relies
// on that: index 9 is the character after the prefix, index 10 the one after a '#'. A pointer in
// place of the array would break both offsets.
const char kXSchemaPrefix[] = "x-schema:";
const char kXmlNamespace[] = "http://www.w3.org/XML/1998/namespace";

// A node without a namespace gives an empty string, which FindSchema takes as "no schema".
std::string NsOf(const xmlNode* n) { return n->ns && n->ns->href ? reinterpret_cast<const char*>(n->ns->href) : ""; }
std::string NsOf(const xmlAttr* a) { return a->ns && a->ns->href ? reinterpret_cast<const char*>(a->ns->href) : ""; }

std::string QName(const xmlNode* n)
{
    std::string local = reinterpret_cast<const char*>(n->name);
    if (n->ns && n->ns->prefix) return std::string(reinterpret_cast<const char*>(n->ns->prefix)) + ":" + local;
    return local;
}

std::string QName(const xmlAttr* a)
{
    std::string local = reinterpret_cast<const char*>(a->name);
    if (a->ns && a->ns->prefix) return std::string(reinterpret_cast<const char*>(a->ns->prefix)) + ":" + local;
    return local;
}

// The value may be spread over several child nodes; xmlNodeListGetString joins them and, through
// the 1, replaces entity references by their text. Its result is allocated and freed here; null
// becomes an empty string.
std::string ValueOf(xmlAttr* a)
{
    xmlChar* v = xmlNodeListGetString(a->doc, a->children, 1);
    std::string s = v ? reinterpret_cast<const char*>(v) : "";
    if (v) xmlFree(v);
    return s;
}

// Null counts as whitespace, so a text node without content is not taken for text in
// ValidateContent.
bool IsWhitespace(const xmlChar* s)
{
    if (!s) return true;
    for (; *s; ++s)
        if (*s != ' ' && *s != '\t' && *s != '\r' && *s != '\n') return false;
    return true;
}

bool IsXdrSchemaElement(const xmlNode* n)
{
    return n->type == XML_ELEMENT_NODE && NsOf(n) == XdrSchema::kXdrNamespace &&
           std::strcmp(reinterpret_cast<const char*>(n->name), "Schema") == 0;
}

// Searches depth first in document order, going through n, what lies below it, then its siblings,
// so the first match wins when two schemas share a name. On one Schema element the name is tried
// before the id, and either is enough.
xmlNode* FindSchemaElement(xmlNode* n, const std::string& name)
{
    for (; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        if (IsXdrSchemaElement(n)) {
            for (const char* key : {"name", "id"}) {
                xmlChar* v = xmlGetNoNsProp(n, reinterpret_cast<const xmlChar*>(key));
                bool match = v && name == reinterpret_cast<const char*>(v);
                // The property is a copy, so it is compared first and freed before the return.
                if (v) xmlFree(v);
                if (match) return n;
            }
        }
        if (xmlNode* found = FindSchemaElement(n->children, name)) return found;
    }
    return nullptr;
}

std::string Join(const std::vector<std::string>& parts)
{
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += ", ";
        out += p;
    }
    return out;
}

}  // namespace

XdrValidator::XdrValidator(Resolver resolver) : resolver_(std::move(resolver)) {}

// Always returns false, so a check can record its fault and leave in one return statement.
// xmlGetLineNo gives -1 for an unknown line, which becomes 0. error_ must be set, so this may run
// only within Validate.
bool XdrValidator::Fail(xmlNode* node, const std::string& reason)
{
    error_->reason = reason;
    error_->node = node;
    error_->line = node ? xmlGetLineNo(node) : 0;
    if (error_->line < 0) error_->line = 0;
    return false;
}

// Messages show the prefix that is in scope at context for the name's URI. When the search finds
// no declaration, or a default one without a prefix, the local part stands alone.
std::string XdrValidator::DisplayName(xmlNode* context, const XdrName& name) const
{
    if (name.ns.empty()) return name.local;
    xmlNs* ns = xmlSearchNsByHref(doc_, context, reinterpret_cast<const xmlChar*>(name.ns.c_str()));
    if (ns && ns->prefix) return std::string(reinterpret_cast<const char*>(ns->prefix)) + ":" + name.local;
    return name.local;
}

// Compiles an inline schema at its first use and keeps it in inline_, so later elements of the
// document neither search nor compile again. A failure is not kept; FindSchema turns its text into
// the fault that ends the run.
std::shared_ptr<const XdrSchema> XdrValidator::FindInline(const std::string& name, std::string& error)
{
    auto it = inline_.find(name);
    if (it != inline_.end()) return it->second;
    xmlNode* element = FindSchemaElement(xmlDocGetRootElement(doc_), name);
    if (!element) {
        error = "The inline schema '" + name + "' is not in the document.";
        return nullptr;
    }
    std::string why;
    auto schema = XdrSchema::Compile(element, why);
    if (!schema) {
        error = "The inline schema '" + name + "' is not valid: " + why;
        return nullptr;
    }
    inline_[name] = schema;
    return schema;
}

// There are three outcomes: true with a schema, true with null for a namespace that goes
// unchecked, and false after Fail, so callers test both. "x-schema:#books" asks FindInline for
// "books"; "x-schema:books.xml" must be known to the resolver; another URI may stay without a
// schema.
bool XdrValidator::FindSchema(xmlNode* where, const std::string& uri, std::shared_ptr<const XdrSchema>& schema)
{
    schema = nullptr;
    if (uri.empty()) return true;
    // rfind at position 0 can match only at the start, which makes it a prefix test.
    if (uri.rfind(kXSchemaPrefix, 0) == 0 && uri.size() > sizeof(kXSchemaPrefix) - 1 && uri[sizeof(kXSchemaPrefix) - 1] == '#') {
        std::string error;
        schema = FindInline(uri.substr(sizeof(kXSchemaPrefix)), error);
        return schema ? true : Fail(where, error);
    }
    schema = resolver_ ? resolver_(uri) : nullptr;
    if (!schema && uri.rfind(kXSchemaPrefix, 0) == 0)
        return Fail(where, "The schema '" + uri + "' is not in the schema cache.");
    return true;
}

// Schemas, IDs and references belong to one document, so they are cleared before each run; one
// instance cannot run two validations at once. A null document or one without a root counts as
// valid. References are checked only after the walk succeeds.
bool XdrValidator::Validate(xmlDoc* doc, Error& error)
{
    doc_ = doc;
    error_ = &error;
    error = Error();
    inline_.clear();
    ids_.clear();
    idrefs_.clear();
    xmlNode* root = doc ? xmlDocGetRootElement(doc) : nullptr;
    bool ok = !root || (ValidateNode(root) && CheckIdReferences());
    doc_ = nullptr;
    error_ = nullptr;
    return ok;
}

// Bound's uri is never empty here, because FindSchema gives no schema for an empty URI. The
// namespace comparisons in the attribute and content checks build on that.
bool XdrValidator::ValidateNode(xmlNode* node)
{
    std::shared_ptr<const XdrSchema> schema;
    std::string uri = NsOf(node);
    if (!FindSchema(node, uri, schema)) return false;
    if (schema) {
        const XdrSchema::ElementType* type = schema->FindElementType(reinterpret_cast<const char*>(node->name));
        if (!type)
            return Fail(node, "Element '" + QName(node) + "' is not declared in the schema '" + uri + "'.");
        return ValidateElement(node, Bound{schema, uri}, *type);
    }
    // Not checked itself; what lies below it may be.
    for (xmlNode* c = node->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && !ValidateNode(c)) return false;
    return true;
}

// Content is checked against this element's type by looking at direct children only. Each child
// then goes back to ValidateNode, which finds the schema anew from the child's own namespace, so a
// child may switch to another schema.
bool XdrValidator::ValidateElement(xmlNode* node, const Bound& bound, const XdrSchema::ElementType& type)
{
    if (!ValidateAttributes(node, bound, type) || !ValidateContent(node, bound, type)) return false;
    for (xmlNode* c = node->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && !ValidateNode(c)) return false;
    return true;
}

// what is the subject of the message, such as "Element 'a'". A value without a datatype passes.
// IDs go into ids_, where a failed insert means a repeat within the document; references are only
// queued, with their element, for CheckIdReferences.
bool XdrValidator::CheckValue(xmlNode* node, const std::string& what, const std::optional<XdrDatatype>& type, const std::string& value)
{
    if (!type) return true;
    std::string why;
    if (!type->Check(value, why))
        return Fail(node, what + " has the value '" + value + "', which is not " + why + ".");
    switch (type->GetKind()) {
    case XdrDatatype::Kind::Id:
        for (const auto& id : type->Tokens(value))
            if (!ids_.insert(id).second) return Fail(node, what + " repeats the ID '" + id + "'.");
        break;
    case XdrDatatype::Kind::IdRef:
    case XdrDatatype::Kind::IdRefs:
        for (const auto& ref : type->Tokens(value)) idrefs_.emplace_back(ref, node);
        break;
    default:
        break;
    }
    return true;
}

// The queue keeps the order of the walk, so the first unresolved reference in that order is
// reported, at the element that holds it.
bool XdrValidator::CheckIdReferences()
{
    for (const auto& [ref, node] : idrefs_)
        if (!ids_.count(ref))
            return Fail(node, "Element '" + QName(node) + "' refers to the ID '" + ref + "', which no element of the document has.");
    return true;
}

// A null schema is a fault here, although FindSchema accepts it, because the attribute's
// declaration could not be read. After a true return result is never null, and the callers
// dereference it without a test.
bool XdrValidator::ResolveAttributeType(xmlNode* node, const Bound& bound, const XdrSchema::ElementType& type,
                                        const XdrSchema::AttributeUse& use, const XdrSchema::AttributeType*& result)
{
    result = nullptr;
    if (use.type.ns.empty()) {
        result = bound.schema->FindLocalAttributeType(type, use);
    } else if (use.type.ns == bound.uri) {
        result = bound.schema->FindAttributeType(use.type.local);
    } else {
        std::shared_ptr<const XdrSchema> other;
        if (!FindSchema(node, use.type.ns, other)) return false;
        if (!other) return Fail(node, "The schema '" + use.type.ns + "' of attribute '" + use.type.local + "' is not available.");
        result = other->FindAttributeType(use.type.local);
    }
    if (!result)
        return Fail(node, "The attribute type '" + use.type.local + "' used by element '" + QName(node) + "' is not declared in the schema '" +
                              (use.type.ns.empty() ? bound.uri : use.type.ns) + "'.");
    return true;
}

// Works in two passes. The first goes through the attributes the element has and marks the
// declared uses they match in present; the second goes through the unmarked uses and adds a
// default or reports a required one.
bool XdrValidator::ValidateAttributes(xmlNode* node, const Bound& bound, const XdrSchema::ElementType& type)
{
    const std::string element = QName(node);
    std::vector<char> present(type.attributes.size(), 0);

    for (xmlAttr* a = node->properties; a; a = a->next) {
        std::string ns = NsOf(a);
        if (ns == kXmlNamespace) continue;
        std::string local = reinterpret_cast<const char*>(a->name);
        // An unprefixed attribute and one in the schema's namespace are both its own: with p bound
        // to bound.uri, x and p:x match the same use. An attribute of another namespace matches
        // only a use that names that namespace.
        bool own = ns.empty() || ns == bound.uri;
        int found = -1;
        for (size_t i = 0; i < type.attributes.size(); ++i) {
            const auto& ref = type.attributes[i].type;
            bool refOwn = ref.ns.empty() || ref.ns == bound.uri;
            if (ref.local == local && (own ? refOwn : ref.ns == ns)) {
                found = static_cast<int>(i);
                break;
            }
        }
        std::string what = "Attribute '" + QName(a) + "' of element '" + element + "'";
        if (found >= 0) {
            present[found] = 1;
            const XdrSchema::AttributeType* at = nullptr;
            if (!ResolveAttributeType(node, bound, type, type.attributes[found], at)) return false;
            if (!CheckValue(node, what, at->type, ValueOf(a))) return false;
            continue;
        }
        if (!type.open || own)
            return Fail(node, "Attribute '" + QName(a) + "' is not declared for element '" + element + "'.");
        // Open model: a foreign attribute is welcome, and checked when its
        // schema declares it.
        std::shared_ptr<const XdrSchema> other;
        if (!FindSchema(node, ns, other)) return false;
        if (other)
            if (const XdrSchema::AttributeType* at = other->FindAttributeType(local))
                if (!CheckValue(node, what, at->type, ValueOf(a))) return false;
    }

    for (size_t i = 0; i < type.attributes.size(); ++i) {
        if (present[i]) continue;
        const auto& use = type.attributes[i];
        const XdrSchema::AttributeType* at = nullptr;
        if (!ResolveAttributeType(node, bound, type, use, at)) return false;
        // What the use states wins over the attribute type. The default is looked at before
        // required, so an absent attribute that has both is filled in and is no fault.
        bool required = use.required.value_or(at->required);
        std::optional<std::string> fallback = use.defaultValue ? use.defaultValue : at->defaultValue;
        if (fallback) {
            const xmlChar* name = reinterpret_cast<const xmlChar*>(use.type.local.c_str());
            if (use.type.ns.empty() || use.type.ns == bound.uri) {
                xmlSetNsProp(node, nullptr, name, reinterpret_cast<const xmlChar*>(fallback->c_str()));
            } else {
                const xmlChar* href = reinterpret_cast<const xmlChar*>(use.type.ns.c_str());
                xmlNs* ns = xmlSearchNsByHref(doc_, node, href);
                // A default namespace declaration does not apply to attributes, so a prefix is
                // needed. Without one in scope, ns0, ns1 and so on are tried until a free one is
                // found and declared on this element; with ns0 taken, the attribute is written as
                // ns1:name.
                for (int n = 0; (!ns || !ns->prefix) && n < 1000; ++n) {
                    std::string prefix = "ns" + std::to_string(n);
                    if (!xmlSearchNs(doc_, node, reinterpret_cast<const xmlChar*>(prefix.c_str())))
                        ns = xmlNewNs(node, href, reinterpret_cast<const xmlChar*>(prefix.c_str()));
                }
                xmlSetNsProp(node, ns, name, reinterpret_cast<const xmlChar*>(fallback->c_str()));
            }
            continue;
        }
        if (required)
            return Fail(node, "Element '" + element + "' is missing the required attribute '" + DisplayName(node, use.type) + "'.");
    }
    return true;
}

bool XdrValidator::ValidateContent(xmlNode* node, const Bound& bound, const XdrSchema::ElementType& type)
{
    const std::string element = QName(node);
    std::string text;
    bool hasText = false;
    std::vector<xmlNode*> children;
    for (xmlNode* c = node->children; c; c = c->next) {
        if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
            // Text is joined across the nodes that split it: text 12, a comment and text 3 give
            // the value 123. Indentation does not set hasText, but stays in text for the datatype
            // check.
            if (c->content) text += reinterpret_cast<const char*>(c->content);
            hasText = hasText || !IsWhitespace(c->content);
        } else if (c->type == XML_ELEMENT_NODE) {
            children.push_back(c);
        }
    }

    switch (type.content) {
    case XdrSchema::Content::Empty:
        if (!children.empty())
            return Fail(children.front(), "Element '" + element + "' must be empty, but it contains element '" + QName(children.front()) + "'.");
        if (hasText) return Fail(node, "Element '" + element + "' must be empty, but it contains text.");
        return true;
    case XdrSchema::Content::TextOnly:
        if (!children.empty())
            return Fail(children.front(), "Element '" + element + "' may contain only text, but it contains element '" + QName(children.front()) + "'.");
        return CheckValue(node, "Element '" + element + "'", type.type, text);
    case XdrSchema::Content::EltOnly:
        if (hasText) return Fail(node, "Element '" + element + "' may contain only elements, but it contains text.");
        break;
    case XdrSchema::Content::Mixed:
        break;
    }

    // names and matched grow together, so the index that Match reports leads back to the child.
    // Skipped children are in neither.
    std::vector<XdrName> names;
    std::vector<xmlNode*> matched;
    // The model names the schema's own element types without a namespace;
    // an element without namespace is never one of them.
    auto display = [&](const XdrName& n) { return DisplayName(node, n.ns.empty() ? XdrName{bound.uri, n.local} : n); };
    for (xmlNode* c : children) {
        XdrName name{NsOf(c), reinterpret_cast<const char*>(c->name)};
        XdrName key = name;
        // A child in the schema's namespace gets the empty namespace that the model uses. A child
        // that truly has none would look the same, so it gets a marker character that XML does not
        // allow in a URI, and the lookup fails.
        key.ns = name.ns == bound.uri ? "" : (name.ns.empty() ? std::string("\x01") : name.ns);
        if (type.model.Declares(key)) {
            name = key;
            names.push_back(name);
            matched.push_back(c);
            continue;
        }
        // The model is asked first, so a foreign element that it declares still takes part in the
        // order. The others are skipped here, and ValidateElement visits them later.
        if (type.open && !name.ns.empty() && name.ns != bound.uri) continue;  // foreign content of an open model
        std::vector<std::string> allowed;
        for (const auto& n : type.model.Names()) allowed.push_back(display(n));
        return Fail(c, "Element '" + QName(c) + "' is not allowed in element '" + element + "'." +
                           (allowed.empty() ? std::string(" It allows no child elements.") : " Allowed: " + Join(allowed) + "."));
    }

    size_t failedAt = 0;
    std::vector<XdrName> expected;
    if (type.model.Match(names, failedAt, expected)) return true;
    std::vector<std::string> shown;
    for (const auto& n : expected) shown.push_back(display(n));
    std::string expecting = shown.empty() ? std::string(" Expecting no further element.") : " Expecting: " + Join(shown) + ".";
    // With two matched children, a failedAt of 1 blames the second as out of place. A failedAt of
    // 2 lies past the end: the model wanted more, so the parent is reported as incomplete.
    if (failedAt < matched.size())
        return Fail(matched[failedAt], "Element '" + QName(matched[failedAt]) + "' is unexpected at this place in element '" + element + "'." + expecting);
    return Fail(node, "Element '" + element + "' is incomplete." + expecting);
}

}  // namespace platform::xml
