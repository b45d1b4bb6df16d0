// Stand-ins around the device DTM's communication provider: the DTM (its
// status and the parent channel it was given) and the parent channel, which
// records every call and answers as told.
#pragma once

#include "BaseException.h"
#include "IFdtInterfaceAccess.h"

#include "platform/com/com.h"
#include "platform/fdt/fdt.h"
#include "platform/kernel/thread.h"

#include "tests/support/StatusFakes.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include "tests/support/FakeComObject.h"

namespace chantest {

// Lets a test drive a communication provider and watch it from both sides. The test puts a
// FakeChannel into FakeDeviceDtm::communication, and the provider fetches it through
// GetCommunication. Each request on the channel is recorded, passed to the during hook and then
// answered by the answer function, while the sink kept from ConnectRequest lets the test send
// events back. Mutexes guard the recorded data, and readers get copies, so calls may come from
// several threads. The public fields are not guarded: set them before calls begin. Text turns a
// null BSTR into an empty string and keeps embedded NULs.
inline std::wstring Text(BSTR s) { return s ? std::wstring(s, SysStringLen(s)) : std::wstring(); }

// The device DTM as the provider sees it.
class FakeDeviceDtm : public testsupport::FakeStatus, public IFdtInterfaceAccess {
public:
    FakeDeviceDtm()
    {
        tag = L"Sensor 7";
        systemTag = L"/frame/sensor7";
        fdtVersion = 1;
    }

    // Every SetState, in order: the state and its text.
    std::vector<std::pair<LONG, std::wstring>> States()
    {
        // The copy is made under the lock, so a caller can walk through it while another thread
        // adds states.
        std::lock_guard<std::mutex> lock(m_lock);
        return m_states;
    }
    std::vector<LONG> StateNumbers()
    {
        // Takes no lock itself, because States locks m_lock and a std::mutex must not be locked
        // twice by one thread.
        std::vector<LONG> numbers;
        for (auto& s : States())
            numbers.push_back(s.first);
        return numbers;
    }
    // The threads that made the state changes, in order.
    std::vector<DWORD> StateThreads()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_threads;
    }
    // Empties both lists together to keep their entries paired. The current state and the refused
    // conditions stay as they are.
    void ClearStates()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_states.clear();
        m_threads.clear();
    }
    // A condition stays refused for the life of the object; refusing it twice changes nothing.
    void Refuse(EIncomingCondition condition)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_refused.insert(condition);
    }

    // Null until the test sets it, and GetCommunication then hands out null as well.
    CComPtr<IFdtCommunication> communication;

    void SetState(EDTMState state, bool, const _bstr_t& text) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_state = state;
        m_states.push_back({state, text.str()});
        // Added under the same lock as the state, so entry n of StateThreads belongs to entry n of
        // States, even when several threads set states.
        m_threads.push_back(GetCurrentThreadId());
    }
    EDTMState GetState() override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_state;
    }
    // A refusal is an exception with error 525, never a false result. The using declaration below
    // brings back the base class overloads, which this override would otherwise hide.
    bool VerifyCondition(EIncomingCondition condition) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_refused.count(condition))
            throw CBaseException(L"FakeDeviceDtm::VerifyCondition", 525, L"");
        return true;
    }
    using testsupport::FakeStatus::VerifyCondition;
    // The data-set state and the modified flag stay as they are.
    void SetDataSetState(EDataSetState) override {}
    void SetIsModifiedInDevice(bool) override {}

    CComPtr<IFdtCommunication> GetCommunication() override { return communication; }
    // This interface and the event interfaces below are null, so code under test has to cope
    // without them.
    CComPtr<IFdtContainer> GetFdtContainer() override { return nullptr; }
    CComPtr<IDtmEvents> GetDtmEvents() override { return nullptr; }
    CComPtr<IDtmEvents2> GetDtmEvents2() override { return nullptr; }
    CComPtr<IFrameScanEvents> GetFrameScanEvents() override { return nullptr; }
    CComPtr<IDtmAuditTrailEvents> GetDtmAuditTrailEvents() override { return nullptr; }

private:
    std::mutex m_lock;
    // The starting state is not in States, which holds only what SetState was given.
    EDTMState m_state = DTM_STATE_COMMUNICATION_SET;
    std::vector<std::pair<LONG, std::wstring>> m_states;
    std::vector<DWORD> m_threads;
    std::set<LONG> m_refused;
};

// The parent channel's communication interface.
class FakeChannel final : public testsupport::FakeComObject<IFdtCommunication> {
public:
    // The two fields are separate outcomes: S_OK with VARIANT_FALSE is a call that worked but was
    // turned down, while a failing hr is a failed call. The defaults accept everything.
    struct Answer {
        HRESULT hr = S_OK;
        VARIANT_BOOL result = VARIANT_TRUE;
    };

    // The answer of each method by name ("Connect", "Disconnect",
    // "Transaction", "SequenceBegin", ...).
    std::function<Answer(const std::wstring& method)> answer = [](const std::wstring&) { return Answer{}; };
    // Runs inside a request, with its invoke id, before it answers.
    std::function<void(const std::wstring& method, const std::wstring& invokeId)> during;
    std::wstring protocols = L"<FDT/>";

    // "Method:argument" of every call.
    std::vector<std::wstring> Calls()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_calls;
    }
    // The sink of the last connect request.
    CComPtr<IFdtCommunicationEvents> Sink()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_sink;
    }
    void DropSink()
    {
        // Declared before the lock guard and so destroyed after it. Detach moves the reference
        // here without releasing it, and the release, which may destroy the sink and run its code,
        // happens with m_lock free.
        CComPtr<IFdtCommunicationEvents> sink;
        std::lock_guard<std::mutex> lock(m_lock);
        sink.Attach(m_sink.Detach());
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        // All three interface ids get the same pointer, with a reference added for the caller. For
        // any other id the pointer is already null.
        if (riid != uuidof<IUnknown>() && riid != uuidof<IDispatch>() && riid != uuidof<IFdtCommunication>())
            return E_NOINTERFACE;
        *ppv = static_cast<IFdtCommunication*>(this);
        AddRef();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Abort(BSTR abortRequest) override
    {
        // Records the whole abort text, unlike the requests below, which leave out their document.
        // Neither during nor answer is asked, so an abort cannot be made to fail.
        Record(L"Abort:" + Text(abortRequest));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ConnectRequest(IFdtCommunicationEvents* sink, BSTR invokeId, BSTR protocolId, BSTR, VARIANT_BOOL* result) override
    {
        {
            // The sink is stored before the request is recorded and answered, so the during hook
            // can already fetch it with Sink and call it back inside the request. The inner block
            // frees the lock, which Record takes again.
            std::lock_guard<std::mutex> lock(m_lock);
            m_sink = sink;
        }
        Record(L"Connect:" + Text(invokeId) + L":" + Text(protocolId) + (sink ? L"" : L":no sink"));
        return Respond(L"Connect", invokeId, result);
    }
    HRESULT STDMETHODCALLTYPE DisconnectRequest(BSTR invokeId, BSTR, VARIANT_BOOL* result) override
    {
        Record(L"Disconnect:" + Text(invokeId));
        return Respond(L"Disconnect", invokeId, result);
    }
    HRESULT STDMETHODCALLTYPE TransactionRequest(BSTR invokeId, BSTR, VARIANT_BOOL* result) override
    {
        Record(L"Transaction:" + Text(invokeId));
        return Respond(L"Transaction", invokeId, result);
    }
    HRESULT STDMETHODCALLTYPE GetSupportedProtocols(BSTR* text) override
    {
        // Makes no entry in Calls and uses only hr of the answer. The caller owns the returned
        // string, which is null on failure.
        Answer a = answer(L"GetSupportedProtocols");
        *text = SUCCEEDED(a.hr) ? SysAllocString(protocols.c_str()) : nullptr;
        return a.hr;
    }
    HRESULT STDMETHODCALLTYPE SequenceBegin(BSTR sequence, VARIANT_BOOL* result) override { return Sequence(L"SequenceBegin", sequence, result); }
    HRESULT STDMETHODCALLTYPE SequenceStart(BSTR sequence, VARIANT_BOOL* result) override { return Sequence(L"SequenceStart", sequence, result); }
    HRESULT STDMETHODCALLTYPE SequenceEnd(BSTR sequence, VARIANT_BOOL* result) override { return Sequence(L"SequenceEnd", sequence, result); }

private:
    void Record(const std::wstring& call)
    {
        // Locks for itself, so callers must not hold m_lock.
        std::lock_guard<std::mutex> lock(m_lock);
        m_calls.push_back(call);
    }
    HRESULT Respond(const wchar_t* method, BSTR invokeId, VARIANT_BOOL* result)
    {
        // Runs after the call was recorded and with no lock held, so the hook may use Calls, Sink
        // or DropSink, or even make another request. The answer is chosen afterwards and can
        // depend on what the hook did.
        if (during)
            during(method, Text(invokeId));
        Answer a = answer(method);
        *result = a.result;
        return a.hr;
    }
    HRESULT Sequence(const wchar_t* method, BSTR sequence, VARIANT_BOOL* result)
    {
        // Works like Respond but skips the during hook, since a sequence call has no invoke id to
        // pass on.
        Record(std::wstring(method) + L":" + Text(sequence));
        Answer a = answer(method);
        *result = a.result;
        return a.hr;
    }

    std::mutex m_lock;
    std::vector<std::wstring> m_calls;
    CComPtr<IFdtCommunicationEvents> m_sink;
};

} // namespace chantest
