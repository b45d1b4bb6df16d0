/*
 * Moves the PROFIBUS address between its XML form and four stored texts. Parse fills the texts
 * from the parameter document, BuildXML writes them out again, and IsEqual and Clone work on the
 * stored texts alone. The bus address stays text and is turned into a number whenever
 * GetBusAddress is called.
 */
#include "MasterSlaveBusInfo.h"

#include "BaseException.h"
#include "Conversions.h"
#include "ExceptionLogging.h"
#include "XMLUtilities.h"

namespace {

// The queries find the element at any depth and need the prefixes dtmPara and fdt bound, so Parse
// loads the text through LoadWithAccessPrefixes.
const wchar_t* const kBusInformation = L"//dtmPara:BusInformation";
const wchar_t* const kAddress = L"//dtmPara:BusInformation/dtmPara:MasterSlaveBus/@busAddress";
const wchar_t* const kConfiguration = L"//dtmPara:BusInformation/dtmPara:MasterSlaveBus/@busMasterConfigurationPart";
const wchar_t* const kRead = L"//dtmPara:BusInformation/dtmPara:MasterSlaveBus/@fdt:readAccess";
const wchar_t* const kWrite = L"//dtmPara:BusInformation/dtmPara:MasterSlaveBus/@fdt:writeAccess";


} // namespace

CMasterSlaveBusInfo::CMasterSlaveBusInfo()
    : m_busAddress(L""), m_masterConfigurationPart(L""), m_readAccess(L""), m_writeAccess(L"")
{
}

CMasterSlaveBusInfo::~CMasterSlaveBusInfo() = default;

void CMasterSlaveBusInfo::Parse(const _bstr_t& text)
{
    try {
        _bstr_t busAddress(L"");
        _bstr_t configuration(L"");
        _bstr_t readAccess(L"");
        _bstr_t writeAccess(L"");
        IXMLDOMDocument2Ptr document = LoadWithAccessPrefixes(text);
        // A document without this element is no failure: all four members then become empty, which
        // drops earlier values.
        if (CXMLUtilities::NodeExists(document, kBusInformation)) {
            // Only a number is asked for here; the limit of 255 applies in GetBusAddress, so 300
            // is stored and raises there.
            busAddress = CConversions::from_ulong(CConversions::to_ulong(CXMLUtilities::GetNodeValue(document, kAddress, true), 10));
            configuration = CXMLUtilities::GetNodeValue(document, kConfiguration, true);
            readAccess = CXMLUtilities::GetNodeValue(document, kRead, false);
            writeAccess = CXMLUtilities::GetNodeValue(document, kWrite, false);
        }
        m_busAddress = busAddress;
        m_masterConfigurationPart = configuration;
        m_readAccess = readAccess;
        m_writeAccess = writeAccess;
    } catch (...) {
        throw ConvertCaughtException(ZEL_LOCATION());
    }
}

_bstr_t CMasterSlaveBusInfo::BuildXML()
{
    return BuildElementWithAccess(L"MasterSlaveBus",
                                  {{L"busAddress", m_busAddress}, {L"busMasterConfigurationPart", m_masterConfigurationPart}}, m_readAccess,
                                  m_writeAccess);
}

BYTE CMasterSlaveBusInfo::GetBusAddress() const
{
    try {
        return CConversions::to_byte(m_busAddress, 10);
    } catch (...) {
        throw ConvertCaughtException(ZEL_LOCATION());
    }
}

bool CMasterSlaveBusInfo::IsEqual(CBusInformation& other)
{
    try {
        CMasterSlaveBusInfo* profibus = dynamic_cast<CMasterSlaveBusInfo*>(&other);
        // Raised inside this try block, so another kind of bus information ends as a logged false
        // and not as an exception.
        if (!profibus)
            throw CBaseException(ZEL_LOCATION(), 551, L"not a PROFIBUS bus information");
        // The access texts are left out of the comparison. An address such as 300 raises in
        // GetBusAddress, so an object holding it is unequal even to itself.
        return profibus->GetBusAddress() == GetBusAddress() &&
               profibus->m_masterConfigurationPart.str() == m_masterConfigurationPart.str();
    } catch (...) {
        LogCaughtException(L"", ZEL_LOCATION());
        return false;
    }
}

CBusInformation* CMasterSlaveBusInfo::Clone()
{
    // The caller owns the new object.
    CMasterSlaveBusInfo* copy = new CMasterSlaveBusInfo;
    copy->m_busAddress = m_busAddress;
    copy->m_masterConfigurationPart = m_masterConfigurationPart;
    copy->m_readAccess = m_readAccess;
    copy->m_writeAccess = m_writeAccess;
    return copy;
}

IXMLDOMNodePtr CMasterSlaveBusInfo::GetClonedNode() { return CloneBuiltNode(ZEL_LOCATION()); }
