/*
 * Writes the Modbus requests the frame sends through a channel as FDT XML documents, and reads the
 * channel's responses back. The request builders put one service element into a common root. Read
 * takes the service element out of a response, copies its reference and register values as text,
 * and words a failure for the two error services; FromHex decodes the values separately. Reason,
 * Coded and Advice shape the text of a failure, while SaysLate and IsNotice recognise messages by
 * their exact wording and so must change together with it.
 */
#include "frame/ModbusDocuments.h"

#include "frame/FrameDocuments.h"
#include "frame/FrameError.h"

#include "platform/base/xmltext.h"
#include "platform/msxml/msxml.h"

#include <regex>

namespace frame {

namespace {

// Unprefixed names belong to the communication schema, so the bodies need a prefix only for the
// data types (fdt) and the address (mb).
const wchar_t kRoot[] = L"<FDT xmlns=\"x-schema:FDTModbusCommunicationSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\""
                        L" xmlns:mb=\"x-schema:FDTModbusAddressSchema.xml\">";

std::wstring Document(const std::wstring& body) { return kRoot + body + L"</FDT>"; }

// The leading space lets calls be chained directly after an element's name. Only the value is
// escaped; the name goes in as it stands.
std::wstring Attr(const wchar_t* name, const std::wstring& value) { return std::wstring(L" ") + name + L"=\"" + platform::XmlEscape(value) + L"\""; }

std::wstring Attribute(IXMLDOMNode* node, const wchar_t* name)
{
    // The assignment asks the node for its element interface and leaves null where it has none.
    IXMLDOMElementPtr element = node;
    if (!element)
        return {};
    _variant_t value = element->getAttribute(name);
    // A missing attribute comes as a null variant and gives an empty text, so callers cannot tell
    // it from an empty one.
    return value.vt == VT_BSTR && value.bstrVal ? std::wstring(value.bstrVal, SysStringLen(value.bstrVal)) : std::wstring();
}

int HexDigit(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

} // namespace

std::wstring ModbusDocuments::ConnectRequest(const std::wstring& systemTag, unsigned slaveAddress)
{
    return Document(L"<ConnectRequest" + Attr(L"fdt:systemTag", systemTag) + L"><mb:ModbusSerial" +
                    Attr(L"slaveAddress", std::to_wstring(slaveAddress)) + L"/></ConnectRequest>");
}

std::wstring ModbusDocuments::DisconnectRequest(const std::wstring& reference)
{
    return Document(L"<DisconnectRequest" + Attr(L"communicationReference", reference) + L"/>");
}

std::wstring ModbusDocuments::ReadRequest(const std::wstring& reference, unsigned startAddress, unsigned quantity)
{
    return Document(L"<ReadHoldingRegistersReq" + Attr(L"communicationReference", reference) +
                    Attr(L"startAddress", std::to_wstring(startAddress)) + Attr(L"quantity", std::to_wstring(quantity)) + L"/>");
}

std::wstring ModbusDocuments::WriteRequest(const std::wstring& reference, unsigned outputAddress, const std::vector<std::uint16_t>& values)
{
    // No quantity is written: the number of registers follows from the values, four digits each.
    return Document(L"<WriteMultipleRegistersReq" + Attr(L"communicationReference", reference) +
                    Attr(L"outputAddress", std::to_wstring(outputAddress)) + Attr(L"registerValues", ToHex(values)) + L"/>");
}

ModbusDocuments::Response ModbusDocuments::Read(const std::wstring& document)
{
    // The COM wrappers throw _com_error on a failed call; the handler below turns it into a
    // FrameError, so callers need not know COM errors.
    try {
        IXMLDOMDocument2Ptr doc;
        doc.CreateInstance(__uuidof(DOMDocument30));
        // Malformed XML is no COM failure: loadXML answers false, and the parser's reason has to
        // be fetched.
        if (doc->loadXML(_bstr_t(document)) != VARIANT_TRUE)
            throw FrameError(L"the channel's response is not well-formed XML: " + std::wstring(doc->GetparseError()->Getreason()));
        IXMLDOMElementPtr root = doc->GetdocumentElement();
        IXMLDOMNodePtr service = root ? root->GetfirstChild() : nullptr;
        // Comments and other nodes that are no elements may stand before the service.
        while (service && service->GetnodeType() != NODE_ELEMENT)
            service = service->GetnextSibling();
        if (!service)
            throw FrameError(L"the channel's response names no service");
        Response response;
        // The base name leaves out any namespace prefix, so the comparisons below hold whichever
        // prefix the response uses.
        response.service = std::wstring(service->GetbaseName());
        response.reference = Attribute(service, L"communicationReference");
        response.registerValues = Attribute(service, L"registerValues");
        if (response.service == L"CommunicationError") {
            const std::wstring kind = Attribute(service, L"communicationError");
            const std::wstring code = Attribute(service, L"errorCode");
            const std::wstring descriptor = Attribute(service, L"descriptor");
            const std::wstring tag = Attribute(service, L"tag");
            // Descriptor "Reading registers failed: no answer" with code 12 becomes "no answer
            // (E12)"; with code 37 the advice on the read time-out follows.
            if (kind == L"dtmSpecific" && !descriptor.empty()) {
                // The communication DTM's own reason, with its code as its
                // status lines show it.
                response.failure = code.empty() ? ModbusDocuments::Reason(descriptor) : Coded(Reason(descriptor), L"E" + code);
            } else {
                // The descriptor goes before the tag, which is used only when there is no
                // descriptor: kind "k", tag "t" and code 5 give: communication error "k": t (code
                // 5).
                response.failure = L"communication error \"" + kind + L"\"";
                if (!descriptor.empty())
                    response.failure += L": " + descriptor;
                else if (!tag.empty())
                    response.failure += L": " + tag;
                if (!code.empty())
                    response.failure += L" (code " + code + L")";
            }
        } else if (response.service == L"ModbusExceptionRsp") {
            response.failure = L"Modbus exception " + Attribute(service, L"modbusExceptionCode") + L" (" +
                               Attribute(service, L"modbusService") + L")";
        }
        return response;
    } catch (const _com_error& e) {
        throw FrameError(L"the channel's response cannot be read: " + FrameError::ResultText(e.Error()));
    }
}

std::wstring ModbusDocuments::Reason(std::wstring text)
{
    // The frame names the registers itself, as the user counts them.
    static const std::wregex kFailed(L"^(Reading|Writing) registers failed: ");
    // Cuts a register range at the end, with a number and dash before it if present: "Modbus
    // exception x 3 - 100/4" becomes "Modbus exception x".
    static const std::wregex kRange(L"( [0-9]+ -)? [0-9]+/[0-9]+$");
    if (text.rfind(L"Modbus exception", 0) == 0)
        text = std::regex_replace(text, kRange, L"");
    return std::regex_replace(text, kFailed, L"");
}

std::wstring ModbusDocuments::Coded(const std::wstring& reason, const std::wstring& code)
{
    return reason + L" (" + code + L")" + Advice(code);
}

std::wstring ModbusDocuments::Advice(const std::wstring& code)
{
    // The link's code of an answer that came after the time-out.
    static const std::wstring kLate = L"E37";
    // The text starts with a colon because Coded appends it straight after the bracketed code.
    if (code == kLate)
        return L": the sensor answers too slowly for the read time-out; give it more time with --read-timeout";
    return {};
}

bool ModbusDocuments::SaysLate(const std::wstring& text)
{
    // The link's text of code E37, on a read, a write or an adapter's reply.
    return text.find(L"the answer came only after the time-out") != std::wstring::npos ||
           text.find(L"The answer came only after the time-out") != std::wstring::npos;
}

bool ModbusDocuments::IsNotice(const std::wstring& text, std::wstring* advice)
{
    const bool slow = text.find(L"answers too slowly for the read time-out: its answers came only after it") != std::wstring::npos;
    // The advice is written in either case, so a text left from an earlier call is cleared when
    // this one needs none.
    if (advice)
        *advice = slow ? L"; give it more time with --read-timeout" : L"";
    return slow || text.find(L"left owed on the port cannot be read") != std::wstring::npos;
}

std::wstring ModbusDocuments::ToHex(const std::vector<std::uint16_t>& values)
{
    static const wchar_t digits[] = L"0123456789ABCDEF";
    std::wstring text;
    for (std::uint16_t v : values)
        for (int shift = 12; shift >= 0; shift -= 4)
            text += digits[(v >> shift) & 0xF];
    return text;
}

std::vector<std::uint16_t> ModbusDocuments::FromHex(const std::wstring& text)
{
    // An empty text passes and gives no registers.
    if (text.size() % 4 != 0)
        throw FrameError(L"the register values \"" + text + L"\" are no whole registers");
    std::vector<std::uint16_t> values;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        unsigned v = 0;
        for (std::size_t j = i; j < i + 4; ++j) {
            int d = HexDigit(text[j]);
            if (d < 0)
                throw FrameError(L"the register values \"" + text + L"\" are not hexadecimal");
            // "012C" runs through 0, 1, 18 and 300. Four digits reach at most 65535, so the cast
            // below loses nothing.
            v = v * 16 + static_cast<unsigned>(d);
        }
        values.push_back(static_cast<std::uint16_t>(v));
    }
    return values;
}

} // namespace frame
