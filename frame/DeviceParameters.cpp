/*
 * Reads and replaces the Modbus slave address in a DTM's parameter document, and reads the
 * device's tag. Each call parses the text afresh and keeps nothing. COM errors become a FrameError
 * in the two address methods, while Caption answers a document it cannot read with an empty
 * string.
 */
#include "frame/DeviceParameters.h"

#include "frame/FrameError.h"

#include "platform/msxml/msxml.h"

namespace frame {

namespace {

constexpr const wchar_t* kSlaveAddress = L"//BusInformation/UserDefinedBus/mb:ModbusSerial/@slaveAddress";

IXMLDOMDocument2Ptr Load(const std::wstring& text)
{
    IXMLDOMDocument2Ptr doc;
    doc.CreateInstance(__uuidof(DOMDocument30));
    if (doc->loadXML(_bstr_t(text)) != VARIANT_TRUE)
        throw FrameError(L"the parameter document is not well-formed XML: " + std::wstring(doc->GetparseError()->Getreason()));
    // XPath looks up the prefixes in this property, not in the document's own declarations;
    // without it the queries with mb: and fdt: fail.
    doc->setProperty(L"SelectionNamespaces",
                     _variant_t(L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml' xmlns:mb='x-schema:#inlineSchema'"));
    return doc;
}

IXMLDOMNodePtr SlaveAddress(IXMLDOMDocument2* doc)
{
    IXMLDOMNodePtr node = doc->selectSingleNode(kSlaveAddress);
    if (!node)
        throw FrameError(L"the parameter document has no Modbus serial bus information");
    return node;
}

} // namespace

unsigned DeviceParameters::BusAddress(const std::wstring& parameters)
{
    try {
        IXMLDOMDocument2Ptr doc = Load(parameters);
        std::wstring text = SlaveAddress(doc)->Gettext().str();
        wchar_t* end = nullptr;
        unsigned long value = std::wcstoul(text.c_str(), &end, 10);
        // The whole text must be a number up to 255: "17" passes, "17x" stops at the x, "256" is
        // too large. Empty text needs its own test, as there `end` also points at the terminator.
        if (text.empty() || *end || value > 255)
            throw FrameError(L"the parameter document's slave address \"" + text + L"\" is no bus address");
        return static_cast<unsigned>(value);
    } catch (const _com_error& e) {
        throw FrameError(L"the parameter document cannot be read: " + FrameError::ResultText(e.Error()));
    }
}

std::wstring DeviceParameters::WithBusAddress(const std::wstring& parameters, unsigned address)
{
    try {
        IXMLDOMDocument2Ptr doc = Load(parameters);
        SlaveAddress(doc)->Puttext(_bstr_t(std::to_wstring(address)));
        return doc->Getxml().str();
    } catch (const _com_error& e) {
        throw FrameError(L"the parameter document cannot be changed: " + FrameError::ResultText(e.Error()));
    }
}

std::wstring DeviceParameters::Caption(const std::wstring& parameters)
{
    try {
        IXMLDOMDocument2Ptr doc = Load(parameters);
        IXMLDOMNodePtr tag = doc->selectSingleNode(L"//DtmDevice/@fdt:tag");
        // A document without the tag gives a null node, which counts as no caption.
        return tag ? tag->Gettext().str() : std::wstring();
    } catch (const _com_error&) {
        return {};
    } catch (const FrameError&) {
        return {};
    }
}

} // namespace frame
