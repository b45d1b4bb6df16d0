/*
 * Answers questions about one loaded Modbus communication document: its kind, service, addresses
 * and register values. LoadXML must succeed first and keeps the document in one of two ways, as a
 * recognised builder form with its values or as a DOM document. The getters go through Contains or
 * RequiredText, which ask the form first and turn to the DOM when it has no answer. For a
 * recognised form, Document parses the kept text only at that point.
 */
#include "ModbusXMLExtractor.h"

#include "ModbusTemplate.h"
#include "ModbusXMLBuilder.h"

#include "BaseException.h"
#include "Conversions.h"
#include "XMLLoader.h"

#include <cwctype>
#include <string>
#include <utility>

namespace {

// The position is the service number that StringToModbusService returns, so the order must not
// change. These are not Modbus function codes: ReadHoldingRegisters is 4 here, while its function
// code is 3.
const wchar_t* const kServices[] = {
    L"Connect",
    L"Disconnect",
    L"ReadCoils",
    L"ReadDiscreteInputs",
    L"ReadHoldingRegisters",
    L"ReadInputRegisters",
    L"WriteSingleCoil",
    L"WriteSingleRegister",
    L"ReadExceptionStatus",
    L"Diagnostics",
    L"GetCommEventCounter",
    L"GetCommEventLog",
    L"WriteMultipleCoils",
    L"WriteMultipleRegisters",
    L"ReportSlaveID",
    L"ReadFileRecord",
    L"WriteFileRecord",
    L"MaskWriteRegister",
    L"ReadWriteRegisters",
    L"ReadFifoQueue",
    L"EncapsulatedInterfaceTransport",
    L"ReadDeviceIdentification",
    L"PrivateModbus",
    L"UnconfirmedPrivateModbus",
};


} // namespace

// The comparison is exact, upper and lower case included; any other text gives kServiceOther.
LONG StringToModbusService(const _bstr_t& text)
{
    const std::wstring value = text.str();
    for (LONG i = 0; i < static_cast<LONG>(sizeof(kServices) / sizeof(kServices[0])); ++i)
        if (value == kServices[i])
            return i;
    return CModbusXMLExtractor::kServiceOther;
}

namespace {

// The prefixes of every Modbus communication document, declared once for
// all of them (the manager only reads its text when it applies it).
CNamespaceManager& ModbusNamespaces()
{
    // Never deleted, and one object for all extractors: CModbusTemplate::Select keeps its answers
    // by the manager's address. The prefixes must therefore stay as they are once it is in use.
    static CNamespaceManager* namespaces = [] {
        auto* manager = new CNamespaceManager;
        manager->AddNamespace(L"dt", L"urn:schemas-microsoft-com:datatypes");
        manager->AddNamespace(L"modbusident", L"x-schema:FDTModbusIdentSchema.xml");
        manager->AddNamespace(L"fdt", L"x-schema:FDTDataTypesSchema.xml");
        manager->AddNamespace(L"mb", L"x-schema:FDTModbusAddressSchema.xml");
        manager->AddNamespace(L"appId", L"x-schema:FDTApplicationIdSchema.xml");
        return manager;
    }();
    return *namespaces;
}

} // namespace

CModbusXMLExtractor::CModbusXMLExtractor() = default;

CModbusXMLExtractor::~CModbusXMLExtractor() = default;

void CModbusXMLExtractor::LoadXML(const _bstr_t& text)
{
    // Nothing changes until the new document has loaded: on a failure the
    // one loaded before still answers.
    //
    // A document exactly as the builder writes it (the usual case: both
    // sides of the channel write with it) is read from its text; the DOM
    // is made only for a question its form cannot answer.
    const wchar_t* chars = text;
    std::vector<std::wstring> values;
    const CModbusTemplate* form = nullptr;
    try {
        // An unset string gives a null pointer, which a string view with length 0 would be built
        // from; the empty literal takes its place.
        form = CModbusXMLBuilder::ReadBuiltDocument(std::wstring_view(chars ? chars : L"", text.length()), values);
    } catch (...) {
        form = nullptr; // the forms could not be made: the DOM reads it
    }
    if (form) {
        // Drops the previous DOM document, which Document would otherwise return for the new text.
        m_document = nullptr;
        m_form = form;
        m_values = std::move(values);
        m_text = text;
        return;
    }
    IXMLDOMDocument2Ptr document;
    try {
        document = CXMLLoader::GetInstance()->LoadFromString(text, false, ModbusNamespaces());
    } catch (...) {
        throw ConvertCaughtException(ZEL_LOCATION());
    }
    // The form has to go as well, or the getters would keep answering with the values of the
    // document before.
    m_document = document;
    m_form = nullptr;
    m_values.clear();
    m_text = _bstr_t();
}

IXMLDOMDocument2Ptr& CModbusXMLExtractor::Document()
{
    // The form stays set after this, so later questions it can answer still do not touch the DOM.
    if (!m_document && m_form) {
        try {
            m_document = CXMLLoader::GetInstance()->LoadFromString(m_text, false, ModbusNamespaces());
        } catch (...) {
            throw ConvertCaughtException(ZEL_LOCATION());
        }
    }
    // Reached when no document has been loaded successfully yet.
    if (!m_document)
        throw CBaseException(ZEL_LOCATION(), 528, L"");
    return m_document;
}

bool CModbusXMLExtractor::Contains(const _bstr_t& selection)
{
    if (m_form) {
        // An element counts as present too: in a communication error document
        // //fdt:CommunicationError gives kOther, hence true, and in a read answer it gives
        // kNothing, hence false. Only kUnknown needs the DOM.
        const int selected = m_form->Select(selection.str(), ModbusNamespaces());
        if (selected != CModbusTemplate::kUnknown)
            return selected != CModbusTemplate::kNothing;
    }
    return Document()->selectSingleNode(selection) != nullptr;
}

// A selection that finds nothing raises 545 with the selection as its text, or returns null when
// the node is not required.
IXMLDOMNodePtr CModbusXMLExtractor::GetNode(const _bstr_t& selection, bool required)
{
    IXMLDOMNodePtr node = Document()->selectSingleNode(selection);
    if (!node && required)
        throw CBaseException(ZEL_LOCATION(), 545, selection);
    return node;
}

_bstr_t CModbusXMLExtractor::RequiredText(const wchar_t* selection)
{
    if (m_form) {
        const int selected = m_form->Select(selection, ModbusNamespaces());
        // Only an index of 0 or more names a kept value. The negative answers all go on to the
        // DOM, so a missing attribute raises the same 545 for both kinds of document.
        if (selected >= 0)
            return _bstr_t(m_values[static_cast<std::size_t>(selected)]);
    }
    return GetNode(selection, true)->Gettext();
}

bool CModbusXMLExtractor::IsCommunicationError() { return Contains(L"//fdt:CommunicationError"); }

// No form of the builder has this element, so a true answer comes from a document read through the
// DOM.
bool CModbusXMLExtractor::IsExceptionResponse() { return Contains(L"//ModbusExceptionRsp"); }

LONG CModbusXMLExtractor::GetModbusService() { return StringToModbusService(RequiredText(L"//@modbusService")); }

_bstr_t CModbusXMLExtractor::GetExceptionCode() { return RequiredText(L"//@modbusExceptionCode"); }

_bstr_t CModbusXMLExtractor::GetRegisterValues() { return RequiredText(L"//@registerValues"); }

// Checks the text against the number of registers expected: for a quantity of 2, 01020A0B passes
// with its 8 digits, and 01020A raises 526. A quantity of 0 accepts only an empty text.
_bstr_t CModbusXMLExtractor::GetRegisterValues(USHORT quantity)
{
    _bstr_t values = GetRegisterValues();
    const std::wstring text = values.str();
    bool hex = true;
    // The limit of 0x80 keeps this to ASCII digits, whatever else the locale counts as
    // hexadecimal.
    for (wchar_t c : text)
        hex = hex && std::iswxdigit(c) && c < 0x80;
    if (!hex || text.size() != 4u * quantity)
        // The values themselves stay out of the message: they may be a
        // login's.
        throw CBaseException(ZEL_LOCATION(), 526,
                             _bstr_t(L"registerValues holds ") + CConversions::from_uint(static_cast<unsigned>(text.size())) +
                                 L" characters, not four hexadecimal digits for each of " + CConversions::from_uint(quantity) +
                                 L" registers");
    return values;
}

_bstr_t CModbusXMLExtractor::GetCommunicationReference() { return RequiredText(L"//@communicationReference"); }

// Gives the slave address for a serial connection but the TCP address for a TCP one, whose slave
// address is not returned here.
_bstr_t CModbusXMLExtractor::GetBusAddress() { return RequiredText(L"//mb:ModbusSerial/@slaveAddress|//mb:ModbusTCP/@tcpAddress"); }

// A missing attribute raises 545 before there is anything to convert.
ULONG CModbusXMLExtractor::GetStartAddress() { return CConversions::to_ulong(RequiredText(L"//@startAddress")); }

ULONG CModbusXMLExtractor::GetQuantity() { return CConversions::to_ulong(RequiredText(L"//@quantity")); }

// Write requests carry their first register in outputAddress, read requests in startAddress, so
// the caller has to know which request it holds.
ULONG CModbusXMLExtractor::GetOutputAddress() { return CConversions::to_ulong(RequiredText(L"//@outputAddress")); }
