/*
 * Holds the address of a Modbus device, serial or TCP, and converts it from and to the
 * BusInformation XML of a DTM parameter document. Parse reads into local values and commits them
 * together at the end, while BuildXML writes only the element for the current connection type.
 * Setters and Parse raise the modified flag that marks the data set for saving. Clone gives
 * callers a separate object to change without touching this one.
 */
#include "ModbusBusInfo.h"

#include "BaseException.h"
#include "Conversions.h"
#include "ExceptionLogging.h"
#include "NamespaceManager.h"
#include "XMLLoader.h"
#include "XMLUtilities.h"

#include <string>

namespace {

// BuildXML embeds this schema in its output, and the mb prefix there refers to it by the name
// inlineSchema, so the two names must stay the same. Both element types are closed: an attribute
// written by BuildXML needs a declaration here too. The type ui1 limits a slave address to 0-255,
// and ui2 limits a port to 0-65535.
const wchar_t* const kInlineSchema =
    L"<Schema name='inlineSchema' xmlns='urn:schemas-microsoft-com:xml-data' xmlns:dt='urn:schemas-microsoft-com:datatypes' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
    L"\t<AttributeType name='slaveAddress' dt:type='ui1' />"
    L"\t<AttributeType name='tcpAddress' dt:type='string' />"
    L"\t<AttributeType name='tcpPort' dt:type='ui2' default='502' />"
    L"\t<ElementType name='ModbusTCP' content='mixed' model='closed'>"
    L"\t\t<attribute type='fdt:nodeId' required='no' />"
    L"\t\t<attribute type='tcpAddress' required='yes' />"
    L"\t\t<attribute type='tcpPort' required='no' />"
    L"\t\t<attribute type='slaveAddress' required='no' />"
    L"\t</ElementType>"
    L"\t<ElementType name='ModbusSerial' content='mixed' model='closed'>"
    L"\t\t<attribute type='fdt:nodeId' required='no' />"
    L"\t\t<attribute type='slaveAddress' required='yes' />"
    L"\t</ElementType>"
    L"</Schema>";

// The prefixes in these paths are the ones Parse registers with its namespace manager; a renamed
// prefix must change in both places.
const wchar_t* const kUserDefinedBus = L"//dtmPara:BusInformation/dtmPara:UserDefinedBus";
const wchar_t* const kSerial = L"//dtmPara:BusInformation/dtmPara:UserDefinedBus/mb:ModbusSerial";
const wchar_t* const kSerialSlave = L"//dtmPara:BusInformation/dtmPara:UserDefinedBus/mb:ModbusSerial/@slaveAddress";
const wchar_t* const kTcp = L"//dtmPara:BusInformation/dtmPara:UserDefinedBus/mb:ModbusTCP";
const wchar_t* const kTcpAddress = L"//dtmPara:BusInformation/dtmPara:UserDefinedBus/mb:ModbusTCP/@tcpAddress";
const wchar_t* const kTcpPort = L"//dtmPara:BusInformation/dtmPara:UserDefinedBus/mb:ModbusTCP/@tcpPort";
const wchar_t* const kTcpSlave = L"//dtmPara:BusInformation/dtmPara:UserDefinedBus/mb:ModbusTCP/@slaveAddress";


} // namespace

CModbusBusInfo::CModbusBusInfo()
    : m_tcpAddress(L""), m_tcpPort(kDefaultTcpPort), m_slaveAddress(kDefaultSlaveAddress), m_connectionType(ConnectionSerial)
{
}

CModbusBusInfo::~CModbusBusInfo() = default;

void CModbusBusInfo::SetSlaveAddress(BYTE address)
{
    // The flag is raised even when the same address is set again, unlike in Parse, which compares
    // first.
    m_slaveAddress = address;
    m_modified = true;
}

void CModbusBusInfo::SetConnectionType(LONG type)
{
    // The value is stored unchecked, and BuildXML writes anything other than ConnectionSerial as
    // TCP.
    m_connectionType = type;
    m_modified = true;
}

void CModbusBusInfo::Parse(const _bstr_t& text)
{
    try {
        // The locals start from the defaults, not from the current members, so an address part
        // absent from the text is reset instead of surviving from an earlier parse. Only the
        // connection type starts from its current value.
        _bstr_t tcpAddress(L"");
        USHORT tcpPort = kDefaultTcpPort;
        BYTE slaveAddress = kDefaultSlaveAddress;
        LONG connectionType = m_connectionType;

        CNamespaceManager namespaces;
        namespaces.AddNamespace(L"dtmPara", L"x-schema:DTMParameterSchema.xml");
        namespaces.AddNamespace(L"mb", L"x-schema:#inlineSchema");
        IXMLDOMDocument2Ptr document = CXMLLoader::GetInstance()->LoadFromString(text, false, namespaces);
        // A text without a UserDefinedBus is accepted: the addresses return to their defaults and
        // the connection type stays. A UserDefinedBus with neither known child fails with 526.
        if (CXMLUtilities::NodeExists(document, kUserDefinedBus)) {
            // Serial is tested first, so it wins if both elements are present. The TCP address and
            // port then stay at their defaults.
            if (CXMLUtilities::NodeExists(document, kSerial)) {
                connectionType = ConnectionSerial;
                slaveAddress = CConversions::to_byte(CXMLUtilities::GetNodeValue(document, kSerialSlave, true), 10);
            } else if (CXMLUtilities::NodeExists(document, kTcp)) {
                connectionType = ConnectionTcp;
                tcpAddress = CXMLUtilities::GetNodeValue(document, kTcpAddress, true);
                _bstr_t port = CXMLUtilities::GetNodeValue(document, kTcpPort, false);
                // An empty result means the optional port is missing, and kDefaultTcpPort stays. A
                // port of "1502" replaces it with 1502; the slave address below follows the same
                // pattern.
                if (port.length())
                    tcpPort = CConversions::to_ushort(port, 10);
                _bstr_t slave = CXMLUtilities::GetNodeValue(document, kTcpSlave, false);
                if (slave.length())
                    slaveAddress = CConversions::to_byte(slave, 10);
            } else {
                throw CBaseException(ZEL_LOCATION(), 526, L"");
            }
        }
        // A changed address is a change of the data set, to be saved.
        if (tcpAddress.str() != m_tcpAddress.str() || tcpPort != m_tcpPort || slaveAddress != m_slaveAddress ||
            connectionType != m_connectionType)
            m_modified = true;
        // Reached only after every conversion has succeeded, so a text with a bad number leaves
        // the old address whole. The comparison above has to run before these assignments, or it
        // would never find a difference.
        m_tcpAddress = tcpAddress;
        m_tcpPort = tcpPort;
        m_slaveAddress = slaveAddress;
        m_connectionType = connectionType;
    } catch (...) {
        throw ConvertCaughtException(ZEL_LOCATION());
    }
}

_bstr_t CModbusBusInfo::BuildXML()
{
    std::wstring text = L"<BusInformation xmlns='x-schema:DTMParameterSchema.xml' ><UserDefinedBus>";
    text += kInlineSchema;
    if (m_connectionType == ConnectionSerial) {
        // The BYTE is promoted to an integer here, so address 17 becomes the digits "17" and not a
        // single character.
        text += L"<mb:ModbusSerial slaveAddress='" + std::to_wstring(m_slaveAddress) + L"' ";
    } else {
        // The address is free text inside a single-quoted attribute, so it is escaped to keep a
        // quote or ampersand from breaking the XML. The numbers below need no escaping.
        text += L"<mb:ModbusTCP tcpAddress='" + CXMLUtilities::EscapeAttribute(m_tcpAddress.str()) + L"' ";
        text += L"tcpPort='" + std::to_wstring(m_tcpPort) + L"' ";
        text += L"slaveAddress='" + std::to_wstring(m_slaveAddress) + L"' ";
    }
    text += L"xmlns:mb='x-schema:#inlineSchema'";
    text += L" />";
    text += L"</UserDefinedBus></BusInformation>";
    return _bstr_t(text);
}

bool CModbusBusInfo::IsEqual(CBusInformation& other)
{
    try {
        CModbusBusInfo* modbus = dynamic_cast<CModbusBusInfo*>(&other);
        // This exception does not leave the method: the handler below logs it and answers false,
        // so comparing with another kind of bus information is a logged mismatch.
        if (!modbus)
            throw CBaseException(ZEL_LOCATION(), 551, L"not a Modbus bus information");
        if (modbus->m_connectionType != m_connectionType || modbus->m_slaveAddress != m_slaveAddress)
            return false;
        // The TCP address matters only for TCP; two serial objects with the same slave address are
        // equal whatever address text they hold.
        return m_connectionType == ConnectionSerial || modbus->m_tcpAddress.str() == m_tcpAddress.str();
    } catch (...) {
        LogCaughtException(L"", ZEL_LOCATION());
        return false;
    }
}

CBusInformation* CModbusBusInfo::Clone()
{
    // The caller owns the copy and must delete it, as CLinkedDTMImpl does through a unique_ptr.
    CModbusBusInfo* copy = new CModbusBusInfo;
    copy->m_tcpAddress = m_tcpAddress;
    copy->m_tcpPort = m_tcpPort;
    copy->m_slaveAddress = m_slaveAddress;
    copy->m_connectionType = m_connectionType;
    // The flag is copied too, so a clone of an unsaved object also counts as modified. A new
    // member must be added to this list, or clones will carry its default.
    copy->m_modified = m_modified;
    return copy;
}

IXMLDOMNodePtr CModbusBusInfo::GetClonedNode() { return CloneBuiltNode(ZEL_LOCATION()); }
