#include "ModbusXMLExtractor.h"

#include "BaseException.h"
#include "Conversions.h"
#include "JobDocuments.h"

namespace {
const wchar_t* const kSelectionNamespaces =
    L"xmlns:appId='x-schema:FDTApplicationIdSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' "
    L"xmlns:mb='x-schema:FDTModbusAddressSchema.xml' xmlns:modbusident='x-schema:FDTModbusIdentSchema.xml'";
} // namespace

CModbusXMLExtractor::CModbusXMLExtractor() = default;

CModbusXMLExtractor::~CModbusXMLExtractor() = default;

void CModbusXMLExtractor::LoadXML(const _bstr_t& text)
{
    m_document = nullptr;
    m_document = CJobDocuments::Load(text, kSelectionNamespaces, L"CModbusXMLExtractor::LoadXML");
}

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
    if (!node && required)
        throw CBaseException(FormatLocation(L"CModbusXMLExtractor::GetNode", L"ModbusXMLExtractor", __LINE__), 545, path);
    return node;
}

_bstr_t CModbusXMLExtractor::RequiredText(const wchar_t* path) { return GetNode(path, true)->Gettext(); }

_bstr_t CModbusXMLExtractor::GetCommunicationReference() { return RequiredText(L"//@communicationReference"); }

_bstr_t CModbusXMLExtractor::GetBusAddress() { return RequiredText(L"//mb:ModbusSerial/@slaveAddress|//mb:ModbusTCP/@tcpAddress"); }

ULONG CModbusXMLExtractor::GetStartAddress() { return CConversions::to_ulong(RequiredText(L"//@startAddress")); }

ULONG CModbusXMLExtractor::GetQuantity() { return CConversions::to_ulong(RequiredText(L"//@quantity")); }

ULONG CModbusXMLExtractor::GetOutputAddress() { return CConversions::to_ulong(RequiredText(L"//@outputAddress")); }

_bstr_t CModbusXMLExtractor::GetRegisterValues() { return RequiredText(L"//@registerValues"); }
