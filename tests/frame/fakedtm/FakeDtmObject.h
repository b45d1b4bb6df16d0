// The fake DTM class (see FakeDtm.h). It keeps the frame's container as
// given (it lives on the frame's thread) and marshals it for its worker
// threads; its window runs the announcements it makes "from the message
// loop".
#pragma once

#include "FakeChannel.h"
#include "FakeDtm.h"
#include "FakeDtmState.h"
#include "NoDispatch.h"
#include "FakeDtmWindow.h"

#include "platform/fdt/fdt.h"
#include "platform/kernel/kernel.h"

#include <memory>
#include <string>
#include <vector>

class CFakeDtm : public CComObjectRootEx<CComSingleThreadModel>,
                 public CComCoClass<CFakeDtm, &CLSID_FakeDtm>,
                 public NoDispatch<IDtm>,
                 public IPersistStreamInit,
                 public NoDispatch<IDtmInformation>,
                 public NoDispatch<IDtmChannel>,
                 public NoDispatch<IDTMBaseServices>,
                 public IFakeDtm {
public:
    DECLARE_REGISTRY_RESOURCEID(102)

    BEGIN_COM_MAP(CFakeDtm)
        COM_INTERFACE_ENTRY(IDtm)
        COM_INTERFACE_ENTRY2(IDispatch, IDtm)
        COM_INTERFACE_ENTRY(IPersistStreamInit)
        COM_INTERFACE_ENTRY(IDtmInformation)
        COM_INTERFACE_ENTRY(IDtmChannel)
        COM_INTERFACE_ENTRY(IDTMBaseServices)
        COM_INTERFACE_ENTRY(IFakeDtm)
    END_COM_MAP()

    BEGIN_CATEGORY_MAP(CFakeDtm)
        IMPLEMENTED_CATEGORY(CATID_FdtDtm1)
        IMPLEMENTED_CATEGORY(CATID_FdtDtm2)
    END_CATEGORY_MAP()

    HRESULT FinalConstruct();
    void FinalRelease();

    // Announces one of the two (kind 0: release, 1: communication released)
    // to the frame's IDtmEvents.
    void Announce(WPARAM kind);
    // Starts a worker thread of this DTM; the DTM waits for its workers as
    // it goes, so none outlives it (nor the test that made it).
    void StartWorker(unsigned(__stdcall* start)(void*), void* parameter);

    // IDtm
    HRESULT STDMETHODCALLTYPE Environment(BSTR systemTag, IFdtContainer* container, VARIANT_BOOL* result) override;
    HRESULT STDMETHODCALLTYPE InitNew(BSTR deviceType, VARIANT_BOOL* result) override;
    HRESULT STDMETHODCALLTYPE Config(BSTR userInformation, VARIANT_BOOL* result) override;
    HRESULT STDMETHODCALLTYPE SetCommunication(IFdtCommunication* communication, VARIANT_BOOL* result) override;
    HRESULT STDMETHODCALLTYPE PrepareToRelease(VARIANT_BOOL* result) override;
    HRESULT STDMETHODCALLTYPE PrepareToReleaseCommunication(VARIANT_BOOL* result) override;
    HRESULT STDMETHODCALLTYPE ReleaseCommunication(VARIANT_BOOL* result) override;
    HRESULT STDMETHODCALLTYPE PrepareToDelete(VARIANT_BOOL* result) override;
    HRESULT STDMETHODCALLTYPE SetLanguage(LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFunctions(BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE InvokeFunctionRequest(BSTR, BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PrivateDialogEnabled(VARIANT_BOOL, VARIANT_BOOL*) override { return E_NOTIMPL; }

    // IPersistStreamInit
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* classId) override;
    HRESULT STDMETHODCALLTYPE IsDirty() override { return m_dirty ? S_OK : S_FALSE; }
    HRESULT STDMETHODCALLTYPE Load(IStream* stream) override;
    HRESULT STDMETHODCALLTYPE Save(IStream* stream, BOOL clearDirty) override;
    HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override;
    HRESULT STDMETHODCALLTYPE InitNew() override;

    // IDtmInformation
    HRESULT STDMETHODCALLTYPE GetInformation(BSTR, BSTR* document) override;

    // IDtmChannel
    HRESULT STDMETHODCALLTYPE GetChannels(IChannelCollection** channels) override;

    // IDTMBaseServices: only the control registration
    HRESULT STDMETHODCALLTYPE CloseRequest(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TranslateText(BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockDataSet(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockDataSet(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetVersionInfo(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDTMInfo(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetItem(BSTR, VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetItem(BSTR, VARIANT, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RegisterActiveXControl(BSTR identity, BSTR closeKey, IDtmActiveXControl* control, VARIANT_BOOL lockDataSet,
                                                     VARIANT_BOOL* result) override;
    HRESULT STDMETHODCALLTYPE UnregisterActiveXControl(BSTR closeKey, VARIANT_BOOL unlockDataSet, VARIANT_BOOL* result) override;

    // IFakeDtm
    HRESULT STDMETHODCALLTYPE SetReleaseMode(LONG mode) override;
    HRESULT STDMETHODCALLTYPE SetAcceptChildren(VARIANT_BOOL accept) override;
    HRESULT STDMETHODCALLTYPE GetJournal(BSTR* journal) override;
    HRESULT STDMETHODCALLTYPE SetNote(BSTR note, VARIANT_BOOL* changed) override;
    HRESULT STDMETHODCALLTYPE GetNote(BSTR* note) override;
    HRESULT STDMETHODCALLTYPE CreateChildFromWorker(BSTR dtmInit, BSTR* childTag) override;
    HRESULT STDMETHODCALLTYPE DeleteChildFromWorker(BSTR childTag, VARIANT_BOOL* deleted) override;
    HRESULT STDMETHODCALLTYPE GetChildNodesFromWorker(BSTR* childList) override;
    HRESULT STDMETHODCALLTYPE AskUser(BSTR request, BSTR* response) override;
    HRESULT STDMETHODCALLTYPE NotifyControls(LONG kind, BSTR text) override;
    HRESULT STDMETHODCALLTYPE CloseControls(VARIANT_BOOL* closed) override;

private:
    // Announces by the release mode.
    void AnnounceLater(WPARAM kind);
    // Hands a change to the frame as a DTM does: data-set lock (unless held),
    // save request; the lock is given back by the next save.
    bool Publish();
    // Runs work on a new single-threaded thread with the frame's topology,
    // serving this thread's messages until it ends.
    HRESULT OnWorker(const std::function<HRESULT(IFdtTopology*)>& work);
    bool Ok(VARIANT_BOOL* result, bool ok = true);

    std::shared_ptr<FakeDtmState> m_state = std::make_shared<FakeDtmState>();
    CFakeDtmWindow m_window{this};
    CComPtr<IFdtContainer> m_container;
    CComPtr<IFdtCommunication> m_communication;
    CComPtr<IChannelCollection> m_channels;
    std::wstring m_channelPath;
    LONG m_releaseMode = FakeReleaseFromMessageLoop;
    std::wstring m_deviceType;
    std::wstring m_note;
    bool m_dirty = false;
    bool m_unlockPending = false;
    bool m_configured = false; // publishes a change when it is released
    bool m_zombie = false;     // released: saves nothing any more
    struct Control {
        std::wstring closeKey;
        CComPtr<IDtmActiveXControl> control;
    };
    std::vector<Control> m_controls;
    std::vector<HANDLE> m_workers;
};
