/*
 * Writes the Modbus communication documents by putting attribute values into fixed XML templates,
 * and recognises such documents again when they are read. Each Build method turns its arguments
 * into variants and passes them to Fill with the index of a form. Fill joins the texts through the
 * split template where that works and otherwise sets the attributes in a DOM document. Templates,
 * forms and indexes depend on each other by position: values must come in the order of the form's
 * paths, and the form's index must match its place in the table.
 */
#include "ModbusXMLBuilder.h"

#include "ModbusTemplate.h"

#include "Conversions.h"
#include "FdtEnumTexts.h"
#include "NamespaceManager.h"
#include "XMLLoader.h"

#include <string>
#include <vector>

namespace {

// Opens the FDT element and leaves it open, so each template that starts with this must end with
// the closing FDT tag.
#define ZEL_MODBUS_ROOT                                                                                                           \
    L"<?xml version='1.0' ?>\n"                                                                                                   \
    L"<FDT xmlns='x-schema:FDTModbusCommunicationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' "                        \
    L"xmlns:mb='x-schema:FDTModbusAddressSchema.xml'>\n\t"

// The empty attributes mark the places to fill. Each has to be present here, because filling sets
// the value of an existing attribute and does not create one.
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
// Has its own root because it declares no mb prefix.
const wchar_t* const kCommunicationError =
    L"<?xml version='1.0' ?>\n"
    L"<FDT xmlns='x-schema:FDTModbusCommunicationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>\n\t"
    L"<fdt:CommunicationError communicationError='' tag=''/>\n</FDT>";

#undef ZEL_MODBUS_ROOT

// Each document the builder writes: its template and the attributes it
// fills in, in the order the values are given.
struct Form {
    // CModbusTemplate::Of keeps its split templates by this pointer, not by the characters, so it
    // must point to a text that stays in place for the life of the process, as the constants above
    // do.
    const wchar_t* text;
    std::vector<const wchar_t*> paths;
};

// Indexed by FormIndex, so a new form goes at the same position in both. The connect forms name
// the element in their paths, while the others take the first attribute of that name anywhere in
// the document.
const Form kForms[] = {
    {kConnectRequestSerial, {L"//ConnectRequest/@fdt:systemTag", L"//mb:ModbusSerial/@slaveAddress"}},
    {kConnectRequestTcp,
     {L"//ConnectRequest/@fdt:systemTag", L"//mb:ModbusTCP/@tcpAddress", L"//mb:ModbusTCP/@tcpPort", L"//mb:ModbusTCP/@slaveAddress"}},
    {kDisconnectRequest, {L"//@communicationReference"}},
    {kReadRequest, {L"//@communicationReference", L"//@startAddress", L"//@quantity"}},
    {kWriteRequest, {L"//@communicationReference", L"//@outputAddress", L"//@registerValues"}},
    {kConnectResponse, {L"//@communicationReference"}},
    {kDisconnectResponse, {L"//@communicationReference"}},
    {kReadHoldingRegistersResponse, {L"//@communicationReference", L"//@registerValues"}},
    {kReadInputRegistersResponse, {L"//@communicationReference", L"//@registerValues"}},
    {kWriteResponse, {L"//@communicationReference"}},
    {kCommunicationError, {L"//@communicationError", L"//@tag"}},
};

// The position of each form in kForms: kReadRequestForm is 3 and selects the fourth entry.
enum FormIndex {
    kConnectRequestSerialForm,
    kConnectRequestTcpForm,
    kDisconnectRequestForm,
    kReadRequestForm,
    kWriteRequestForm,
    kConnectResponseForm,
    kDisconnectResponseForm,
    kReadHoldingRegistersResponseForm,
    kReadInputRegistersResponseForm,
    kWriteResponseForm,
    kCommunicationErrorForm,
};

// An unset text and an empty one both become the same empty string value.
_variant_t Text(const _bstr_t& text) { return _variant_t(text.length() ? text : _bstr_t(L"")); }

// Handed over as text, since only VT_BSTR values can be joined into a split template.
_variant_t Decimal(int value) { return _variant_t(CConversions::from_int(value)); }

// Stays a number (VT_UI2), which CModbusTemplate::Fill does not take, so a form with such a value
// is written through the DOM.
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

// Expects a FormIndex and exactly one value for each path of that form. The pointers collected
// here refer to the caller's list, which lives until the call returns.
_bstr_t CModbusXMLBuilder::Fill(int form, std::initializer_list<_variant_t> values)
{
    const Form& f = kForms[form];
    std::vector<const _variant_t*> texts;
    for (const _variant_t& value : values)
        texts.push_back(&value);
    std::wstring text;
    // The quick way, without a DOM document. It is passed over when the template does not split,
    // or when a value is not a string or holds characters such as control characters or
    // surrogates; text is still empty then. A tag of A&B needs no DOM: it is joined in as A&amp;B.
    if (const CModbusTemplate* split = CModbusTemplate::Of(f.text, f.paths); split && split->Fill(texts, text))
        return _bstr_t(text);
    IXMLDOMDocument2Ptr document = CXMLLoader::GetInstance()->LoadFromString(f.text, false, CNullNamespaceManager::Instance());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        IXMLDOMNodePtr attribute = document->selectSingleNode(f.paths[i]);
        // A path that finds nothing means that template and paths disagree, and this ends in a COM
        // error instead of a document lacking a value.
        if (!attribute)
            _com_issue_error(E_FAIL);
        attribute->PutnodeValue(*texts[i]);
    }
    return document->Getxml();
}

// At most one form can match, because their fixed texts name different elements or attributes. The
// values are replaced only on a match, so a null result leaves the caller's vector as it was.
const CModbusTemplate* CModbusXMLBuilder::ReadBuiltDocument(std::wstring_view text, std::vector<std::wstring>& values)
{
    // Split once, then read without taking the templates' lock each time.
    static const std::vector<const CModbusTemplate*> forms = [] {
        // Templates that do not split are left out, and their documents are then reported as
        // unknown. If making a form throws, the static stays uninitialised and the next call tries
        // again. The kept pointers remain valid because Of never drops a template.
        std::vector<const CModbusTemplate*> split;
        for (const Form& f : kForms)
            if (const CModbusTemplate* t = CModbusTemplate::Of(f.text, f.paths))
                split.push_back(t);
        return split;
    }();
    for (const CModbusTemplate* form : forms)
        if (form->Read(text, values))
            return form;
    return nullptr;
}

_bstr_t CModbusXMLBuilder::BuildConnectRequest(const _bstr_t& systemTag, LONG serial, const _bstr_t& tcpAddress, USHORT tcpPort,
                                               BYTE slaveAddress)
{
    // A serial request carries neither the TCP address nor the port; both arguments are ignored.
    if (serial != 0)
        return Fill(kConnectRequestSerialForm, {Text(systemTag), Decimal(slaveAddress)});
    // Port and slave address are numeric variants, so this request takes Fill's DOM way.
    return Fill(kConnectRequestTcpForm,
                {Text(systemTag), Text(tcpAddress), UnsignedShort(tcpPort), _variant_t(static_cast<unsigned char>(slaveAddress))});
}

_bstr_t CModbusXMLBuilder::BuildDisconnectRequest(const _bstr_t& communicationReference)
{
    return Fill(kDisconnectRequestForm, {Text(communicationReference)});
}

// The address is written as given, with no offset applied: for register number 40 the caller
// passes 39, and startAddress becomes 39.
_bstr_t CModbusXMLBuilder::BuildReadRequest(const _bstr_t& communicationReference, USHORT startAddress, USHORT quantity)
{
    return Fill(kReadRequestForm, {Text(communicationReference), Decimal(startAddress), Decimal(quantity)});
}

// The register values go out unchanged: registers 0x0102 and 0x0A0B are passed as 01020A0B.
_bstr_t CModbusXMLBuilder::BuildWriteRequest(const _bstr_t& communicationReference, USHORT outputAddress, const _bstr_t& registerValues)
{
    return Fill(kWriteRequestForm, {Text(communicationReference), Decimal(outputAddress), Text(registerValues)});
}

void CModbusXMLBuilder::SetSchemaVersion(const SchemaVersion& version)
{
    m_schemaVersion.Set(version.major, version.minor, version.release, version.build);
}

_bstr_t CModbusXMLBuilder::BuildConnectResponse(const _bstr_t& communicationReference)
{
    return Fill(kConnectResponseForm, {Text(communicationReference)});
}

_bstr_t CModbusXMLBuilder::BuildDisconnectResponse(const _bstr_t& communicationReference)
{
    return Fill(kDisconnectResponseForm, {Text(communicationReference)});
}

_bstr_t CModbusXMLBuilder::BuildReadHoldingRegistersResponse(const _bstr_t& communicationReference, const _bstr_t& registerValues)
{
    return Fill(kReadHoldingRegistersResponseForm, {Text(communicationReference), Text(registerValues)});
}

// Differs from the holding registers answer only in the element name, which is also how a reader
// tells the two apart.
_bstr_t CModbusXMLBuilder::BuildReadInputRegistersResponse(const _bstr_t& communicationReference, const _bstr_t& registerValues)
{
    return Fill(kReadInputRegistersResponseForm, {Text(communicationReference), Text(registerValues)});
}

_bstr_t CModbusXMLBuilder::BuildWriteResponse(const _bstr_t& communicationReference)
{
    return Fill(kWriteResponseForm, {Text(communicationReference)});
}

// An unknown kind yields an empty text, which is still written as an empty attribute.
_bstr_t CModbusXMLBuilder::BuildCommunicationError(int kind, const _bstr_t& tag)
{
    return Fill(kCommunicationErrorForm, {Text(CommunicationErrorToString(kind)), Text(tag)});
}
