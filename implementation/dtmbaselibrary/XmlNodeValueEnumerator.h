// Loads an XML text and walks the nodes that one selection finds.
#pragma once

#include "NamespaceManager.h"

class CXmlNodeValueEnumerator {
public:
    CXmlNodeValueEnumerator();
    virtual ~CXmlNodeValueEnumerator();
    CXmlNodeValueEnumerator(const CXmlNodeValueEnumerator&) = delete;
    CXmlNodeValueEnumerator& operator=(const CXmlNodeValueEnumerator&) = delete;

    // Loads through the process-wide XML loader (its failures pass on).
    void Initialize(const _bstr_t& xml, const _bstr_t& xpath, bool validate, INamespaceManager& manager);
    void Reset();
    // True while a node was reached; read it with GetCurrent.
    bool MoveNext();
    IXMLDOMNodePtr GetCurrent() const { return m_current; }

private:
    IXMLDOMDocument2Ptr m_document;
    IXMLDOMNodeListPtr m_nodes;
    IXMLDOMNodePtr m_current;
    _bstr_t m_xpath;
};
