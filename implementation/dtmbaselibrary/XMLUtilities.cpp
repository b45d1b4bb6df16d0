/*
 * Stateless helpers that edit a caller's MSXML tree in place, so a change shows at once through
 * other pointers into that tree. Selections run relative to the node passed in, and both value
 * getters end in ValueText, which turns the node's variant into a string. An optional read answers
 * an empty string when nothing matches, while a mandatory one raises through Fail. Replacing and
 * removing go through the parent node, so a detached node is refused.
 */
#include "XMLUtilities.h"

#include "BaseException.h"

#include "platform/base/xmltext.h"

namespace {

const WORD kInvalidArgument = 551;
const WORD kInvalidXPath = 558;
const WORD kMissingAttribute = 545;
const WORD kUnknownError = 516;

[[noreturn]] void Fail(const _bstr_t& location, WORD code, const _bstr_t& message)
{
    throw CBaseException(location, code, message);
}

[[noreturn]] void FailArgument(const _bstr_t& location) { Fail(location, kInvalidArgument, L""); }

// The flag true makes _bstr_t copy the string, because the variant still owns its BSTR and frees
// it on return. Select attribute or text nodes: an element's own node value is null, which
// ChangeType cannot turn into a string, so it raises.
_bstr_t ValueText(IXMLDOMNode* node)
{
    _variant_t value = node->GetnodeValue();
    if (value.vt == VT_BSTR)
        return _bstr_t(value.bstrVal, true);
    value.ChangeType(VT_BSTR);
    return _bstr_t(value.bstrVal, true);
}

// An attribute "fdt:name" matches both "name" and "fdt:name".
bool NameMatches(IXMLDOMNode* node, const _bstr_t& name)
{
    return node->GetbaseName() == name || node->GetnodeName() == name;
}

// In the DOM a document has no owner document, so a document node has to answer with itself.
IXMLDOMDocumentPtr OwnerDocument(IXMLDOMNode* node)
{
    if (node->GetnodeType() == NODE_DOCUMENT)
        return IXMLDOMDocumentPtr(node);
    return node->GetownerDocument();
}

} // namespace

// Without deepCopy a child that already sits in a tree is moved, not duplicated, because a DOM
// node has one parent. With it the original stays where it is and the clone is inserted.
void CXMLUtilities::AppendChild(IXMLDOMNode* parent, IXMLDOMNode* child, bool deepCopy, bool atFront)
{
    if (!parent)
        _com_issue_error(E_POINTER);
    IXMLDOMNodePtr node(child);
    if (deepCopy)
        node = node->cloneNode(VARIANT_TRUE);
    IXMLDOMNodePtr first = atFront ? parent->GetfirstChild() : IXMLDOMNodePtr();
    if (first)
        parent->insertBefore(node, static_cast<IXMLDOMNode*>(first));
    else
        parent->appendChild(node);
}

void CXMLUtilities::AppendChildAt(IXMLDOMNode* node, const _bstr_t& xpath, IXMLDOMNode* child, bool deepCopy, bool atFront)
{
    IXMLDOMNodePtr target = IXMLDOMNodePtr(node)->selectSingleNode(xpath);
    if (!target)
        _com_issue_error(E_POINTER);
    AppendChild(target, child, deepCopy, atFront);
}

// With children a, comment, b, d and preceding {a, b}, a new c passes a, the comment and b, then
// goes in before d. The walk stops at the first child not listed, so listed names further on have
// no effect. If every child is passed over, or there is none, the new one goes to the end.
void CXMLUtilities::InsertChildInOrder(IXMLDOMNode* parent, IXMLDOMNode* child, const std::list<_bstr_t>& preceding)
{
    IXMLDOMNodePtr walker = IXMLDOMNodePtr(parent)->GetfirstChild();
    for (; walker; walker = walker->GetnextSibling()) {
        _bstr_t name = walker->GetnodeName();
        if (name == L"#comment")
            continue;
        _bstr_t baseName = walker->GetbaseName();
        bool passOver = false;
        for (const _bstr_t& p : preceding) {
            if (name == p || baseName == p) {
                passOver = true;
                break;
            }
        }
        if (!passOver) {
            parent->insertBefore(child, static_cast<IXMLDOMNode*>(walker));
            return;
        }
    }
    parent->appendChild(child);
}

void CXMLUtilities::ReplaceXMLElement(IXMLDOMNode* oldNode, IXMLDOMNode* newNode)
{
    if (!oldNode || !newNode)
        FailArgument(ZEL_LOCATION());
    IXMLDOMNodePtr parent = oldNode->GetparentNode();
    if (!parent)
        FailArgument(ZEL_LOCATION());
    // The DOM takes the new node first and the old one second, the reverse of this method's
    // parameters.
    if (!parent->replaceChild(newNode, oldNode))
        FailArgument(ZEL_LOCATION());
}

void CXMLUtilities::RemoveXMLElement(IXMLDOMNode* node)
{
    if (!node)
        FailArgument(ZEL_LOCATION());
    IXMLDOMNodePtr parent = node->GetparentNode();
    if (!parent)
        FailArgument(ZEL_LOCATION());
    if (!parent->removeChild(node))
        FailArgument(ZEL_LOCATION());
}

void CXMLUtilities::RemoveXMLAttribute(IXMLDOMNode* node, const _bstr_t& name)
{
    if (!node)
        FailArgument(ZEL_LOCATION());
    // The conversion queries for the element interface, so a node of another kind becomes null
    // here and is reported as a bad argument.
    IXMLDOMElementPtr element(node);
    if (!element)
        FailArgument(ZEL_LOCATION());
    if (FAILED(element->removeAttribute(name.GetBSTR())))
        FailArgument(ZEL_LOCATION());
}

// Since an optional miss gives an empty string, a caller who must tell it from an existing empty
// value has to ask NodeExists first.
_bstr_t CXMLUtilities::GetNodeValue(IXMLDOMNode* node, const _bstr_t& xpath, bool mandatory)
{
    if (!node)
        FailArgument(ZEL_LOCATION());
    IXMLDOMNodePtr match = node->selectSingleNode(xpath);
    if (!match) {
        if (mandatory)
            Fail(ZEL_LOCATION(), kInvalidXPath, xpath);
        return _bstr_t(L"");
    }
    return ValueText(match);
}

// Changes an existing value only: a null node or an unmatched selection is silently ignored and
// nothing is created.
void CXMLUtilities::SetNodeValue(IXMLDOMNode* node, const _bstr_t& xpath, const _bstr_t& value)
{
    if (!node)
        return;
    IXMLDOMNodePtr match = node->selectSingleNode(xpath);
    if (match)
        match->PutnodeValue(_variant_t(value));
}

_bstr_t CXMLUtilities::GetAttributeValue(IXMLDOMNode* node, const _bstr_t& xpath, const _bstr_t& name, bool mandatory)
{
    if (!node)
        FailArgument(ZEL_LOCATION());
    IXMLDOMNodePtr element = xpath.length() ? node->selectSingleNode(xpath) : IXMLDOMNodePtr(node);
    if (!element) {
        if (mandatory)
            Fail(ZEL_LOCATION(), kInvalidXPath, xpath);
        return _bstr_t(L"");
    }
    IXMLDOMNamedNodeMapPtr attributes = element->Getattributes();
    // Node kinds without attributes, such as a document, return a null map and are treated as
    // having none.
    const LONG count = attributes ? attributes->Getlength() : 0;
    // The scan, instead of a lookup by name, is what lets a local name find a prefixed attribute;
    // the first match in map order wins.
    for (LONG i = 0; i < count; ++i) {
        IXMLDOMNodePtr attribute = attributes->Getitem(i);
        if (NameMatches(attribute, name))
            return ValueText(attribute);
    }
    if (mandatory)
        Fail(ZEL_LOCATION(), kMissingAttribute, name);
    return _bstr_t(L"");
}

// Overwrites the attribute or creates it when missing; an xpath that selects nothing leaves the
// tree unchanged. The name serves both as an XPath step and as the name of a new attribute, so
// unlike in GetAttributeValue a local name does not find a prefixed attribute.
void CXMLUtilities::SetAttributeValue(IXMLDOMNode* node, const _bstr_t& xpath, const _bstr_t& name, const _bstr_t& value)
{
    if (!node)
        FailArgument(ZEL_LOCATION());
    IXMLDOMDocumentPtr document = OwnerDocument(node);
    IXMLDOMNodePtr target = xpath.length() ? node->selectSingleNode(xpath) : IXMLDOMNodePtr(node);
    if (!target)
        return;
    IXMLDOMNodePtr attribute = target->selectSingleNode(_bstr_t(L"./@") + name);
    if (attribute) {
        attribute->PutnodeValue(_variant_t(value));
        return;
    }
    IXMLDOMAttributePtr created = document->createAttribute(name);
    created->PutnodeValue(_variant_t(value));
    target->Getattributes()->setNamedItem(created);
}

bool CXMLUtilities::NodeExists(IXMLDOMNode* node, const _bstr_t& xpath)
{
    if (!node)
        return false;
    return node->selectSingleNode(xpath) != nullptr;
}

IXMLDOMNodePtr CXMLUtilities::CloneNode(IXMLDOMNode* source, const _bstr_t& newName)
{
    if (!source)
        FailArgument(ZEL_LOCATION());
    // The new name applies to the top element only, as the recursion below passes an empty name
    // and descendants keep theirs. The namespace URI is taken from the source even when the name
    // changes.
    _bstr_t name = newName.length() ? newName : source->GetnodeName();
    IXMLDOMDocumentPtr document = source->GetownerDocument();
    IXMLDOMNodePtr copy = document->createNode(_variant_t(static_cast<int>(NODE_ELEMENT)), name, source->GetnamespaceURI());
    if (!copy)
        Fail(ZEL_LOCATION(), kUnknownError, L"Fail to create new XML node.");
    IXMLDOMNamedNodeMapPtr attributes = source->Getattributes();
    IXMLDOMNamedNodeMapPtr target = copy->Getattributes();
    const LONG count = attributes ? attributes->Getlength() : 0;
    for (LONG i = 0; i < count; ++i) {
        IXMLDOMNodePtr attribute = attributes->Getitem(i);
        IXMLDOMAttributePtr created = document->createAttribute(attribute->GetnodeName());
        created->PutnodeValue(attribute->GetnodeValue());
        target->setNamedItem(created);
    }
    for (IXMLDOMNodePtr child = source->GetfirstChild(); child; child = child->GetnextSibling())
        copy->appendChild(CloneNode(child, L""));
    return copy;
}

std::wstring CXMLUtilities::EscapeAttribute(const std::wstring& text)
{
    return platform::XmlEscape(text);
}
