#include "SlaveAddressInfo.h"

#include "BaseException.h"
#include "Conversions.h"
#include "ExceptionLogging.h"
#include "NamespaceManager.h"
#include "XMLLoader.h"
#include "XMLUtilities.h"
#include "XmlBuilder.h"

namespace {

const wchar_t* const kParameterNamespace = L"x-schema:DTMParameterSchema.xml";
const wchar_t* const kDataTypesNamespace = L"x-schema:FDTDataTypesSchema.xml";
const wchar_t* const kElement = L"//dtmPara:BusInformation/dtmPara:SlaveAddress";
const wchar_t* const kSlave = L"//dtmPara:BusInformation/dtmPara:SlaveAddress/@slaveAddress";
const wchar_t* const kRead = L"//dtmPara:BusInformation/dtmPara:SlaveAddress/@fdt:readAccess";
const wchar_t* const kWrite = L"//dtmPara:BusInformation/dtmPara:SlaveAddress/@fdt:writeAccess";

_bstr_t Location(const wchar_t* function, int line) { return FormatLocation(function, L"SlaveAddressInfo", line); }

} // namespace

CSlaveAddressInfo::CSlaveAddressInfo() : m_slaveAddress(L""), m_readAccess(L""), m_writeAccess(L"") {}

CSlaveAddressInfo::~CSlaveAddressInfo() = default;

void CSlaveAddressInfo::Parse(const _bstr_t& text)
{
    try {
        _bstr_t slaveAddress(L"");
        _bstr_t readAccess(L"");
        _bstr_t writeAccess(L"");
        CNamespaceManager namespaces;
        namespaces.AddNamespace(L"dtmPara", kParameterNamespace);
        namespaces.AddNamespace(L"fdt", kDataTypesNamespace);
        IXMLDOMDocument2Ptr document = CXMLLoader::GetInstance()->LoadFromString(text, false, namespaces);
        if (CXMLUtilities::NodeExists(document, kElement)) {
            slaveAddress = CXMLUtilities::GetNodeValue(document, kSlave, true);
            CConversions::to_ulong(slaveAddress, 10);
            readAccess = CXMLUtilities::GetNodeValue(document, kRead, false);
            writeAccess = CXMLUtilities::GetNodeValue(document, kWrite, false);
        }
        m_slaveAddress = slaveAddress;
        m_readAccess = readAccess;
        m_writeAccess = writeAccess;
    } catch (...) {
        throw ConvertCaughtException(Location(L"CSlaveAddressInfo::Parse", __LINE__));
    }
}

_bstr_t CSlaveAddressInfo::BuildXML()
{
    CXmlBuilder builder;
    builder.StartElementNS(L"BusInformation", kParameterNamespace);
    if (m_readAccess.length() || m_writeAccess.length())
        builder.AddAttribute(L"xmlns:fdt", _variant_t(kDataTypesNamespace));
    builder.StartElementNS(L"SlaveAddress", kParameterNamespace);
    builder.AddAttribute(L"slaveAddress", _variant_t(m_slaveAddress.length() ? m_slaveAddress : _bstr_t(L"")));
    if (m_readAccess.length())
        builder.AddAttribute(L"fdt:readAccess", _variant_t(m_readAccess));
    if (m_writeAccess.length())
        builder.AddAttribute(L"fdt:writeAccess", _variant_t(m_writeAccess));
    builder.EndElement();
    builder.EndElement();
    return builder.GetXml();
}

bool CSlaveAddressInfo::IsEqual(CBusInformation& other)
{
    try {
        CSlaveAddressInfo* hart = dynamic_cast<CSlaveAddressInfo*>(&other);
        if (!hart)
            throw CBaseException(Location(L"CSlaveAddressInfo::IsEqual", __LINE__), 551, L"not a HART bus information");
        return hart->m_slaveAddress.str() == m_slaveAddress.str();
    } catch (...) {
        LogCaughtException(L"", Location(L"CSlaveAddressInfo::IsEqual", __LINE__));
        return false;
    }
}

CBusInformation* CSlaveAddressInfo::Clone()
{
    CSlaveAddressInfo* copy = new CSlaveAddressInfo;
    copy->m_slaveAddress = m_slaveAddress;
    copy->m_readAccess = m_readAccess;
    copy->m_writeAccess = m_writeAccess;
    return copy;
}

IXMLDOMNodePtr CSlaveAddressInfo::GetClonedNode()
{
    try {
        IXMLDOMDocument2Ptr document = CXMLLoader::GetInstance()->LoadFromString(BuildXML(), false, CNullNamespaceManager::Instance());
        IXMLDOMNodePtr element = document->selectSingleNode(L"//BusInformation");
        if (!element)
            throw CBaseException(Location(L"CSlaveAddressInfo::GetClonedNode", __LINE__), 558, L"//BusInformation");
        return element->cloneNode(VARIANT_TRUE);
    } catch (...) {
        throw ConvertCaughtException(Location(L"CSlaveAddressInfo::GetClonedNode", __LINE__));
    }
}
