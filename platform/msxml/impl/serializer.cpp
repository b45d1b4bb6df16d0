/*
 * Writes a libxml2 node and everything below it as XML text. The output grows as UTF-8 in one
 * string and becomes a wide string only at the end. Node picks the form by node type, and Element
 * calls back into Node for its children, so nesting depth is recursion depth. Text and attribute
 * values pass through Escape. Along the way Writer keeps a stack of the namespace declarations it
 * has written, so that an element gets those its names still need and does not repeat those
 * already in force.
 */
#include "platform/msxml/impl/serializer.h"

#include "platform/msxml/impl/treeops.h"

#include <vector>

namespace platform::xml {
namespace {

// U+FFFD, which stands for a character XML does not allow.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of a character XML 1.0 does not allow at the start of a UTF-8
// text (a control character other than tab, line feed and carriage return,
// or U+FFFE and U+FFFF); 0 for an allowed one. A value may come from
// outside (a text a device sent): it is shown replaced rather than breaking
// the document.
std::size_t Disallowed(std::string_view text)
{
    // The text must not be empty; Escape calls this only while bytes remain.
    const auto c = static_cast<unsigned char>(text[0]);
    if (c < 0x20)
        return c == '\t' || c == '\n' || c == '\r' ? 0 : 1;
    // U+FFFE is EF BF BE and U+FFFF is EF BF BF. Masking off the lowest bit of the third byte
    // turns BF into BE, so one comparison catches both.
    if (text.size() >= 3 && c == 0xEF && static_cast<unsigned char>(text[1]) == 0xBF && (static_cast<unsigned char>(text[2]) & 0xFE) == 0xBE)
        return 3;
    return 0;
}

// The value with each character that `reference` gives a reference for as
// that reference, and every character XML does not allow replaced.
template <class Reference>
void Escape(std::string_view value, std::string& out, Reference reference)
{
    // Works byte by byte: the bytes of a multi-byte character are all 0x80 or above, so they match
    // no reference and are copied unchanged. The bytes 'a', 0x01, '&' come out of EscapeText as
    // "a", U+FFFD, "&amp;".
    for (std::size_t at = 0; at < value.size();) {
        if (const std::size_t length = Disallowed(value.substr(at))) {
            out += kReplacement;
            at += length;
            continue;
        }
        const char c = value[at++];
        if (const char* ref = reference(c))
            out += ref;
        else
            out += c;
    }
}

// Content that has no references (a CDATA section, a comment).
void Allowed(std::string_view value, std::string& out)
{
    Escape(value, out, [](char) -> const char* { return nullptr; });
}

void EscapeAttribute(std::string_view value, std::string& out)
{
    Escape(value, out, [](char c) -> const char* {
        switch (c) {
        case '&': return "&amp;";
        case '<': return "&lt;";
        case '"': return "&quot;";
        // Kept as references so that a value survives the attribute-value
        // normalisation of the next parse.
        case '\t': return "&#x9;";
        case '\n': return "&#xA;";
        case '\r': return "&#xD;";
        default: return nullptr;
        }
    });
}

void EscapeText(std::string_view value, std::string& out)
{
    Escape(value, out, [](char c) -> const char* {
        switch (c) {
        case '&': return "&amp;";
        case '<': return "&lt;";
        // Keeps "]]>" out of character data, where XML forbids it.
        case '>': return "&gt;";
        default: return nullptr;
        }
    });
}

std::string_view Str(const xmlChar* s) { return s ? std::string_view(Chars(s)) : std::string_view(); }

class Writer {
public:
    void Node(xmlNodePtr node)
    {
        switch (node->type) {
        case XML_ELEMENT_NODE: Element(node); break;
        case XML_TEXT_NODE: EscapeText(Str(node->content), m_out); break;
        case XML_CDATA_SECTION_NODE:
            m_out += "<![CDATA[";
            Allowed(Str(node->content), m_out);
            m_out += "]]>";
            break;
        case XML_COMMENT_NODE:
            m_out += "<!--";
            Allowed(Str(node->content), m_out);
            m_out += "-->";
            break;
        case XML_PI_NODE:
            m_out += "<?";
            m_out += Str(node->name);
            if (!Empty(node->content)) {
                m_out += ' ';
                m_out += Str(node->content);
            }
            m_out += "?>";
            break;
        case XML_ATTRIBUTE_NODE: Attribute(AsAttr(node)); break;
        case XML_DOCUMENT_NODE:
            // Every top-level node is followed by a line break, the last one included.
            for (xmlNodePtr c = node->children; c; c = c->next) {
                Node(c);
                m_out += "\r\n";
            }
            break;
        default: break;
        }
    }

    std::string& Text() { return m_out; }

private:
    // The pointers are borrowed from the tree, which must stay unchanged while the Writer runs.
    struct Binding {
        const xmlChar* prefix; // null: the default namespace
        const xmlChar* href;
    };

    // Searches from the innermost declaration outwards, so a rebound prefix gives its nearest URI.
    // Null means that this output has not declared the prefix.
    const xmlChar* Lookup(const xmlChar* prefix) const
    {
        for (auto it = m_scope.rbegin(); it != m_scope.rend(); ++it)
            if ((prefix == nullptr) == (it->prefix == nullptr) && Same(it->prefix, prefix))
                return it->href;
        return nullptr;
    }

    // Writing and pushing belong together: Lookup is right only if the stack mirrors the text
    // written.
    void Declare(const xmlChar* prefix, const xmlChar* href)
    {
        m_out += prefix ? " xmlns:" : " xmlns";
        m_out += Str(prefix);
        m_out += "=\"";
        EscapeAttribute(Str(href), m_out);
        m_out += '"';
        m_scope.push_back({prefix, href});
    }

    void Element(xmlNodePtr node)
    {
        std::size_t mark = m_scope.size();
        m_out += '<';
        QName(node->name, node->ns);
        // Declarations the element carries itself.
        std::vector<const xmlChar*> declared;
        bool defaultDeclared = false;
        for (xmlNsPtr d = node->nsDef; d; d = d->next) {
            // The xml prefix is bound by definition and needs no declaration.
            if (d->prefix && Same(d->prefix, XChars("xml")))
                continue;
            Declare(Empty(d->prefix) ? nullptr : d->prefix, d->href);
            if (Empty(d->prefix))
                defaultDeclared = true;
            else
                declared.push_back(d->prefix);
        }
        // Guards against two declarations of one prefix in the same tag, which would not be
        // well-formed.
        auto alreadyOnElement = [&](const xmlChar* prefix) {
            if (!prefix)
                return defaultDeclared;
            for (const xmlChar* p : declared)
                if (Same(p, prefix))
                    return true;
            return false;
        };
        // The element's own namespace.
        const xmlChar* prefix = node->ns && !Empty(node->ns->prefix) ? node->ns->prefix : nullptr;
        const xmlChar* href = node->ns ? node->ns->href : nullptr;
        if (!prefix) {
            const xmlChar* current = Lookup(nullptr);
            // An element without a namespace under a parent with xmlns="u" gets xmlns="" here;
            // otherwise the next parse would put it in "u".
            if (!Same(current, href) && !alreadyOnElement(nullptr)) {
                Declare(nullptr, href ? href : XChars(""));
                defaultDeclared = true;
            }
        } else if (!Empty(href) && !Same(prefix, XChars("xml")) && !Same(Lookup(prefix), href) && !alreadyOnElement(prefix)) {
            Declare(prefix, href);
            declared.push_back(prefix);
        }
        // Namespaces of the attributes.
        for (xmlAttrPtr a = node->properties; a; a = a->next) {
            // An attribute without a prefix takes no namespace from the default one, so it needs
            // no declaration.
            if (!a->ns || Empty(a->ns->prefix) || Empty(a->ns->href) || Same(a->ns->prefix, XChars("xml")))
                continue;
            if (!Same(Lookup(a->ns->prefix), a->ns->href) && !alreadyOnElement(a->ns->prefix)) {
                Declare(a->ns->prefix, a->ns->href);
                declared.push_back(a->ns->prefix);
            }
        }
        for (xmlAttrPtr a = node->properties; a; a = a->next) {
            m_out += ' ';
            Attribute(a);
        }
        if (!node->children) {
            m_out += "/>";
        } else {
            m_out += '>';
            for (xmlNodePtr c = node->children; c; c = c->next)
                Node(c);
            m_out += "</";
            QName(node->name, node->ns);
            m_out += '>';
        }
        // Drops this element's declarations once its end tag is written. In <r><a
        // xmlns:p="u"/><p:b/></r> the second child could not rely on the p of the first, so p is
        // declared on it again.
        m_scope.resize(mark);
    }

    // Writes no leading space, because Node also uses it for an attribute on its own; Element adds
    // the separator.
    void Attribute(xmlAttrPtr a)
    {
        QName(a->name, a->ns);
        m_out += "=\"";
        EscapeAttribute(AttrValue(a), m_out);
        m_out += '"';
    }

    void QName(const xmlChar* name, xmlNsPtr ns)
    {
        if (ns && !Empty(ns->prefix)) {
            m_out += Str(ns->prefix);
            m_out += ':';
        }
        m_out += Str(name);
    }

    std::string m_out;
    std::vector<Binding> m_scope;
};

} // namespace

// Each call starts with an empty scope, so an element taken from deep in a tree declares the
// namespaces it uses even when an ancestor holds the declarations.
std::wstring SerializeNode(xmlNodePtr node)
{
    Writer w;
    w.Node(node);
    return FromUtf8(w.Text());
}

std::wstring SerializeDocument(xmlDocPtr doc)
{
    return SerializeNode(AsNode(doc));
}

// Only the value is escaped; the name is written as given. Name a with value x"y gives
// a="x&quot;y".
std::wstring SerializeAttribute(std::wstring_view name, std::wstring_view value)
{
    std::string out = Narrow(name);
    out += "=\"";
    EscapeAttribute(Narrow(value), out);
    out += '"';
    return FromUtf8(out);
}

} // namespace platform::xml
