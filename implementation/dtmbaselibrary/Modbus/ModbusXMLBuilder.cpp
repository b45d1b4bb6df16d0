#include "ModbusXMLBuilder.h"

#include "Conversions.h"
#include "FdtEnumTexts.h"
#include "NamespaceManager.h"
#include "XMLLoader.h"

namespace {

#define ZEL_MODBUS_ROOT                                                                                                           \
    L"<?xml version='1.0' ?>\n"                                                                                                   \
    L"<FDT xmlns='x-schema:FDTModbusCommunicationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' "                        \
    L"xmlns:mb='x-schema:FDTModbusAddressSchema.xml'>\n\t"

const wchar_t* const kConnectRequestSerial =
    ZEL_MODBUS_ROOT L"<ConnectRequest fdt:systemTag=''>\n\t\t<mb:ModbusSerial slaveAddress=''/>\n\t</ConnectRequest>\n</FDT>";
const wchar_t* const kConnectRequestTcp = ZEL_MODBUS_ROOT
    L"<ConnectRequest fdt:systemTag=''>\n\t\t<mb:ModbusTCP tcpAddress='' tcpPort='' slaveAddress=''/>\n\t</ConnectRequest>\n</FDT>";
const wchar_t* const kDisconnectRequest = ZEL_MODBUS_ROOT L"<DisconnectRequest communicationReference=''/>\n</FDT>";
const wchar_t* const kReadRequest =
    ZEL_MODBUS_ROOT L"<ReadHoldingRegistersReq communicationReference='' startAddress='' quantity=''/>\n</FDT>";
const wchar_t* const kWriteRequest =
    ZEL_MODBUS_ROOT L"<WriteMultipleRegistersReq communicationReference='' outputAddress='' registerValues=''/>\n</FDT>";

const wchar_t* const kConnectResponse = ZEL_MODBUS_ROOT L"<ConnectResponse communicationReference=''/>\n</FDT>";
const wchar_t* const kDisconnectResponse = ZEL_MODBUS_ROOT L"<DisconnectResponse communicationReference=''/>\n</FDT>";
const wchar_t* const kReadHoldingRegistersResponse =
    ZEL_MODBUS_ROOT L"<ReadHoldingRegistersRsp communicationReference='' registerValues=''/>\n</FDT>";
const wchar_t* const kReadInputRegistersResponse =
    ZEL_MODBUS_ROOT L"<ReadInputRegistersRsp communicationReference='' registerValues=''/>\n</FDT>";
const wchar_t* const kWriteResponse = ZEL_MODBUS_ROOT L"<WriteMultipleRegistersRsp communicationReference=''/>\n</FDT>";
const wchar_t* const kCommunicationError =
    L"<?xml version='1.0' ?>\n"
    L"<FDT xmlns='x-schema:FDTModbusCommunicationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\n\t"
    L"<fdt:CommunicationError communicationError='' tag=''/>\n</FDT>";

#undef ZEL_MODBUS_ROOT

_variant_t Text(const _bstr_t& text) { return _variant_t(text.length() ? text : _bstr_t(L"")); }

_variant_t Decimal(int value) { return _variant_t(CConversions::from_int(value)); }

_variant_t UnsignedShort(USHORT value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UI2;
    v.uiVal = value;
    return _variant_t(v);
}

} // namespace

CModbusXMLBuilder::CModbusXMLBuilder() = default;

CModbusXMLBuilder::~CModbusXMLBuilder() = default;

_bstr_t CModbusXMLBuilder::Fill(const wchar_t* templateText, std::initializer_list<Value> values)
{
    IXMLDOMDocument2Ptr document = CXMLLoader::GetInstance()->LoadFromString(templateText, false, CNullNamespaceManager::Instance());
    for (const Value& value : values) {
        IXMLDOMNodePtr attribute = document->selectSingleNode(value.path);
        if (!attribute)
            _com_issue_error(E_FAIL);
        attribute->PutnodeValue(value.value);
    }
    return document->Getxml();
}

_bstr_t CModbusXMLBuilder::BuildConnectRequest(const _bstr_t& systemTag, LONG serial, const _bstr_t& tcpAddress, USHORT tcpPort,
                                               BYTE slaveAddress)
{
    if (serial != 0)
        return Fill(kConnectRequestSerial,
                    {{L"//ConnectRequest/@fdt:systemTag", Text(systemTag)}, {L"//mb:ModbusSerial/@slaveAddress", Decimal(slaveAddress)}});
    return Fill(kConnectRequestTcp, {{L"//ConnectRequest/@fdt:systemTag", Text(systemTag)},
                                     {L"//mb:ModbusTCP/@tcpAddress", Text(tcpAddress)},
                                     {L"//mb:ModbusTCP/@tcpPort", UnsignedShort(tcpPort)},
                                     {L"//mb:ModbusTCP/@slaveAddress", _variant_t(static_cast<unsigned char>(slaveAddress))}});
}

_bstr_t CModbusXMLBuilder::BuildDisconnectRequest(const _bstr_t& communicationReference)
{
    return Fill(kDisconnectRequest, {{L"//@communicationReference", Text(communicationReference)}});
}

_bstr_t CModbusXMLBuilder::BuildReadRequest(const _bstr_t& communicationReference, USHORT startAddress, USHORT quantity)
{
    return Fill(kReadRequest, {{L"//@communicationReference", Text(communicationReference)},
                               {L"//@startAddress", Decimal(startAddress)},
                               {L"//@quantity", Decimal(quantity)}});
}

_bstr_t CModbusXMLBuilder::BuildWriteRequest(const _bstr_t& communicationReference, USHORT outputAddress, const _bstr_t& registerValues)
{
    return Fill(kWriteRequest, {{L"//@communicationReference", Text(communicationReference)},
                                {L"//@outputAddress", Decimal(outputAddress)},
                                {L"//@registerValues", Text(registerValues)}});
}

void CModbusXMLBuilder::SetSchemaVersion(const SchemaVersion& version)
{
    m_schemaVersion.Set(version.major, version.minor, version.release, version.build);
}

_bstr_t CModbusXMLBuilder::BuildConnectResponse(const _bstr_t& communicationReference)
{
    return Fill(kConnectResponse, {{L"//@communicationReference", Text(communicationReference)}});
}

_bstr_t CModbusXMLBuilder::BuildDisconnectResponse(const _bstr_t& communicationReference)
{
    return Fill(kDisconnectResponse, {{L"//@communicationReference", Text(communicationReference)}});
}

_bstr_t CModbusXMLBuilder::BuildReadHoldingRegistersResponse(const _bstr_t& communicationReference, const _bstr_t& registerValues)
{
    return Fill(kReadHoldingRegistersResponse,
                {{L"//@communicationReference", Text(communicationReference)}, {L"//@registerValues", Text(registerValues)}});
}

_bstr_t CModbusXMLBuilder::BuildReadInputRegistersResponse(const _bstr_t& communicationReference, const _bstr_t& registerValues)
{
    return Fill(kReadInputRegistersResponse,
                {{L"//@communicationReference", Text(communicationReference)}, {L"//@registerValues", Text(registerValues)}});
}

_bstr_t CModbusXMLBuilder::BuildWriteResponse(const _bstr_t& communicationReference)
{
    return Fill(kWriteResponse, {{L"//@communicationReference", Text(communicationReference)}});
}

_bstr_t CModbusXMLBuilder::BuildCommunicationError(int kind, const _bstr_t& tag)
{
    return Fill(kCommunicationError, {{L"//@communicationError", Text(CommunicationErrorToString(kind))}, {L"//@tag", Text(tag)}});
}
