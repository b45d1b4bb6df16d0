/*
 * Talks Modbus to one device through the communication channel of a DTM, with every request and
 * answer an XML document. Both constructors end in Start, which picks the protocol and makes the
 * sink. Connect hands that sink to the channel and keeps the reference that reads, writes and the
 * disconnect must quote. All four requests pass through Exchange, which turns the channel's
 * asynchronous call into a blocking one by running the frame until the sink holds the answer.
 * Failures leave as FrameError, except in the destructor, which prints them.
 */
#include "frame/ChannelClient.h"

#include "frame/DtmCalls.h"
#include "frame/FrameError.h"

#include "platform/com/guid.h"
#include "platform/com/guidtext.h"
#include "platform/msxml/msxml.h"

namespace frame {

namespace {

std::wstring NewInvokeId()
{
    GUID guid{};
    CoCreateGuid(&guid);
    std::wstring text = platform::GuidToString(guid);
    // Drops the first and last character, the braces around a GUID in its registry form: 38
    // characters become 36.
    return text.substr(1, text.size() - 2);
}

// The first bus category of the channel's supported-protocols document.
std::wstring FirstProtocol(const std::wstring& document)
{
    // A document that can't be loaded or searched gives an empty name, which Start turns into a
    // FrameError.
    try {
        IXMLDOMDocument2Ptr doc;
        doc.CreateInstance(__uuidof(DOMDocument30));
        if (doc->loadXML(_bstr_t(document)) != VARIANT_TRUE)
            return {};
        // The query below can use the prefix fdt only once it is bound here, whatever prefix the
        // document itself uses.
        doc->setProperty(L"SelectionNamespaces", _variant_t(L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'"));
        IXMLDOMElementPtr category = doc->selectSingleNode(L"//fdt:BusCategory");
        if (!category)
            return {};
        _variant_t id = category->getAttribute(L"busCategory");
        // A missing attribute comes back as a null variant, not as a string, and counts as no
        // protocol.
        return id.vt == VT_BSTR && id.bstrVal ? std::wstring(id.bstrVal) : std::wstring();
    } catch (const _com_error&) {
        return {};
    }
}

// "register 7" or "registers 7 to 9", counted from 1 as the user counts.
std::wstring Registers(unsigned first, unsigned count)
{
    if (count == 1)
        return L"register " + std::to_wstring(first);
    return L"registers " + std::to_wstring(first) + L" to " + std::to_wstring(first + count - 1);
}

} // namespace

ChannelClient::ChannelClient(Frame& frame, const std::wstring& commTag) : m_frame(frame), m_commTag(commTag)
{
    const std::wstring path = commTag + L"/Address";
    CComPtr<IFdtChannel> channel = DtmCalls(frame.Dtm(commTag), commTag).Channel(L"Address", path);
    // The interface goes straight into the smart pointer, which then owns the reference; the
    // second test catches a success code that came without a pointer.
    if (FAILED(channel->QueryInterface(uuidof<IFdtCommunication>(), reinterpret_cast<void**>(&m_channel.p))) || !m_channel)
        throw FrameError(L"the channel " + path + L" offers no communication (IFdtCommunication)");
    Start();
}

ChannelClient::ChannelClient(Frame& frame, IFdtCommunication* channel, const std::wstring& name)
    : m_frame(frame), m_commTag(name), m_channel(channel)
{
    Start();
}

void ChannelClient::Start()
{
    _bstr_t protocols;
    m_channel->GetSupportedProtocols(protocols.GetAddress());
    m_protocol = FirstProtocol(protocols.length() ? protocols.str() : std::wstring());
    if (m_protocol.empty())
        throw FrameError(L"the channel of " + m_commTag + L" names no protocol");
    m_sink = CommunicationSink::Create(&m_sinkObject);
}

ChannelClient::~ChannelClient()
{
    if (!Connected())
        return;
    // An exception leaving a destructor would end the program, so a failed disconnect becomes a
    // warning.
    try {
        Disconnect();
    } catch (const FrameError& e) {
        m_frame.Events().Print(L"warning: " + e.Text());
    }
}

ModbusDocuments::Response ChannelClient::Exchange(const std::wstring& what, const std::function<HRESULT(BSTR, VARIANT_BOOL*)>& send)
{
    // With a new id for each exchange, a late answer to a request that timed out can't be taken
    // for the answer to this one.
    const std::wstring id = NewInvokeId();
    // Starts as false, so a channel that leaves it untouched counts as refusing.
    VARIANT_BOOL accepted = VARIANT_FALSE;
    HRESULT hr = send(_bstr_t(id), &accepted);
    if (FAILED(hr))
        throw FrameError(what + L" on the channel of " + m_commTag + L" failed: " + FrameError::ResultText(hr));
    if (accepted != VARIANT_TRUE)
        throw FrameError(L"the channel of " + m_commTag + L" refused " + what);
    // A bound of 0 means none was set for this client, and the frame's general wait applies.
    const DWORD bound = m_boundMs ? m_boundMs : m_frame.Options().waitBoundMs;
    if (!m_frame.RunUntil([&] { return m_sinkObject->Response(id).has_value(); }, bound))
        throw FrameError(L"no answer to " + what + L" from the channel of " + m_commTag + L" within " + LinkBounds::Seconds(bound) +
                         m_tooSlow);
    ModbusDocuments::Response response = ModbusDocuments::Read(*m_sinkObject->Response(id));
    // An answer that arrived in time can still report a failure.
    if (!response.failure.empty())
        throw FrameError(what + L" at address " + std::to_wstring(m_address) + L" on " + m_commTag + L" failed: " +
                         response.failure);
    return response;
}

void ChannelClient::Connect(unsigned slaveAddress)
{
    if (Connected())
        throw FrameError(L"the frame is connected through " + m_commTag + L" already");
    // Set before the exchange, because Exchange names the address when connecting fails.
    m_address = slaveAddress;
    std::wstring request = ModbusDocuments::ConnectRequest(L"fdtframe", slaveAddress);
    ModbusDocuments::Response response = Exchange(L"connecting", [&](BSTR id, VARIANT_BOOL* accepted) {
        return m_channel->ConnectRequest(m_sink, id, _bstr_t(m_protocol), _bstr_t(request), accepted);
    });
    if (response.service != L"ConnectResponse" || response.reference.empty())
        throw FrameError(L"the channel of " + m_commTag + L" answered the ConnectRequest with " + response.service);
    m_reference = response.reference;
}

std::vector<std::uint16_t> ChannelClient::Read(unsigned registerNumber, unsigned count)
{
    // Registers count from 1 here and from 0 in the document: register 7 is asked for as 6. The
    // number must be at least 1, as 0 would wrap round.
    std::wstring request = ModbusDocuments::ReadRequest(m_reference, registerNumber - 1, count);
    ModbusDocuments::Response response = Exchange(L"reading " + Registers(registerNumber, count), [&](BSTR id, VARIANT_BOOL* accepted) {
        return m_channel->TransactionRequest(id, _bstr_t(request), accepted);
    });
    if (response.service != L"ReadHoldingRegistersRsp")
        throw FrameError(L"the channel of " + m_commTag + L" answered the read with " + response.service);
    std::vector<std::uint16_t> values = ModbusDocuments::FromHex(response.registerValues);
    // Callers can rely on getting exactly count values.
    if (values.size() != count)
        throw FrameError(L"the read of " + std::to_wstring(count) + L" registers from " + std::to_wstring(registerNumber) + L" returned " +
                         std::to_wstring(values.size()));
    return values;
}

void ChannelClient::Write(unsigned registerNumber, const std::vector<std::uint16_t>& values)
{
    std::wstring request = ModbusDocuments::WriteRequest(m_reference, registerNumber - 1, values);
    ModbusDocuments::Response response = Exchange(L"writing " + Registers(registerNumber, static_cast<unsigned>(values.size())), [&](BSTR id, VARIANT_BOOL* accepted) {
        return m_channel->TransactionRequest(id, _bstr_t(request), accepted);
    });
    if (response.service != L"WriteMultipleRegistersRsp")
        throw FrameError(L"the channel of " + m_commTag + L" answered the write with " + response.service);
}

void ChannelClient::Disconnect()
{
    std::wstring request = ModbusDocuments::DisconnectRequest(m_reference);
    // The request already holds the reference, so it can go now; if the exchange throws, no stale
    // one stays behind.
    m_reference.clear();
    ModbusDocuments::Response response = Exchange(L"disconnecting", [&](BSTR id, VARIANT_BOOL* accepted) {
        return m_channel->DisconnectRequest(id, _bstr_t(request), accepted);
    });
    if (response.service != L"DisconnectResponse")
        throw FrameError(L"the channel of " + m_commTag + L" answered the DisconnectRequest with " + response.service);
}

} // namespace frame
