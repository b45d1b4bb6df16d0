// What the job tests share: a requester's events sink that records what it
// is told, the DTM as the jobs' owner, the request documents of a device
// DTM, and reading attributes of the answers.
#pragma once

#include "FdtCommonNamespaceManager.h"
#include "XMLLoader.h"

#include "platform/com/com.h"
#include "platform/fdt/fdtchannel.h"
#include "platform/msxml/msxml.h"

#include "tests/support/StatusFakes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>
#include "tests/support/FakeComObject.h"

namespace jobtest {

// One call the requester received.
struct Event {
    std::wstring kind; // "abort", "connect", "connect2", "disconnect", "transaction"
    std::wstring invokeId;
    std::wstring text;   // the response (the reference for "abort")
    std::wstring parent; // the parent version document of "connect2"
};

// The requester's IFdtCommunicationEvents, optionally with
// IFdtCommunicationEvents2; called from the handler's workers.
class FakeSink : public testsupport::FakeComObject<IFdtCommunicationEvents, IFdtCommunicationEvents2> {
public:
    explicit FakeSink(bool offersEvents2 = false) : m_offersEvents2(offersEvents2) {}
    virtual ~FakeSink() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid == uuidof<IUnknown>() || riid == uuidof<IDispatch>() || riid == uuidof<IFdtCommunicationEvents>())
            *ppv = static_cast<IFdtCommunicationEvents*>(this);
        else if (riid == uuidof<IFdtCommunicationEvents2>() && m_offersEvents2)
            *ppv = static_cast<IFdtCommunicationEvents2*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE OnAbort(BSTR reference) override { return Record({L"abort", L"", Text(reference), L""}, abortResult); }
    HRESULT STDMETHODCALLTYPE OnConnectResponse(BSTR invokeId, BSTR response) override
    {
        return Record({L"connect", Text(invokeId), Text(response), L""}, S_OK);
    }
    HRESULT STDMETHODCALLTYPE OnDisconnectResponse(BSTR invokeId, BSTR response) override
    {
        return Record({L"disconnect", Text(invokeId), Text(response), L""}, S_OK);
    }
    HRESULT STDMETHODCALLTYPE OnTransactionResponse(BSTR invokeId, BSTR response) override
    {
        return Record({L"transaction", Text(invokeId), Text(response), L""}, S_OK);
    }
    HRESULT STDMETHODCALLTYPE OnConnectResponse2(BSTR invokeId, BSTR parent, BSTR response) override
    {
        return Record({L"connect2", Text(invokeId), Text(response), Text(parent)}, S_OK);
    }

    // Waits (real time) until at least count events arrived.
    bool WaitFor(std::size_t count, int milliseconds = 5000)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return m_events.size() >= count; });
    }
    // The answer to one invoke id; fails the test when none arrives.
    Event Answer(const std::wstring& invokeId, int milliseconds = 30000)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        Event found;
        bool arrived = m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] {
            for (const Event& e : m_events)
                if (e.invokeId == invokeId) {
                    found = e;
                    return true;
                }
            return false;
        });
        EXPECT_TRUE(arrived) << "no answer to " << std::string(invokeId.begin(), invokeId.end());
        return found;
    }
    std::vector<Event> Events()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_events;
    }
    std::size_t Count(const std::wstring& invokeId)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        std::size_t n = 0;
        for (const Event& e : m_events)
            n += e.invokeId == invokeId;
        return n;
    }

    // What OnAbort answers.
    HRESULT abortResult = S_OK;

private:
    static std::wstring Text(BSTR s) { return s ? std::wstring(s, SysStringLen(s)) : std::wstring(); }
    HRESULT Record(Event e, HRESULT result)
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_events.push_back(std::move(e));
        }
        m_changed.notify_all();
        return result;
    }

    bool m_offersEvents2;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Event> m_events;
};

// The DTM that owns the channel: its tag, and the notifications a scan
// sends to the frame.
class FakeOwner : public testsupport::FakeStatus, public testsupport::QuietNotification {
public:
    FakeOwner()
    {
        state = DTM_STATE_COMMUNICATION_SET;
        tag = L"Zel Comm Port";
        systemTag = L"";
    }

    void SignalError(const _bstr_t& message) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        errors.push_back(message.str());
    }
    void SignalScanResponse(const _bstr_t& invokeId, const _bstr_t& response) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        scanResponses.push_back({invokeId.str(), response.str()});
    }
    std::vector<std::wstring> Errors()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return errors;
    }
    std::vector<std::pair<std::wstring, std::wstring>> Scans()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return scanResponses;
    }

    // The owner's state stays as it is: nothing else is used by the job
    // handling.
    void SetState(EDTMState, bool, const _bstr_t&) override {}
    void SetDataSetState(EDataSetState) override {}
    void SetIsModifiedInDevice(bool) override {}

private:
    std::mutex m_lock;
    std::vector<std::wstring> errors;
    std::vector<std::pair<std::wstring, std::wstring>> scanResponses;
};

// ---------------------------------------------------------------- requests

inline std::wstring Request(const std::wstring& body)
{
    return L"<FDT xmlns='x-schema:FDTModbusCommunicationSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml' "
           L"xmlns:mb='x-schema:FDTModbusAddressSchema.xml'>" +
           body + L"</FDT>";
}
inline std::wstring ConnectRequest(const std::wstring& slaveAddress)
{
    return Request(L"<ConnectRequest fdt:systemTag='sensor1'><mb:ModbusSerial slaveAddress='" + slaveAddress +
                   L"'/></ConnectRequest>");
}
inline std::wstring DisconnectRequest(const std::wstring& reference)
{
    return Request(L"<DisconnectRequest communicationReference='" + reference + L"'/>");
}
inline std::wstring ReadRequest(const std::wstring& reference, const std::wstring& start, const std::wstring& quantity,
                                const wchar_t* element = L"ReadHoldingRegistersReq")
{
    return Request(std::wstring(L"<") + element + L" communicationReference='" + reference + L"' startAddress='" + start +
                   L"' quantity='" + quantity + L"'/>");
}
inline std::wstring WriteRequest(const std::wstring& reference, const std::wstring& address, const std::wstring& values)
{
    return Request(L"<WriteMultipleRegistersReq communicationReference='" + reference + L"' outputAddress='" + address +
                   L"' registerValues='" + values + L"'/>");
}

// ---------------------------------------------------------------- answers

// A loaded answer, with the prefixes of the answers bound for selections.
inline IXMLDOMDocument2Ptr Parse(const std::wstring& text)
{
    return CXMLLoader::GetInstance()->LoadFromString(text.c_str(), false, CFdtCommonNamespaceManager::Instance());
}
// The text of the first node the path selects, or "(none)".
inline std::wstring Select(const std::wstring& document, const wchar_t* path)
{
    IXMLDOMNodePtr node = Parse(document)->selectSingleNode(path);
    return node ? node->Gettext().str() : L"(none)";
}
// The root's namespace and the name of its one child.
inline std::wstring Shape(const std::wstring& document)
{
    IXMLDOMElementPtr root = Parse(document)->GetdocumentElement();
    IXMLDOMNodePtr child = root->GetfirstChild();
    return root->GetnamespaceURI().str() + L" " + (child ? child->GetnodeName().str() : L"(none)");
}

} // namespace jobtest
