// Stand-ins around the channel object: the DTM that creates it (status,
// frame services, notifications and a real persistence manager whose
// repository holds the channel's properties), the communication sink and
// the DTM's channel hooks, each recording what the channel asks.
#pragma once

#include "BaseException.h"
#include "ChannelCallbackBase.h"
#include "DTMProxy.h"
#include "DeviceType.h"
#include "DtmDeviceList.h"
#include "IDTMBaseAccess.h"
#include "IJobHandlerBase.h"
#include "InternalPersistenceAdapter.h"
#include "PersistenceManager.h"

#include "tests/documents/FrameFakes.h"

#include "platform/fdt/fdt.h"

#include <map>
#include <set>
#include <string>
#include <vector>
#include "tests/support/FakeComObject.h"

namespace chantest {

// One object plays every role the channel asks of its DTM, so the constructor hands its own
// address to its adapter and manager. A test that destroys it while a channel is still held must
// call DetachFromDTM on that channel first.
class ChannelDtm : public doctest::FakeStatus, public doctest::RecordingFrame, public IDTMBaseAccess {
public:
    ChannelDtm()
    {
        // The members are declared further down but already built when this body runs, so their
        // addresses can be given out. The adapter is connected before the manager receives it, and
        // the device type goes in last, through the connected adapter.
        adapter.Connect(this, &deviceType);
        manager.Initialize(this, this, this, &callback, &adapter);
        // A DTM with its device type, as after the frame's InitNew.
        CDeviceType type(_bstr_t(L"<fdt:DtmDeviceType xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
                                 L"<fdt:VersionInformation name='Zel Comm Port'/></fdt:DtmDeviceType>"),
                         this);
        adapter.SetDeviceType(type);
    }

    std::wstring systemTag = L"/frame/comm";
    // Holds condition numbers that the state check is to refuse. An entry stays in force until the
    // test clears the set.
    std::set<LONG> refused;
    // False makes GetPersistenceManager answer null, as if the DTM had no storage. The manager
    // itself stays alive, so a test can switch this back on and find its contents unchanged.
    bool offersPersistence = true;

    _bstr_t GetSystemTag() override { return _bstr_t(systemTag.c_str()); }
    bool VerifyCondition(EIncomingCondition condition) override
    {
        // A refusal is thrown with code 525 and never returned as false, so the channel's handling
        // of exceptions is tested as well.
        if (refused.count(condition))
            throw CBaseException(L"ChannelDtm::VerifyCondition", 525, L"");
        return true;
    }
    bool VerifyCondition(EOutgoingCondition) override { return true; }

    // The frame's DTMs by system tag.
    std::map<std::wstring, CComPtr<IUnknown>> dtms;
    CComPtr<IUnknown> GetDTMForSystemTag(const _bstr_t& systemTag) override
    {
        // The request is recorded before the lookup, so asking for an unknown tag leaves an event
        // too. The parameter hides the member of the same name: the search uses the child's tag,
        // not the DTM's own.
        Record(L"GetDTM:" + systemTag.str());
        auto it = dtms.find(systemTag.str());
        return it == dtms.end() ? nullptr : it->second;
    }
    bool ReleaseDTMForSystemTag(const _bstr_t& systemTag) override
    {
        // Only the event is kept. The entry stays in the map, so the same child can be fetched
        // again.
        Record(L"ReleaseDTM:" + systemTag.str());
        return true;
    }

    CUIManager* GetUIManager() override { return nullptr; }
    CPersistenceManager* GetPersistenceManager() override { return offersPersistence ? &manager : nullptr; }
    CDeviceType* GetDeviceType() override { return &deviceType; }

    // The stored text of a channel property, or "(none)".
    std::wstring Property(const wchar_t* key)
    {
        // Reads the manager directly, whatever offersPersistence says. Any exception becomes
        // "(none)", which keeps a missing item apart from one stored as empty text.
        try {
            return _bstr_t(manager.GetRepository()->GetItem(key)).str();
        } catch (...) {
            return L"(none)";
        }
    }

    // Members are destroyed in reverse order, so the manager goes first, while the adapter,
    // callback and device type it was set up with still exist.
    CDeviceType deviceType;
    CInternalPersistenceAdapter adapter;
    doctest::FakeCallback callback;
    CPersistenceManager manager;
};

// A child DTM as far as the channel reads it: its parameter document.
class ChildDtm final : public testsupport::FakeComObject<IDtmParameter> {
public:
    explicit ChildDtm(std::wstring parameters) : parameters(std::move(parameters)) {}
    std::wstring parameters;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        // The output is already null here, so a refused query leaves no stale pointer behind. The
        // three accepted ids share one pointer, and the added reference is the caller's to
        // release.
        if (riid != uuidof<IUnknown>() && riid != uuidof<IDispatch>() && riid != uuidof<IDtmParameter>())
            return E_NOINTERFACE;
        *ppv = static_cast<IDtmParameter*>(this);
        AddRef();
        return S_OK;
    }
    // The path argument is ignored. The document is a fresh BSTR that the caller must free.
    HRESULT STDMETHODCALLTYPE GetParameters(BSTR, BSTR* document) override
    {
        *document = SysAllocString(parameters.c_str());
        return S_OK;
    }
    // The call succeeds but the flag says FALSE, and the stored text stays as it was.
    HRESULT STDMETHODCALLTYPE SetParameters(BSTR, BSTR, VARIANT_BOOL* accepted) override
    {
        *accepted = VARIANT_FALSE;
        return S_OK;
    }

private:
};

// The communication sink: "name:arguments" of every call; answers TRUE
// unless told otherwise.
class RecordingSink : public IJobHandlerBase {
public:
    VARIANT_BOOL answer = VARIANT_TRUE;
    std::vector<std::wstring> calls;

    // Has neither result nor context, so it bypasses Record and leaves lastContext alone.
    void CloseAllConnections(bool) override { calls.push_back(L"CloseAllConnections"); }
    HRESULT _ConnectRequest(IFdtCommunicationEvents* sink, BSTR invokeId, BSTR protocolId, BSTR request, VARIANT_BOOL* result,
                            LONG context) override
    {
        // The event sink shows only as a prefix, because its address would differ from run to run.
        // A null sink with id "i1" gives "Connect:i1:" followed by protocol and request; any other
        // sink gives "Connect:sink:i1:".
        return Record(L"Connect:" + std::wstring(sink ? L"sink:" : L"") + T(invokeId) + L":" + T(protocolId) + L":" + T(request), result,
                      context);
    }
    HRESULT _DisconnectRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* result, LONG context) override
    {
        return Record(L"Disconnect:" + T(invokeId) + L":" + T(request), result, context);
    }
    HRESULT _TransactionRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* result, LONG context) override
    {
        return Record(L"Transaction:" + T(invokeId) + L":" + T(request), result, context);
    }
    HRESULT _ScanRequest(BSTR invokeId, VARIANT_BOOL* result, LONG context) override { return Record(L"Scan:" + T(invokeId), result, context); }
    HRESULT _ScanRequest2(BSTR invokeId, BSTR scan, VARIANT_BOOL* result, LONG context) override
    {
        return Record(L"Scan2:" + T(invokeId) + L":" + T(scan), result, context);
    }
    HRESULT _CancelAction(BSTR invokeId, VARIANT_BOOL* result, LONG context) override
    {
        return Record(L"Cancel:" + T(invokeId), result, context);
    }
    // Passes a null result, so the configured answer plays no part here.
    HRESULT _Abort(BSTR abortRequest, LONG context) override { return Record(L"Abort:" + T(abortRequest), nullptr, context); }
    HRESULT _SequenceBegin(BSTR text, VARIANT_BOOL* result, LONG context) override { return Record(L"SequenceBegin:" + T(text), result, context); }
    HRESULT _SequenceEnd(BSTR text, VARIANT_BOOL* result, LONG context) override { return Record(L"SequenceEnd:" + T(text), result, context); }
    HRESULT _SequenceStart(BSTR text, VARIANT_BOOL* result, LONG context) override { return Record(L"SequenceStart:" + T(text), result, context); }

    // Stays -1 until a request arrives, which tells "never called" from a context of 0.
    LONG lastContext = -1;

private:
    // Takes the length from the BSTR, so embedded null characters survive. A null BSTR reads as
    // empty text.
    static std::wstring T(BSTR s) { return s ? std::wstring(s, SysStringLen(s)) : std::wstring(); }
    HRESULT Record(const std::wstring& call, VARIANT_BOOL* result, LONG context)
    {
        // The return value is S_OK in every case; a refusal shows only in the result flag.
        calls.push_back(call);
        lastContext = context;
        if (result)
            *result = answer;
        return S_OK;
    }
};

// The DTM's channel hooks.
class RecordingCallback : public CChannelCallbackBase {
public:
    // Left empty, the channel answers with its own document. Other text is handed on as it is,
    // except "unsupported", for which the channel answers an empty string.
    std::wstring parameters;
    bool acceptParameters = true;
    bool acceptChild = true;
    std::vector<std::wstring> calls;

    _bstr_t OnGetChannelParameters(const _bstr_t& channelId, const _bstr_t& protocolId) override
    {
        calls.push_back(L"Get:" + channelId.str() + L":" + protocolId.str());
        return _bstr_t(parameters.c_str());
    }
    bool OnSetChannelParameters(const _bstr_t& channelId, const _bstr_t& protocolId, const _bstr_t&) override
    {
        // The offered document is not recorded, only the channel id and the protocol.
        calls.push_back(L"Set:" + channelId.str() + L":" + protocolId.str());
        return acceptParameters;
    }
    void OnChildChanged(const _bstr_t& channelId, CDTMProxy* child, bool added) override
    {
        calls.push_back(L"Changed:" + channelId.str() + L":" + child->GetSystemTag().str() + (added ? L":added" : L":removed"));
    }
    void OnSetChildrenAddresses(const _bstr_t& channelId, CDtmDeviceList& list) override
    {
        // The count is taken before the devices are changed; two devices on channel "Address" give
        // "Addresses:Address:2".
        calls.push_back(L"Addresses:" + channelId.str() + L":" + std::to_wstring(list.m_devices.size()));
        // The hook gives every device the address attribute "a".
        for (CDtmDevice* device : list.m_devices)
            IXMLDOMElementPtr(device->m_node)->setAttribute(L"address", _variant_t(L"a"));
    }
    bool OnValidateChild(const _bstr_t& channelId, CDTMProxy* child, bool adding) override
    {
        calls.push_back(L"Validate:" + channelId.str() + L":" + child->GetSystemTag().str() + (adding ? L":add" : L":remove"));
        return acceptChild;
    }
};

} // namespace chantest
