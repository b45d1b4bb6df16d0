// Writes a new XML document element by element: start an element, add its
// attributes, end it, take the text.
#pragma once

#include "platform/msxml/msxml.h"

class CXmlBuilder {
public:
    // A new empty document; raises _com_error(E_POINTER) when none can be made.
    CXmlBuilder();
    // Goes on writing into the node of an existing document.
    CXmlBuilder(IXMLDOMDocument2* document, IXMLDOMNode* node);
    virtual ~CXmlBuilder();
    CXmlBuilder(const CXmlBuilder&) = delete;
    CXmlBuilder& operator=(const CXmlBuilder&) = delete;

    // Appends a new element to the current one (or to the document) and makes
    // it current.
    void StartElement(const _bstr_t& name);
    void StartElementNS(const _bstr_t& name, const _bstr_t& namespaceURI);
    // On the current element; raises _com_error(E_POINTER) when there is none.
    void AddAttribute(const _bstr_t& name, const _variant_t& value);
    // The parent of the current element becomes current.
    void EndElement();
    _bstr_t GetXml();

private:
    void Append(IXMLDOMNode* element);

    IXMLDOMDocument2Ptr m_document;
    IXMLDOMNodePtr m_current;
};
