/*
 * Each answer starts as a constant XML text with empty attributes. Fill parses it into a new
 * document, finds each attribute by its XPath, sets the value and returns the document's text. The
 * public methods differ only in the template and the paths they pass. Nothing is kept between
 * calls, so they can be made in any order.
 */
#include "ModbusXMLBuilder.h"

#include "FdtEnumTexts.h"
#include "NamespaceManager.h"
#include "XMLLoader.h"

namespace {

// A macro rather than a constant, because the compiler joins only adjacent string literals. It
// leaves the FDT element open, so each template that uses it must end with the closing tag.
#define ZEL_MODBUS_ROOT                                                                                                           \
    L"<?xml version='1.0' ?>\n"                                                                                                   \
    L"<FDT xmlns='x-schema:FDTModbusCommunicationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' "                        \
    L"xmlns:mb='x-schema:FDTModbusAddressSchema.xml'>\n\t"

const wchar_t* const kConnectResponse = ZEL_MODBUS_ROOT L"<ConnectResponse communicationReference=''/>\n</FDT>";
const wchar_t* const kDisconnectResponse = ZEL_MODBUS_ROOT L"<DisconnectResponse communicationReference=''/>\n</FDT>";
const wchar_t* const kReadHoldingRegistersResponse =
    ZEL_MODBUS_ROOT L"<ReadHoldingRegistersRsp communicationReference='' registerValues=''/>\n</FDT>";
const wchar_t* const kReadInputRegistersResponse =
    ZEL_MODBUS_ROOT L"<ReadInputRegistersRsp communicationReference='' registerValues=''/>\n</FDT>";
const wchar_t* const kWriteMultipleRegistersResponse =
    ZEL_MODBUS_ROOT L"<WriteMultipleRegistersRsp communicationReference=''/>\n</FDT>";
// This template has a root of its own, without the mb prefix, since its one element belongs to the
// fdt namespace.
const wchar_t* const kCommunicationErrorResponse =
    L"<?xml version='1.0' ?>\n"
    L"<FDT xmlns='x-schema:FDTModbusCommunicationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\n\t"
    L"<fdt:CommunicationError communicationError='' tag=''/>\n</FDT>";

#undef ZEL_MODBUS_ROOT

} // namespace

CModbusXMLBuilder::CModbusXMLBuilder() = default;

CModbusXMLBuilder::~CModbusXMLBuilder() = default;

// Each path must select an attribute that the template already has; Fill sets values but creates
// no nodes.
_bstr_t CModbusXMLBuilder::Fill(const wchar_t* templateText, std::initializer_list<Value> values)
{
    // The paths select attributes without a prefix, which belong to no namespace, so no prefix has
    // to be declared for the selection.
    IXMLDOMDocument2Ptr document = CXMLLoader::GetInstance()->LoadFromString(templateText, false, CNullNamespaceManager::Instance());
    for (const Value& value : values) {
        IXMLDOMNodePtr attribute = document->selectSingleNode(value.path);
        // Template and path disagree: this raises a COM error rather than returning an answer with
        // a field left blank.
        if (!attribute)
            _com_issue_error(E_FAIL);
        // Setting the value through the DOM escapes characters such as & in a tag. A text of
        // length zero goes in as an explicit empty string, so the attribute stays in the answer
        // with an empty value.
        attribute->PutnodeValue(_variant_t(value.text.length() ? value.text : _bstr_t(L"")));
    }
    return document->Getxml();
}

_bstr_t CModbusXMLBuilder::BuildConnectResponse(const _bstr_t& communicationReference)
{
    return Fill(kConnectResponse, {{L"//@communicationReference", communicationReference}});
}

_bstr_t CModbusXMLBuilder::BuildDisconnectResponse(const _bstr_t& communicationReference)
{
    return Fill(kDisconnectResponse, {{L"//@communicationReference", communicationReference}});
}

_bstr_t CModbusXMLBuilder::BuildReadHoldingRegistersResponse(const _bstr_t& communicationReference, const _bstr_t& registerValues)
{
    return Fill(kReadHoldingRegistersResponse,
                {{L"//@communicationReference", communicationReference}, {L"//@registerValues", registerValues}});
}

_bstr_t CModbusXMLBuilder::BuildReadInputRegistersResponse(const _bstr_t& communicationReference, const _bstr_t& registerValues)
{
    return Fill(kReadInputRegistersResponse,
                {{L"//@communicationReference", communicationReference}, {L"//@registerValues", registerValues}});
}

_bstr_t CModbusXMLBuilder::BuildWriteMultipleRegistersResponse(const _bstr_t& communicationReference)
{
    return Fill(kWriteMultipleRegistersResponse, {{L"//@communicationReference", communicationReference}});
}

_bstr_t CModbusXMLBuilder::BuildCommunicationErrorResponse(int kind, const _bstr_t& tag)
{
    // Kind 9 with the tag T1 gives communicationError "dtmSpecific" and tag "T1" on the
    // fdt:CommunicationError element.
    return Fill(kCommunicationErrorResponse,
                {{L"//@communicationError", CommunicationErrorToString(kind)}, {L"//@tag", tag}});
}
