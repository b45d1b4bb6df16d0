// The fake device core of the page tests, with the page services a page
// asks of the real core: the bus address it sets and publishes, the
// questions it asks and the trace-header requests. A sensor can be placed
// at a bus address: reads of a connection to another address (but 0, which
// every sensor answers) fail as the channel reports a time-out.
#pragma once

#include "IDeviceCorePageServices.h"
#include "tests/device/FakeDeviceCore.h"

#include "platform/com/comptr.h"
#include "platform/msxml/msxml.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace pages {

class PagesCore : public devicefakes::FakeDeviceCore, public IDeviceCorePageServices {
public:
    explicit PagesCore(const char* fixture = nullptr) : FakeDeviceCore(fixture)
    {
        access.onConnect = [this] { connectedAt = slaveAddress; };
        access.onRead = [this](int, int) {
            if (sensorAddress < 0 || (connectedAt != 0 && connectedAt != sensorAddress))
                throw devicefakes::CommunicationFailure();
        };
    }

    BYTE GetSlaveAddress() override { return slaveAddress; }
    LONG AskUser(LONG messageType, const _bstr_t& title, const _bstr_t& text, LONG buttons, LONG defaultButton) override
    {
        questions.push_back(std::to_wstring(messageType) + L"|" + title.str() + L"|" + text.str() + L"|" + std::to_wstring(buttons) +
                            L"|" + std::to_wstring(defaultButton));
        return answer;
    }
    void SetSlaveAddress(BYTE address) override { slaveAddress = address; }
    void PublishBusInformation() override { published.push_back(slaveAddress); }
    void RequestTraceHeader() override { ++headerRequests; }

    // Writes so far ("Write <register> <hex>").
    std::vector<std::wstring> Writes() const
    {
        std::vector<std::wstring> writes;
        for (const auto& call : access.calls)
            if (call.rfind(L"Write ", 0) == 0)
                writes.push_back(call);
        return writes;
    }
    // The last notification of a kind ("" when none).
    static std::wstring Last(const std::vector<std::pair<LONG, std::wstring>>& notifications, LONG kind)
    {
        std::wstring text;
        for (const auto& n : notifications)
            if (n.first == kind)
                text = n.second;
        return text;
    }

    // What a page left the caller of SetValue as the thread's error
    // information ("" nothing), cleared for the next call.
    static std::wstring CallerHeard()
    {
        CComPtr<IErrorInfo> info;
        BSTR description = nullptr;
        std::wstring heard;
        if (GetErrorInfo(0, &info.p) == S_OK && info && SUCCEEDED(info->GetDescription(&description)) && description)
            heard = _bstr_t(description, false).str();
        return heard;
    }

    BYTE slaveAddress = 1;
    int sensorAddress = 1; // -1: no sensor on the line
    int connectedAt = 1;
    LONG answer = kAnswerYes;
    std::vector<std::wstring> questions;
    std::vector<BYTE> published;
    int headerRequests = 0;
};

// One ControlData entry of a view data document.
struct Entry {
    std::wstring value, unit, enabled, modified, tooltip;
};

inline std::wstring Attribute(IXMLDOMElement* element, const wchar_t* name)
{
    const _variant_t value = element->getAttribute(name);
    return value.vt == VT_NULL ? std::wstring() : _bstr_t(value).str();
}

inline IXMLDOMDocument2Ptr Load(const std::wstring& xml)
{
    IXMLDOMDocument2Ptr document;
    document.CreateInstance(__uuidof(DOMDocument30));
    EXPECT_EQ(document->loadXML(_bstr_t(xml.c_str())), VARIANT_TRUE) << _bstr_t(xml.c_str()).utf8();
    return document;
}

// The entries by tag, and their tags in document order.
inline std::map<std::wstring, Entry> Entries(const std::wstring& viewData, std::vector<std::wstring>* order = nullptr)
{
    std::map<std::wstring, Entry> entries;
    IXMLDOMNodeListPtr nodes = Load(viewData)->selectNodes(L"/ViewData/ControlData");
    for (LONG i = 0; i < nodes->Getlength(); ++i) {
        IXMLDOMElementPtr e = nodes->Getitem(i);
        const std::wstring tag = Attribute(e, L"tag");
        entries[tag] = {Attribute(e, L"value"), Attribute(e, L"unit"), Attribute(e, L"enabled"), Attribute(e, L"modified"),
                        Attribute(e, L"tooltip")};
        if (order)
            order->push_back(tag);
    }
    return entries;
}

} // namespace pages
