/*
 * Builds a DOM tree around one cursor, m_current: starting an element appends it there and moves
 * the cursor down, ending it moves the cursor up. Attributes therefore have to be added before the
 * next child is started or the element is ended. Each start needs its own end, or later elements
 * land one level too deep.
 */
#include "XmlBuilder.h"

namespace {

IXMLDOMDocument2Ptr NewDocument()
{
    IUnknown* unknown = nullptr;
    if (FAILED(CoCreateInstance(CLSID_DOMDocument30, nullptr, CLSCTX_ALL, __uuidof(IUnknown), reinterpret_cast<void**>(&unknown))) || !unknown)
        _com_issue_error(E_POINTER);
    OleRun(unknown);
    IXMLDOMDocument2Ptr document(unknown);
    // The smart pointer holds its own reference by now, so the one from CoCreateInstance is given
    // back.
    unknown->Release();
    if (!document)
        _com_issue_error(E_POINTER);
    return document;
}

} // namespace

CXmlBuilder::CXmlBuilder() : m_document(NewDocument())
{
    m_document->PutresolveExternals(VARIANT_FALSE);
}

CXmlBuilder::CXmlBuilder(IXMLDOMDocument2* document, IXMLDOMNode* node) : m_document(document), m_current(node)
{
    // This setting stays on the caller's document after the builder is gone.
    m_document->PutresolveExternals(VARIANT_FALSE);
}

CXmlBuilder::~CXmlBuilder()
{
    m_current = nullptr;
    m_document = nullptr;
}

void CXmlBuilder::Append(IXMLDOMNode* element)
{
    // appendChild returns the node it added, which becomes the new cursor.
    if (m_current)
        m_current = m_current->appendChild(element);
    else
        m_current = m_document->appendChild(element);
}

void CXmlBuilder::StartElement(const _bstr_t& name)
{
    IXMLDOMElementPtr element = m_document->createElement(name);
    Append(element);
}

void CXmlBuilder::StartElementNS(const _bstr_t& name, const _bstr_t& namespaceURI)
{
    IXMLDOMNodePtr element = m_document->createNode(_variant_t(static_cast<int>(NODE_ELEMENT)), name, namespaceURI);
    Append(element);
}

void CXmlBuilder::AddAttribute(const _bstr_t& name, const _variant_t& value)
{
    IXMLDOMElementPtr element = m_current;
    element->setAttribute(name, value);
}

void CXmlBuilder::EndElement()
{
    // Ending the root leaves the cursor on the document node; one more end makes it null, and
    // further ones do nothing.
    if (m_current)
        m_current = m_current->GetparentNode();
}

_bstr_t CXmlBuilder::GetXml() { return m_document->Getxml(); }
