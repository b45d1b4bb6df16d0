/*
 * A forward cursor over the result of one XPath selection. Initialize has to come first, since it
 * creates the document and node list the other calls use; MoveNext is then needed before the first
 * GetCurrent.
 */
#include "XmlNodeValueEnumerator.h"

#include "XMLLoader.h"

CXmlNodeValueEnumerator::CXmlNodeValueEnumerator() : m_xpath(L"") {}

CXmlNodeValueEnumerator::~CXmlNodeValueEnumerator()
{
    m_xpath = L"";
    m_current = nullptr;
    m_nodes = nullptr;
    m_document = nullptr;
}

void CXmlNodeValueEnumerator::Initialize(const _bstr_t& xml, const _bstr_t& xpath, bool validate, INamespaceManager& manager)
{
    m_document = CXMLLoader::GetInstance()->LoadFromString(xml, validate, manager);
    m_xpath = xpath;
    Reset();
}

void CXmlNodeValueEnumerator::Reset()
{
    m_current = nullptr;
    // Selecting again picks up changes made to the document since the last pass.
    m_nodes = m_document->selectNodes(m_xpath);
    m_nodes->reset();
}

bool CXmlNodeValueEnumerator::MoveNext()
{
    m_current = m_nodes->nextNode();
    return m_current != nullptr;
}
