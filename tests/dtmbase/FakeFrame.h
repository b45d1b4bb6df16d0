// A frame for the DTM base tests: the container with the frame-side
// interfaces the DTM base asks it for (dialogs, events of FDT 1.2 and
// 1.2.1, user-interface requests), each of which can be left out. Calls are
// recorded with the thread they ran on; the dialog answers with a scripted
// text, the data-set lock and the topology as scripted.
#pragma once

#include "platform/fdt/fdt.h"
#include "platform/kernel/kernel.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>
#include "tests/support/FakeComObject.h"

namespace dtmtest {

// Calls from the DTM side pass through Flag, Event or Record into m_calls, which the test reads
// back with Calls, CallsOf and WaitForCalls. Only that list is guarded by m_lock. The switches and
// scripted answers are plain fields, so a test must set them before the call that reads them can
// start on another thread.
class FakeFrame final
    : public testsupport::FakeComObject<IFdtContainer, IFdtDialog, IDtmEvents, IDtmEvents2, IFdtActiveX, IFdtTopology> {
public:
    struct Call {
        std::wstring method;
        std::wstring first;
        std::wstring second;
        DWORD thread;
    };

    // Which interfaces the frame answers besides its container.
    bool offersDialog = true;
    // The switches are read at each QueryInterface. Turning one off makes later queries fail but
    // does not take back a pointer that was already handed out.
    bool offersEvents = true;
    bool offersEvents2 = true;
    bool offersActiveX = true;
    bool offersTopology = true;
    // The only switch that is off at first: unless a test turns it on, a query for
    // IFrameScanEvents gets E_NOINTERFACE.
    bool offersScanEvents = false;
    // What LockDataSet answers.
    VARIANT_BOOL grantLock = VARIANT_TRUE;
    // The topology: DTMs by system tag (the frame keeps one reference of
    // each), the child list GetChildNodes answers, the tag CreateChild
    // answers, and the result of those two and of DeleteChild.
    std::map<std::wstring, IUnknown*> dtms;
    std::wstring childNodes;
    std::wstring createdChild;
    HRESULT topologyResult = S_OK;
    // What UserDialog answers (S_OK with this text) and the result of the
    // event methods.
    std::wstring dialogAnswer;
    // Returned after the call has been recorded, so an event that fails by script still shows up
    // in Calls.
    HRESULT eventResult = S_OK;

    static FakeFrame* Create() { return new FakeFrame; }

    // Copies the list under the lock, so the result does not change while the test inspects it and
    // further calls arrive.
    std::vector<Call> Calls()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_calls;
    }
    // The recorded calls of one method.
    std::vector<Call> CallsOf(const std::wstring& method)
    {
        // Filters the copy from Calls, so the lock is not held here and the order of arrival is
        // kept.
        std::vector<Call> found;
        for (auto& call : Calls())
            if (call.method == method)
                found.push_back(call);
        return found;
    }
    // Waits (a few seconds at most) until the method has been called
    // `count` times; false when it was not.
    bool WaitForCalls(const std::wstring& method, std::size_t count = 1)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        // Walks m_calls directly because Calls would lock m_lock again, and a std::mutex must not
        // be locked twice by one thread. Calls are counted from the frame's creation, not from the
        // start of the wait: if the method was already called once, a wait for the next call needs
        // a count of 2.
        return m_called.wait_for(lock, std::chrono::seconds(5), [&] {
            std::size_t n = 0;
            for (auto& call : m_calls)
                n += call.method == method ? 1 : 0;
            return n >= count;
        });
    }
    ULONG Refs() const { return References(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        // The container base stands for the object's identity. Several bases could supply
        // IUnknown, and COM requires the same pointer each time. An interface whose switch is off
        // falls through to E_NOINTERFACE with *ppv null, just like an unknown one.
        if (riid == uuidof<IUnknown>() || riid == uuidof<IDispatch>() || riid == uuidof<IFdtContainer>())
            *ppv = static_cast<IFdtContainer*>(this);
        else if (riid == uuidof<IFdtDialog>() && offersDialog)
            *ppv = static_cast<IFdtDialog*>(this);
        else if (riid == uuidof<IDtmEvents>() && offersEvents)
            *ppv = static_cast<IDtmEvents*>(this);
        else if (riid == uuidof<IDtmEvents2>() && offersEvents2)
            *ppv = static_cast<IDtmEvents2*>(this);
        else if (riid == uuidof<IFdtActiveX>() && offersActiveX)
            *ppv = static_cast<IFdtActiveX*>(this);
        else if (riid == uuidof<IFdtTopology>() && offersTopology)
            *ppv = static_cast<IFdtTopology*>(this);
        else if (riid == uuidof<IFrameScanEvents>() && offersScanEvents)
            *ppv = static_cast<IFrameScanEvents*>(&m_scanEvents);
        else
            return E_NOINTERFACE;
        // Counts on the frame itself, also for the scan events part, which forwards its AddRef and
        // Release here.
        AddRef();
        return S_OK;
    }

    // IFdtContainer
    HRESULT STDMETHODCALLTYPE GetXmlSchemaPath(BSTR* path) override
    {
        *path = SysAllocString(L"");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE LockDataSet(BSTR tag, VARIANT_BOOL* result) override
    {
        // Flag records the call but also writes VARIANT_TRUE, so grantLock has to be stored after
        // it; in the other order a scripted refusal would be lost.
        Flag(L"LockDataSet", tag, result);
        *result = grantLock;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SaveRequest(BSTR tag, VARIANT_BOOL* accepted) override { return Flag(L"SaveRequest", tag, accepted); }
    HRESULT STDMETHODCALLTYPE UnlockDataSet(BSTR tag, VARIANT_BOOL* result) override { return Flag(L"UnlockDataSet", tag, result); }

    // IFdtDialog
    HRESULT STDMETHODCALLTYPE UserDialog(BSTR tag, BSTR request, BSTR* response) override
    {
        // The request is recorded before the answer is made, so the test sees it whatever the
        // caller does with the response. The caller owns the returned string and must free it. An
        // empty dialogAnswer gives an empty string, not null.
        Record(L"UserDialog", tag, request);
        *response = SysAllocStringLen(dialogAnswer.data(), static_cast<UINT>(dialogAnswer.size()));
        return S_OK;
    }

    // IDtmEvents
    HRESULT STDMETHODCALLTYPE OnApplicationClosed(BSTR id) override { return Event(L"OnApplicationClosed", id); }
    // The flag selects the VARIANT_BOOL overload of Event, which stores it as a number in
    // `second`: L"-1" for VARIANT_TRUE and L"0" for VARIANT_FALSE.
    HRESULT STDMETHODCALLTYPE OnDownloadFinished(BSTR id, VARIANT_BOOL ok) override { return Event(L"OnDownloadFinished", id, ok); }
    HRESULT STDMETHODCALLTYPE OnErrorMessage(BSTR tag, BSTR message) override { return Event(L"OnErrorMessage", tag, message); }
    HRESULT STDMETHODCALLTYPE OnFunctionChanged(BSTR tag) override { return Event(L"OnFunctionChanged", tag); }
    HRESULT STDMETHODCALLTYPE OnInvokedFunctionFinished(BSTR id, VARIANT_BOOL ok) override { return Event(L"OnInvokedFunctionFinished", id, ok); }
    HRESULT STDMETHODCALLTYPE OnOnlineStateChanged(BSTR tag, VARIANT_BOOL online) override { return Event(L"OnOnlineStateChanged", tag, online); }
    HRESULT STDMETHODCALLTYPE OnParameterChanged(BSTR tag, BSTR text) override { return Event(L"OnParameterChanged", tag, text); }
    HRESULT STDMETHODCALLTYPE OnPreparedToRelease(BSTR tag) override { return Event(L"OnPreparedToRelease", tag); }
    HRESULT STDMETHODCALLTYPE OnPreparedToReleaseCommunication(BSTR tag) override { return Event(L"OnPreparedToReleaseCommunication", tag); }
    HRESULT STDMETHODCALLTYPE OnPrint(BSTR tag, BSTR call) override { return Event(L"OnPrint", tag, call); }
    // Only tag and title are recorded; the number and the flag are dropped.
    HRESULT STDMETHODCALLTYPE OnProgress(BSTR tag, BSTR title, USHORT, VARIANT_BOOL) override { return Event(L"OnProgress", tag, title); }
    HRESULT STDMETHODCALLTYPE OnScanResponse(BSTR id, BSTR response) override { return Event(L"OnScanResponse", id, response); }
    HRESULT STDMETHODCALLTYPE OnUploadFinished(BSTR id, VARIANT_BOOL ok) override { return Event(L"OnUploadFinished", id, ok); }

    // IDtmEvents2
    HRESULT STDMETHODCALLTYPE OnStateChanged(BSTR tag, BSTR transition) override { return Event(L"OnStateChanged", tag, transition); }

    // IFdtActiveX
    HRESULT STDMETHODCALLTYPE OpenActiveXControlRequest(BSTR tag, BSTR functionCall, VARIANT_BOOL* result) override
    {
        Record(L"OpenActiveXControlRequest", tag, functionCall);
        *result = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CloseActiveXControlRequest(BSTR invokeId, VARIANT_BOOL* result) override
    {
        Record(L"CloseActiveXControlRequest", invokeId, nullptr);
        *result = VARIANT_TRUE;
        return S_OK;
    }

    // IFdtTopology
    HRESULT STDMETHODCALLTYPE GetParentNodes(BSTR, BSTR* parents) override
    {
        *parents = SysAllocString(L"");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetDtmForSystemTag(BSTR tag, IUnknown** dtm) override
    {
        Record(L"GetDtmForSystemTag", tag, nullptr);
        auto it = dtms.find(Text(tag));
        *dtm = it == dtms.end() ? nullptr : it->second;
        // Taken for an unknown tag and for a tag mapped to null; the caller then finds *dtm null.
        // Otherwise the caller gets a reference of its own, besides the one the frame keeps in the
        // map.
        if (!*dtm)
            return E_INVALIDARG;
        (*dtm)->AddRef();
        return S_OK;
    }
    // Only reports whether the tag is known. The map entry and the frame's reference stay, so the
    // same DTM can be fetched again until the frame is destroyed.
    HRESULT STDMETHODCALLTYPE ReleaseDtmForSystemTag(BSTR tag, VARIANT_BOOL* result) override
    {
        Record(L"ReleaseDtmForSystemTag", tag, nullptr);
        *result = dtms.count(Text(tag)) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetChildNodes(BSTR tag, BSTR path, BSTR* children) override
    {
        Record(L"GetChildNodes", tag, path);
        *children = SysAllocString(childNodes.c_str());
        return topologyResult;
    }
    HRESULT STDMETHODCALLTYPE CreateChild(BSTR init, BSTR path, BSTR* tag) override
    {
        Record(L"CreateChild", init, path);
        *tag = SysAllocString(createdChild.c_str());
        return topologyResult;
    }
    HRESULT STDMETHODCALLTYPE DeleteChild(BSTR tag, BSTR path, VARIANT_BOOL* result) override
    {
        // The flag follows topologyResult: S_OK gives VARIANT_TRUE, while E_FAIL gives
        // VARIANT_FALSE and is returned as well.
        Record(L"DeleteChild", tag, path);
        *result = SUCCEEDED(topologyResult) ? VARIANT_TRUE : VARIANT_FALSE;
        return topologyResult;
    }

private:
    // IFrameScanEvents has a method of IDtmEvents' name: a part of its own,
    // recording its calls as "FrameScanResponse".
    class ScanEvents final : public IFrameScanEvents {
    public:
        // Keeps a plain pointer without a reference. This part is a member of the frame and cannot
        // outlive it, and a counted reference would keep the frame alive forever.
        explicit ScanEvents(FakeFrame* frame) : m_frame(frame) {}
        // Identity and lifetime are the frame's: queries and counts are forwarded, so a client
        // holding only this interface still keeps the whole frame alive and can reach its other
        // interfaces.
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override { return m_frame->QueryInterface(riid, ppv); }
        ULONG STDMETHODCALLTYPE AddRef() override { return m_frame->AddRef(); }
        ULONG STDMETHODCALLTYPE Release() override { return m_frame->Release(); }
        HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
        // Runs through the frame's Event, so it shares the call list, the wake-up of waiting tests
        // and eventResult.
        HRESULT STDMETHODCALLTYPE OnScanResponse(BSTR id, BSTR response) override { return m_frame->Event(L"FrameScanResponse", id, response); }

    private:
        FakeFrame* m_frame;
    };

    FakeFrame() = default;
    // Gives back the one reference the frame holds for each DTM. A test that fills dtms must
    // therefore hand over a reference with each entry, and no entry may be null by now.
    ~FakeFrame()
    {
        for (auto& dtm : dtms)
            dtm.second->Release();
    }

    // Uses the stored length, so embedded nulls survive; a null BSTR becomes an empty text.
    static std::wstring Text(BSTR s) { return s ? std::wstring(s, SysStringLen(s)) : std::wstring(); }
    // A literal nullptr as last argument selects this overload, since it converts to a pointer but
    // not to a VARIANT_BOOL. It is recorded as an empty `second`.
    void Record(const wchar_t* method, BSTR first, BSTR second)
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // The thread id is taken here, on the thread that runs the call, so a test can tell
            // whether the call was brought over to the frame's thread.
            m_calls.push_back({method, Text(first), Text(second), GetCurrentThreadId()});
        }
        m_called.notify_all();
    }
    void Record(const wchar_t* method, BSTR first, VARIANT_BOOL flag)
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // VARIANT_TRUE is -1, so a true flag is stored as L"-1", not L"1"; expected values in
            // tests have to be written that way.
            m_calls.push_back({method, Text(first), std::to_wstring(flag), GetCurrentThreadId()});
        }
        m_called.notify_all();
    }
    // Serves the container methods that agree to everything. A caller with a scripted answer has
    // to overwrite *result afterwards.
    HRESULT Flag(const wchar_t* method, BSTR tag, VARIANT_BOOL* result)
    {
        Record(method, tag, nullptr);
        *result = VARIANT_TRUE;
        return S_OK;
    }
    // Only this overload has a default for the last argument, so events with just a tag or id end
    // up here with an empty `second`.
    HRESULT Event(const wchar_t* method, BSTR first, BSTR second = nullptr)
    {
        Record(method, first, second);
        return eventResult;
    }
    HRESULT Event(const wchar_t* method, BSTR first, VARIANT_BOOL flag)
    {
        Record(method, first, flag);
        return eventResult;
    }

    // The part only stores the pointer while being built, so it may receive `this` before the
    // members below exist.
    ScanEvents m_scanEvents{this};
    std::mutex m_lock;
    std::condition_variable m_called;
    std::vector<Call> m_calls;
};

} // namespace dtmtest
