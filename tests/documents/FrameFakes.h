// Recording stand-ins for what surrounds the documents: the frame as the
// DTM reaches it (container services and notifications), the DTM's status,
// its hooks and a text object.
#pragma once

#include "DeviceType.h"
#include "IContainerServices.h"
#include "IDTMBaseCallback.h"
#include "IDTMNotification.h"
#include "IDTMStatus.h"
#include "IDataSetEventCallback.h"
#include "IPersistence.h"

#include "platform/fdt/fdtframe.h"

#include "tests/support/StatusFakes.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace doctest {

// Every call the DTM makes on its frame, as "Name" or "Name:argument".
class RecordingFrame : public IContainerServices, public testsupport::QuietNotification {
public:
    // The three answers are returned after the call was recorded, so a refused lock or open still
    // shows up in Events.
    bool lockAnswer = true;
    bool unlockAnswer = true;
    bool openAnswer = true;
    // Runs inside SignalSaveRequest, after the event was recorded, so a test can act as a frame
    // that saves at once, before the request returns.
    std::function<void()> onSaveRequest;
    // Runs inside CloseActiveXRequest with the invoke id, letting a test close the control while
    // the caller is still waiting for the answer.
    std::function<void(const std::wstring&)> onCloseRequest;

    // Returns a copy made under the lock, so a test can compare it while other threads go on
    // recording.
    std::vector<std::wstring> Events()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    // Lets a test check the calls of its next step alone. The answers and the two hooks stay as
    // they were set.
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.clear();
    }
    // Holds the lock just for the append. The hooks run after it is released, so they may call
    // Record or Events themselves; the mutex isn't recursive and would otherwise block them.
    void Record(const std::wstring& event)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(event);
    }

    // IContainerServices
    bool OpenActiveXRequest(const _bstr_t& functionCall) override
    {
        Record(L"OpenActiveXRequest:" + functionCall.str());
        return openAnswer;
    }
    bool CloseActiveXRequest(const _bstr_t& invokeId, bool decoupled) override
    {
        // A decoupled close is told apart by a suffix: invoke id inv-1 gives
        // "CloseActiveXRequest:inv-1:posted", a direct one "CloseActiveXRequest:inv-1".
        Record(L"CloseActiveXRequest:" + invokeId.str() + (decoupled ? L":posted" : L""));
        if (onCloseRequest)
            onCloseRequest(invokeId.str());
        return true;
    }
    bool LockDataSet() override
    {
        Record(L"LockDataSet");
        return lockAnswer;
    }
    bool UnlockDataSet() override
    {
        Record(L"UnlockDataSet");
        return unlockAnswer;
    }
    CComPtr<IUnknown> GetDTMForSystemTag(const _bstr_t&) override { return nullptr; }
    bool ReleaseDTMForSystemTag(const _bstr_t&) override { return false; }
    bool IsProtocolRequired(const _bstr_t&, const _bstr_t&) override { return false; }
    void GetLinkedDTMs(const _bstr_t&, const _bstr_t&, std::list<_bstr_t>&) override {}
    _bstr_t UserDialog(const _bstr_t&) override { return _bstr_t(L""); }
    CComPtr<IFdtContainer> GetFdtContainer() override { return nullptr; }
    void GetChildren(const _bstr_t&, std::list<_bstr_t>&) override {}
    void DeleteChild(const _bstr_t&, const _bstr_t&) override {}
    _bstr_t CreateChild(const _bstr_t&, const _bstr_t&) override { return _bstr_t(L""); }

    // IDTMNotification: the frame records these and accepts audit-trail
    // transactions; the others are ignored.
    void SignalParameterChanged() override { Record(L"ParameterChanged"); }
    bool SignalSaveRequest() override
    {
        Record(L"SaveRequest");
        if (onSaveRequest)
            onSaveRequest();
        return true;
    }
    void SignalFunctionChanged() override { Record(L"FunctionChanged"); }
    // The method name must stay spelled as in the interface, or the override no longer compiles.
    void SingalApplicationClosed(const _bstr_t& invokeId) override { Record(L"ApplicationClosed:" + invokeId.str()); }
    void SignalError(const _bstr_t& message) override { Record(L"Error:" + message.str()); }
    bool SignalAuditTrailTransaction(bool) override { return true; }

private:
    // Guards m_events alone. The answers and hooks are read without it, so set them before another
    // thread calls in.
    std::mutex m_mutex;
    std::vector<std::wstring> m_events;
};

class FakeStatus : public testsupport::FakeStatus {
public:
    FakeStatus()
    {
        // A class that declares its own fdtVersion hides this one: documentstest::Status does so
        // and reports 0 until a test changes it.
        systemTag = L"/sys/1";
        fdtVersion = 1;
    }
};

// A text that travels in the data set; refuses texts that start with "bad".
class TextObject : public IPersistence {
public:
    explicit TextObject(const wchar_t* text = L"") : value(text) {}
    std::wstring value;
    // A new object counts as modified until it is read or ResetDirty is called; writing it out
    // doesn't clear the flag.
    bool modified = true;

    void ReadFromXML(const _bstr_t& text) override
    {
        // Tests the prefix only: "badly" is refused, "not bad" is accepted. The throw comes before
        // any assignment, so a refused text leaves value and modified as they were. It is a
        // std::runtime_error, to exercise failures that aren't a CBaseException.
        if (text.str().rfind(L"bad", 0) == 0)
            throw std::runtime_error("TextObject: refused");
        value = text.str();
        modified = false;
    }
    _bstr_t WriteToXML() override { return _bstr_t(value); }
    bool IsDirty() override { return modified; }
    void ResetDirty() override { modified = false; }
    void Set(const wchar_t* text)
    {
        // Setting the text it already has leaves the flag alone, so an unchanged value doesn't
        // make the object dirty.
        if (value != text) {
            value = text;
            modified = true;
        }
    }
};

// The concrete DTM's hooks: accepts device types by name and registers its
// objects on first initialisation.
class FakeCallback : public IDTMBaseCallback, public IDataSetEventCallback {
public:
    // Compared whole and case-sensitively with the device type's name; a test changes it to have
    // the type refused.
    std::wstring acceptedName = L"Zel MB Serial Sensor";
    // Called on every CallbackInitialize, not just the first. The counter is raised beforehand, so
    // the function sees 1 during the first call and can register its objects then.
    std::function<void()> onInitialize;
    int initializeCalls = 0;
    // The event codes in the order they arrived, repeats included.
    std::vector<LONG> dataSetEvents;

    void CallbackSetLanguage(const _bstr_t&) override {}
    bool CallbackAcceptDeviceType(CDeviceType& type) override { return type.GetVerInfo_Name().str() == acceptedName; }
    _bstr_t CallbackGetVersionInfo() override { return _bstr_t(L""); }
    void CallbackGetInformation(CDTMInformationDocumentImpl&) override {}
    _bstr_t CallbackGetInformationXml() override { return _bstr_t(L""); }
    GUID CallbackGetClassID() override { return GUID{}; }
    void CallbackConfigureLogger() override {}
    void CallbackInitialize(CDeviceType&) override
    {
        ++initializeCalls;
        if (onInitialize)
            onInitialize();
    }
    _bstr_t CallbackGetTag() override { return _bstr_t(L"TestTag"); }
    bool CallbackPrepareComm() override { return true; }
    bool CallbackShutdown(bool&) override { return true; }
    bool CallbackReleaseCommunication() override { return true; }
    bool CallbackPrepareToRelease() override { return true; }
    bool CallbackPrepareToDelete() override { return true; }
    // Reports failure without touching the output arguments; tests that run functions override it.
    bool CallbackExecuteFunction(LONG, const _bstr_t&, _bstr_t&, bool&) override { return false; }
    void CallbackWriteParameters(CDTMParameterDocumentImpl&) override {}
    bool CallbackReadParameters(CDTMParameterDocumentImpl&) override { return false; }
    void CallbackReserved1(LONG, LONG, LONG) override {}
    void CallbackStatusChanged(LONG) override {}
    void CallbackExtendFunctions(IXMLDOMDocument2Ptr, LONG) override {}
    void CallbackGetItem(const _bstr_t&, _variant_t&) override {}
    bool CallbackSetItem(const _bstr_t&, const _variant_t&) override { return true; }
    void CallbackOnChildParameterChanged(const _bstr_t&) override {}
    bool CallbackReserved2(LONG) override { return true; }
    bool CallbackReserved3(LONG) override { return true; }
    _bstr_t CallbackReserved4(LONG, LONG) override { return _bstr_t(L""); }
    void CallbackDataSetEvent(LONG event) override { dataSetEvents.push_back(event); }
};

} // namespace doctest
