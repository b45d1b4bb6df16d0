/*
 * Parses XML text into new MSXML documents and reads, changes, moves and copies nodes in documents
 * the caller already holds. No state is kept between calls, so an edit shows at once in the
 * caller's tree. Most failures leave as CBaseException with the function's location and a code,
 * while AppendChildAt raises COM errors. The two reading functions let the mandatory flag choose
 * between an exception and the empty text when nothing is found; the two value setters quietly do
 * nothing when their XPath matches nothing.
 */
#include "InterimXml.h"

#include "BaseException.h"

#include <cwchar>

namespace InterimXml {
namespace {

constexpr WORD kInvalidXmlFormat = 526;
constexpr WORD kMissingAttribute = 545;
constexpr WORD kInvalidXmlNode = 551;
constexpr WORD kInvalidXPath = 558;
constexpr WORD kUnknownError = 516;

// The caller passes its own __LINE__, since one taken here would be the same for every failure.
// Because this never returns, the code after a failed check may use the pointer it checked.
[[noreturn]] void Fail(const wchar_t* function, int line, WORD code, const _bstr_t& message = _bstr_t())
{
    throw CBaseException(FormatLocation(function, L"InterimXml.cpp", line), code, message);
}

// Empty when the document reports no parse error. The code is printed as bare hexadecimal digits;
// going through DWORD first keeps a negative code at eight digits even where long has 64 bits.
_bstr_t ParseReport(IXMLDOMDocument2* doc)
{
    IXMLDOMParseErrorPtr error = doc->GetparseError();
    if (!error || error->GeterrorCode() == 0)
        return _bstr_t();
    wchar_t number[64];
    std::swprintf(number, 64, L"Error #: %lx\n Line #: %ld\n LinePos #: %ld\n Position in File #: %ld",
                  static_cast<unsigned long>(static_cast<DWORD>(error->GeterrorCode())), static_cast<long>(error->Getline()),
                  static_cast<long>(error->Getlinepos()), static_cast<long>(error->Getfilepos()));
    _bstr_t report(number);
    _bstr_t reason = error->Getreason();
    if (reason.length())
        report += _bstr_t(L"\n Reason in File #: ") + reason;
    return report;
}

} // namespace

IXMLDOMDocument2Ptr LoadFromString(const _bstr_t& text)
{
    IXMLDOMDocument2Ptr doc;
    if (FAILED(doc.CreateInstance(__uuidof(DOMDocument30))) || !doc)
        throw CBaseException(FormatLocation(L"CXMLLoaderImpl::LoadFromString", L"InterimXml.cpp", __LINE__), 534, L"CLSID_DOMDocument30");
    doc->Putasync(VARIANT_FALSE);
    // With validation and external references both off, a text only has to be well formed: no DTD
    // or schema is fetched or checked against.
    doc->PutvalidateOnParse(VARIANT_FALSE);
    doc->PutresolveExternals(VARIANT_FALSE);
    if (doc->loadXML(text) != VARIANT_TRUE)
        throw CBaseException(FormatLocation(L"CXMLLoaderImpl::LoadFromString", L"InterimXml.cpp", __LINE__), kInvalidXmlFormat,
                             ParseReport(doc));
    return doc;
}

// The parsed document is dropped, as only success or failure counts. Whatever goes wrong comes out
// as 526, even the 534 of a parser that could not be created; the inner message is kept behind the
// caller's location.
void Validate(const _bstr_t& location, const _bstr_t& text)
{
    try {
        LoadFromString(text);
    } catch (...) {
        CBaseException inner = ConvertCaughtException(_bstr_t());
        throw CBaseException(FormatLocation(L"CXMLLoaderImpl::Validate", L"InterimXml.cpp", __LINE__), kInvalidXmlFormat,
                             _bstr_t(L"XML validation at -->") + location + L"<-- failed!\n" + inner.GetMessage());
    }
}

void RemoveXMLAttribute(IXMLDOMNode* node, const _bstr_t& name)
{
    // The conversion asks the node for its element interface, so a null node and a node of another
    // kind, such as text, both end in 551.
    IXMLDOMElementPtr element(node);
    if (!element)
        Fail(L"CXMLUtilities::RemoveXMLAttribute", __LINE__, kInvalidXmlNode);
    element->removeAttribute(name);
}

void RemoveXMLElement(IXMLDOMNode* node)
{
    if (!node)
        Fail(L"CXMLUtilities::RemoveXMLElement", __LINE__, kInvalidXmlNode);
    // A node without a parent, such as a document or a detached element, cannot be removed and
    // gives 551 like a null one.
    IXMLDOMNodePtr parent = node->GetparentNode();
    if (!parent || !parent->removeChild(node))
        Fail(L"CXMLUtilities::RemoveXMLElement", __LINE__, kInvalidXmlNode);
}

void ReplaceXMLElement(IXMLDOMNode* oldNode, IXMLDOMNode* newNode)
{
    if (!oldNode || !newNode)
        Fail(L"CXMLUtilities::ReplaceXMLElement", __LINE__, kInvalidXmlNode);
    IXMLDOMNodePtr parent = oldNode->GetparentNode();
    if (!parent || !parent->replaceChild(newNode, oldNode))
        Fail(L"CXMLUtilities::ReplaceXMLElement", __LINE__, kInvalidXmlNode);
}

_bstr_t GetAttributeValue(IXMLDOMNode* node, const _bstr_t& xpath, const _bstr_t& name, bool mandatory)
{
    if (!node)
        Fail(L"CXMLUtilities::GetAttributeValue", __LINE__, kInvalidXmlNode);
    // An empty XPath means the node itself.
    IXMLDOMNodePtr element = xpath.length() ? node->selectSingleNode(xpath) : IXMLDOMNodePtr(node);
    if (!element) {
        if (mandatory)
            Fail(L"CXMLUtilities::GetAttributeValue", __LINE__, kInvalidXPath, xpath);
        return _bstr_t(L"");
    }
    IXMLDOMNamedNodeMapPtr attributes = element->Getattributes();
    // Kinds of node that carry no attributes return no map; a count of 0 then treats them like an
    // element lacking the attribute.
    LONG count = attributes ? attributes->Getlength() : 0;
    for (LONG i = 0; i < count; ++i) {
        IXMLDOMNodePtr attribute = attributes->Getitem(i);
        // Either form of the name matches: for an attribute x:id both "id" and "x:id" find it. If
        // several fit, the first in map order wins.
        if (attribute->GetbaseName() == name || attribute->GetnodeName() == name)
            return _bstr_t(attribute->GetnodeValue());
    }
    if (mandatory)
        Fail(L"CXMLUtilities::GetAttributeValue", __LINE__, kMissingAttribute, name);
    return _bstr_t(L"");
}

void SetAttributeValue(IXMLDOMNode* node, const _bstr_t& xpath, const _bstr_t& name, const _bstr_t& value)
{
    if (!node)
        Fail(L"CXMLUtilities::SetAttributeValue", __LINE__, kInvalidXmlNode);
    // A document node has no owner document, so the node is first tried as a document itself; the
    // new attribute below must be created by the document it goes into.
    IXMLDOMDocumentPtr document(node);
    if (!document)
        document = node->GetownerDocument();
    IXMLDOMNodePtr target = xpath.length() ? node->selectSingleNode(xpath) : IXMLDOMNodePtr(node);
    if (!target)
        return;
    // An existing attribute is overwritten in place. Unlike GetAttributeValue, this lookup goes by
    // XPath, so a bare name does not find a prefixed attribute.
    IXMLDOMNodePtr existing = target->selectSingleNode(_bstr_t(L"./@") + name);
    if (existing) {
        existing->PutnodeValue(_variant_t(value));
        return;
    }
    IXMLDOMAttributePtr attribute = document->createAttribute(name);
    attribute->PutnodeValue(_variant_t(value));
    target->Getattributes()->setNamedItem(attribute);
}

// Rebuilds the element instead of using cloneNode, which would keep the old name. An empty newName
// keeps it, and the namespace is the source's either way. The copy belongs to the source's
// document but is not yet in its tree; the caller has to insert it.
IXMLDOMNodePtr CloneNode(IXMLDOMNode* source, const _bstr_t& newName)
{
    if (!source)
        Fail(L"CXMLUtilities::CloneNode", __LINE__, kInvalidXmlNode);
    IXMLDOMDocumentPtr document = source->GetownerDocument();
    _bstr_t name = newName.length() ? newName : source->GetnodeName();
    IXMLDOMNodePtr copy = document->createNode(_variant_t(static_cast<long>(NODE_ELEMENT)), name, source->GetnamespaceURI());
    if (!copy)
        Fail(L"CXMLUtilities::CloneNode", __LINE__, kUnknownError, L"Fail to create new XML node.");
    IXMLDOMNamedNodeMapPtr attributes = source->Getattributes();
    IXMLDOMNamedNodeMapPtr copiedAttributes = copy->Getattributes();
    LONG count = attributes ? attributes->Getlength() : 0;
    for (LONG i = 0; i < count; ++i) {
        IXMLDOMNodePtr attribute = attributes->Getitem(i);
        IXMLDOMAttributePtr copied = document->createAttribute(attribute->GetnodeName());
        copied->PutnodeValue(attribute->GetnodeValue());
        copiedAttributes->setNamedItem(copied);
    }
    for (IXMLDOMNodePtr child = source->GetfirstChild(); child; child = child->GetnextSibling())
        copy->appendChild(CloneNode(child, _bstr_t()));
    return copy;
}

// The XPath must select a node that has a value, for example Device/@name or Device/text(); in
// MSXML an element itself has none.
_bstr_t GetNodeValue(IXMLDOMNode* node, const _bstr_t& xpath, bool mandatory)
{
    if (!node)
        Fail(L"CXMLUtilities::GetNodeValue", __LINE__, kInvalidXmlNode);
    IXMLDOMNodePtr selected = node->selectSingleNode(xpath);
    if (!selected) {
        if (mandatory)
            Fail(L"CXMLUtilities::GetNodeValue", __LINE__, kInvalidXPath, xpath);
        return _bstr_t(L"");
    }
    _variant_t value = selected->GetnodeValue();
    // The text is copied because the variant frees its own string on return.
    if (value.vt == VT_BSTR)
        return _bstr_t(value.bstrVal, true);
    value.ChangeType(VT_BSTR);
    return _bstr_t(value.bstrVal, true);
}

void SetNodeValue(IXMLDOMNode* node, const _bstr_t& xpath, const _bstr_t& value)
{
    if (!node)
        return;
    IXMLDOMNodePtr selected = node->selectSingleNode(xpath);
    if (selected)
        selected->PutnodeValue(_variant_t(value));
}

// A null node or an XPath without a match raises E_POINTER. Without deepCopy the given node itself
// is inserted and so leaves any place it had before; with it, the original stays put and a full
// copy goes in.
void AppendChildAt(IXMLDOMNode* node, const _bstr_t& xpath, IXMLDOMNode* child, bool deepCopy, bool atFront)
{
    if (!node)
        _com_issue_error(E_POINTER);
    IXMLDOMNodePtr parent = node->selectSingleNode(xpath);
    if (!parent)
        _com_issue_error(E_POINTER);
    IXMLDOMNodePtr newChild(child);
    if (deepCopy)
        newChild = child->cloneNode(VARIANT_TRUE);
    IXMLDOMNodePtr first = parent->GetfirstChild();
    // An empty parent has no first child to insert before, so atFront then falls back to
    // appending, with the same result.
    if (atFront && first)
        parent->insertBefore(newChild, first.GetInterfacePtr());
    else
        parent->appendChild(newChild);
}

} // namespace InterimXml
