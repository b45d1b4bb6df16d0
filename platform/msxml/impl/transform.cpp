/*
 * Accepts a stylesheet only if it does nothing but copy its input, then does that copying directly
 * on the libxml2 trees, with no XSLT engine. IdentityTransform first resolves the stylesheet, the
 * output and the source; the checks that return a failure come before the output is emptied, so a
 * refused call leaves it as it was. The source nodes are then copied with the output document as
 * their namespace pool, indented if asked, and attached behind a new XML declaration.
 */
#include "platform/msxml/impl/transform.h"

#include "platform/msxml/impl/document.h"

namespace platform::xml {
namespace {

const xmlChar* XslUri() { return XChars("http://www.w3.org/1999/XSL/Transform"); }

bool IsXsl(xmlNodePtr n, const char* local)
{
    return n && n->type == XML_ELEMENT_NODE && n->ns && Same(n->ns->href, XslUri()) && Same(n->name, XChars(local));
}

std::string Attr(xmlNodePtr element, const char* name)
{
    // Only attributes without a namespace count. A missing attribute gives the same empty string
    // as one with an empty value.
    for (xmlAttrPtr a = element->properties; a; a = a->next)
        if (!a->ns && Same(a->name, XChars(name)))
            return AttrValue(a);
    return std::string();
}

std::string WithoutSpaces(std::string s)
{
    // Lets spellings such as "@* | node()" compare equal to "@*|node()".
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            out += c;
    return out;
}

std::vector<xmlNodePtr> ElementChildren(xmlNodePtr n)
{
    std::vector<xmlNodePtr> out;
    for (xmlNodePtr c = n->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            out.push_back(c);
    return out;
}

// Whether the stylesheet is the identity transformation; sets indent.
bool ReadIdentityStylesheet(xmlNodePtr sheet, bool& indent)
{
    if (!IsXsl(sheet, "stylesheet") && !IsXsl(sheet, "transform"))
        return false;
    indent = false;
    int templates = 0;
    for (xmlNodePtr c : ElementChildren(sheet)) {
        if (IsXsl(c, "output")) {
            // A later output element overrides an earlier one, and one without indent="yes" turns
            // indentation off again.
            indent = Attr(c, "indent") == "yes";
        } else if (IsXsl(c, "template")) {
            ++templates;
            if (WithoutSpaces(Attr(c, "match")) != "@*|node()")
                return false;
            auto body = ElementChildren(c);
            if (body.size() != 1 || !IsXsl(body[0], "copy"))
                return false;
            auto inner = ElementChildren(body[0]);
            if (inner.size() != 1 || !IsXsl(inner[0], "apply-templates") || WithoutSpaces(Attr(inner[0], "select")) != "@*|node()")
                return false;
        } else {
            return false;
        }
    }
    // A sheet with no template, or with two identical ones, is refused.
    return templates == 1;
}

// Indentation as the xml output method writes it: a line break and one tab
// per level before each child of an element that holds no text.
void Indent(xmlDocPtr doc, xmlNodePtr element, int depth)
{
    if (!element->children)
        return;
    // One text or CDATA child, even of white space only, leaves the whole subtree as it is,
    // because the recursion stops here too.
    for (xmlNodePtr c = element->children; c; c = c->next)
        if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE)
            return;
    auto whitespace = [&](int level) {
        std::string s = "\r\n" + std::string(static_cast<std::size_t>(level), '\t');
        xmlNodePtr t = xmlNewDocText(doc, XChars(s.c_str()));
        if (!t)
            throw std::bad_alloc();
        return t;
    };
    for (xmlNodePtr c = element->children; c;) {
        xmlNodePtr next = c->next;
        // The line break goes in before c, so the loop, which moves on to the old next sibling,
        // never visits it.
        LinkChild(element, whitespace(depth + 1), c);
        if (c->type == XML_ELEMENT_NODE)
            Indent(doc, c, depth + 1);
        c = next;
    }
    // Puts the end tag on its own line: at depth 0, <a><b/></a> gets CR LF and a tab before <b/>,
    // and CR LF alone before </a>.
    LinkChild(element, whitespace(depth), nullptr);
}

} // namespace

HRESULT IdentityTransform(NodeBase& source, IXMLDOMNode* stylesheet, const VARIANT& output)
{
    NodeBase* sheet = Backing(stylesheet);
    if (!sheet || sheet->IsDeclaration())
        return Fail(E_INVALIDARG, L"The stylesheet is not a node of this DOM");
    xmlNodePtr sheetRoot = sheet->node;
    // A document without a root element gives null here, which the next check refuses.
    if (sheetRoot->type == XML_DOCUMENT_NODE)
        sheetRoot = xmlDocGetRootElement(reinterpret_cast<xmlDocPtr>(sheetRoot));
    bool indent = false;
    if (!sheetRoot || !ReadIdentityStylesheet(sheetRoot, indent))
        return Fail(E_NOTIMPL, L"Only the identity transformation is supported");

    IUnknown* target = output.vt == VT_DISPATCH ? static_cast<IUnknown*>(output.pdispVal) : output.vt == VT_UNKNOWN ? output.punkVal : nullptr;
    auto* out = dynamic_cast<Document*>(Backing(target));
    if (!out)
        return Fail(E_INVALIDARG, L"The output object must be a DOM document");
    if (source.IsDeclaration() || source.Type() == NODE_ATTRIBUTE)
        return Fail(E_INVALIDARG, L"An attribute cannot be transformed on its own");

    std::vector<xmlNodePtr> sources;
    // The source's own XML declaration is left out because a new one is added below; copying it
    // would give the output two.
    if (source.node->type == XML_DOCUMENT_NODE) {
        for (xmlNodePtr c = source.node->children; c; c = c->next)
            if (!(c->type == XML_PI_NODE && Same(c->name, XChars("xml"))))
                sources.push_back(c);
    } else {
        sources.push_back(source.node);
    }
    // Copy first: the output may be the source's own document.
    std::vector<xmlNodePtr> copies;
    for (xmlNodePtr s : sources)
        copies.push_back(CopyNode(s, out->Doc(), true, *out));
    out->ClearContent();
    xmlNodePtr declaration = xmlNewDocPI(out->Doc(), XChars("xml"), XChars("version=\"1.0\""));
    if (!declaration)
        throw std::bad_alloc();
    out->AppendTopLevel(declaration);
    for (xmlNodePtr c : copies) {
        // Each top-level element starts at depth 0. Indent adds nodes only inside it, so it can
        // run while the copy is still detached.
        if (indent && c->type == XML_ELEMENT_NODE)
            Indent(out->Doc(), c, 0);
        out->AppendTopLevel(c);
    }
    return S_OK;
}

} // namespace platform::xml
