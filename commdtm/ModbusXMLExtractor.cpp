/*
 * LoadXML parses a request once, and the getters then query the kept document by XPath. Each
 * getter goes through RequiredText to GetNode, where a missing document or node becomes an
 * exception, so LoadXML has to succeed first. The prefix table filled by the constructor serves
 * each load.
 */
#include "ModbusXMLExtractor.h"

#include "BaseException.h"
#include "Conversions.h"
#include "NamespaceManager.h"
#include "XMLLoader.h"

CModbusXMLExtractor::CModbusXMLExtractor()
{
    // Prefixes are matched by their URI, so a request may use other prefixes for the same schemas.
    // GetBusAddress depends on mb being registered here.
    m_namespaces.AddNamespace(L"appId", L"x-schema:FDTApplicationIdSchema.xml");
    m_namespaces.AddNamespace(L"fdt", L"x-schema:FDTDataTypesSchema.xml");
    m_namespaces.AddNamespace(L"mb", L"x-schema:FDTModbusAddressSchema.xml");
    m_namespaces.AddNamespace(L"modbusident", L"x-schema:FDTModbusIdentSchema.xml");
}

CModbusXMLExtractor::~CModbusXMLExtractor() = default;

void CModbusXMLExtractor::LoadXML(const _bstr_t& text)
{
    // The old document is dropped first, so after a failed load the getters raise 528 instead of
    // answering from the previous request.
    m_document = nullptr;
    try {
        m_document = CXMLLoader::GetInstance()->LoadFromString(text, false, m_namespaces);
    } catch (...) {
        throw ConvertCaughtException(FormatLocation(L"CModbusXMLExtractor::LoadXML", L"ModbusXMLExtractor", __LINE__));
    }
}

// False stands for both no document and no match; unlike GetNode, it raises nothing of its own.
bool CModbusXMLExtractor::Contains(const _bstr_t& path)
{
    if (!m_document)
        return false;
    return m_document->selectSingleNode(path) != nullptr;
}

IXMLDOMNodePtr CModbusXMLExtractor::GetNode(const _bstr_t& path, bool required)
{
    if (!m_document)
        throw CBaseException(FormatLocation(L"CModbusXMLExtractor::GetNode", L"ModbusXMLExtractor", __LINE__), 528, L"");
    IXMLDOMNodePtr node = m_document->selectSingleNode(path);
    // The exception carries the path, which tells which attribute was missing. With `required` off
    // the caller gets a null node and must test it.
    if (!node && required)
        throw CBaseException(FormatLocation(L"CModbusXMLExtractor::GetNode", L"ModbusXMLExtractor", __LINE__), 545, path);
    return node;
}

// GetNode with true never returns null, so the result can be used directly. An attribute that is
// present but empty gives an empty text, not an exception.
_bstr_t CModbusXMLExtractor::RequiredText(const wchar_t* path) { return GetNode(path, true)->Gettext(); }

_bstr_t CModbusXMLExtractor::GetCommunicationReference() { return RequiredText(L"//@communicationReference"); }

_bstr_t CModbusXMLExtractor::GetBusAddress() { return RequiredText(L"//mb:ModbusSerial/@slaveAddress|//mb:ModbusTCP/@tcpAddress"); }

ULONG CModbusXMLExtractor::GetStartAddress() { return CConversions::to_ulong(RequiredText(L"//@startAddress")); }

// A quantity of 70000 comes back as 70000, not cut to 16 bits (4464).
ULONG CModbusXMLExtractor::GetQuantity() { return CConversions::to_ulong(RequiredText(L"//@quantity")); }

ULONG CModbusXMLExtractor::GetOutputAddress() { return CConversions::to_ulong(RequiredText(L"//@outputAddress")); }

_bstr_t CModbusXMLExtractor::GetRegisterValues() { return RequiredText(L"//@registerValues"); }
