/*
 * Holds a HART slave address and its access texts as strings, reading them from a BusInformation
 * document and writing them back through the base class helpers. Parse collects into locals and
 * assigns the members last, so BuildXML, IsEqual and Clone work on one complete set of values.
 */
#include "SlaveAddressInfo.h"

#include "BaseException.h"
#include "Conversions.h"
#include "ExceptionLogging.h"
#include "XMLUtilities.h"

namespace {

const wchar_t* const kElement = L"//dtmPara:BusInformation/dtmPara:SlaveAddress";
const wchar_t* const kSlave = L"//dtmPara:BusInformation/dtmPara:SlaveAddress/@slaveAddress";
const wchar_t* const kRead = L"//dtmPara:BusInformation/dtmPara:SlaveAddress/@fdt:readAccess";
const wchar_t* const kWrite = L"//dtmPara:BusInformation/dtmPara:SlaveAddress/@fdt:writeAccess";


} // namespace

CSlaveAddressInfo::CSlaveAddressInfo() : m_slaveAddress(L""), m_readAccess(L""), m_writeAccess(L"") {}

CSlaveAddressInfo::~CSlaveAddressInfo() = default;

void CSlaveAddressInfo::Parse(const _bstr_t& text)
{
    try {
        _bstr_t slaveAddress(L"");
        _bstr_t readAccess(L"");
        _bstr_t writeAccess(L"");
        IXMLDOMDocument2Ptr document = LoadWithAccessPrefixes(text);
        if (CXMLUtilities::NodeExists(document, kElement)) {
            slaveAddress = CXMLUtilities::GetNodeValue(document, kSlave, true);
            // Called for its check alone: the number is discarded, and text that does not convert
            // raises before any member changes.
            CConversions::to_ulong(slaveAddress, 10);
            readAccess = CXMLUtilities::GetNodeValue(document, kRead, false);
            writeAccess = CXMLUtilities::GetNodeValue(document, kWrite, false);
        }
        m_slaveAddress = slaveAddress;
        m_readAccess = readAccess;
        m_writeAccess = writeAccess;
    } catch (...) {
        throw ConvertCaughtException(ZEL_LOCATION());
    }
}

_bstr_t CSlaveAddressInfo::BuildXML()
{
    return BuildElementWithAccess(L"SlaveAddress", {{L"slaveAddress", m_slaveAddress}}, m_readAccess, m_writeAccess);
}

bool CSlaveAddressInfo::IsEqual(CBusInformation& other)
{
    try {
        CSlaveAddressInfo* hart = dynamic_cast<CSlaveAddressInfo*>(&other);
        // Another kind of bus information ends in the handler below, which logs it and answers
        // false, so the caller sees no exception.
        if (!hart)
            throw CBaseException(ZEL_LOCATION(), 551, L"not a HART bus information");
        // Compares text, not numbers: "05" and "5" count as different addresses.
        return hart->m_slaveAddress.str() == m_slaveAddress.str();
    } catch (...) {
        LogCaughtException(L"", ZEL_LOCATION());
        return false;
    }
}

CBusInformation* CSlaveAddressInfo::Clone()
{
    // The caller owns the copy and has to delete it.
    CSlaveAddressInfo* copy = new CSlaveAddressInfo;
    copy->m_slaveAddress = m_slaveAddress;
    copy->m_readAccess = m_readAccess;
    copy->m_writeAccess = m_writeAccess;
    return copy;
}

IXMLDOMNodePtr CSlaveAddressInfo::GetClonedNode() { return CloneBuiltNode(ZEL_LOCATION()); }
