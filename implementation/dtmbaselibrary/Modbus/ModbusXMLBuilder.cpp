#include "ModbusXMLBuilder.h"

#include "Conversions.h"
#include "FdtEnumTexts.h"
#include "NamespaceManager.h"
#include "XMLLoader.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

// A template's document text split around its values, made once per
// template from the DOM's own result, so that a document is then written by
// joining texts instead of parsing, selecting and writing the template
// again. The DOM stays the judge: a template whose values cannot be found
// exactly once in its text, and any value that is not plain text, go the
// DOM's way.
class TemplateText {
public:
    // Each value's place as the DOM writes it; false when the template does
    // not split.
    bool Split(const wchar_t* templateText, const std::vector<const wchar_t*>& paths)
    {
        std::vector<std::wstring> markers;
        for (std::size_t i = 0; i < paths.size(); ++i)
            markers.push_back(std::wstring(1, kMarkerOpen) + std::to_wstring(i) + kMarkerClose);
        IXMLDOMDocument2Ptr document = CXMLLoader::GetInstance()->LoadFromString(templateText, false, CNullNamespaceManager::Instance());
        for (std::size_t i = 0; i < paths.size(); ++i) {
            IXMLDOMNodePtr attribute = document->selectSingleNode(paths[i]);
            if (!attribute)
                return false;
            attribute->PutnodeValue(_variant_t(markers[i].c_str()));
        }
        const std::wstring text = document->Getxml().str();
        std::vector<std::pair<std::size_t, std::size_t>> places; // position, value index
        for (std::size_t i = 0; i < markers.size(); ++i) {
            const std::size_t at = text.find(markers[i]);
            if (at == std::wstring::npos || text.find(markers[i], at + 1) != std::wstring::npos)
                return false;
            places.emplace_back(at, i);
        }
        std::sort(places.begin(), places.end());
        std::size_t from = 0;
        for (const auto& [at, index] : places) {
            m_pieces.push_back(text.substr(from, at - from));
            m_order.push_back(index);
            from = at + markers[index].size();
        }
        m_pieces.push_back(text.substr(from));
        return true;
    }

    // The document with these values (in the order of the paths), or false
    // when one of them is not plain text.
    bool Fill(const std::vector<const _variant_t*>& byIndex, std::wstring& out) const
    {
        if (byIndex.size() != m_order.size())
            return false;
        for (const _variant_t* v : byIndex)
            if (v->vt != VT_BSTR || !IsPlain(v->bstrVal))
                return false;
        out = m_pieces[0];
        for (std::size_t i = 0; i < m_order.size(); ++i) {
            AppendEscaped(byIndex[m_order[i]]->bstrVal, out);
            out += m_pieces[i + 1];
        }
        return true;
    }

private:
    static constexpr wchar_t kMarkerOpen = 0xE000;
    static constexpr wchar_t kMarkerClose = 0xE001;

    // Characters the DOM keeps in an attribute as they are.
    static bool IsPlain(const wchar_t* s)
    {
        for (; s && *s; ++s) {
            const wchar_t c = *s;
            if ((c < 0x20 && c != L'\t' && c != L'\n' && c != L'\r') || (c >= 0xD800 && c <= 0xDFFF) || c == kMarkerOpen ||
                c == kMarkerClose || c == 0xFFFE || c == 0xFFFF || c > 0x10FFFF)
                return false;
        }
        return true;
    }

    // As the DOM writes an attribute value.
    static void AppendEscaped(const wchar_t* s, std::wstring& out)
    {
        for (; s && *s; ++s) {
            switch (*s) {
            case L'&': out += L"&amp;"; break;
            case L'<': out += L"&lt;"; break;
            case L'"': out += L"&quot;"; break;
            case L'\t': out += L"&#x9;"; break;
            case L'\n': out += L"&#xA;"; break;
            case L'\r': out += L"&#xD;"; break;
            default: out += *s;
            }
        }
    }

    std::vector<std::wstring> m_pieces;
    std::vector<std::size_t> m_order;
};

// The split form of every template used so far (null: the template does
// not split), shared by all threads.
const TemplateText* SplitTemplate(const wchar_t* templateText, const std::vector<const wchar_t*>& paths)
{
    static std::mutex lock;
    static std::map<const wchar_t*, std::unique_ptr<TemplateText>>* templates = new std::map<const wchar_t*, std::unique_ptr<TemplateText>>;
    std::lock_guard<std::mutex> guard(lock);
    auto found = templates->find(templateText);
    if (found == templates->end()) {
        auto split = std::make_unique<TemplateText>();
        if (!split->Split(templateText, paths))
            split.reset();
        found = templates->emplace(templateText, std::move(split)).first;
    }
    return found->second.get();
}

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
    std::vector<const wchar_t*> paths;
    std::vector<const _variant_t*> texts;
    for (const Value& value : values) {
        paths.push_back(value.path);
        texts.push_back(&value.value);
    }
    std::wstring text;
    if (const TemplateText* split = SplitTemplate(templateText, paths); split && split->Fill(texts, text))
        return _bstr_t(text);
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
