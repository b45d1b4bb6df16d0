// The frame as the DTMs see it: one COM object with the frame-side FDT
// interfaces. IFdtContainer is the container handed to each DTM's
// Environment; the DTMs query it for the others (IFdtActiveX also answers
// the frame user-interface service). Each call is handed to the frame's
// FrameCallbacks; once the frame has gone (Detach) every call fails with
// E_UNEXPECTED.
#pragma once

#include "frame/DtmEventsScanResponse.h"
#include "frame/FrameCallbacks.h"
#include "frame/FrameDispatch.h"
#include "frame/FrameScanEventsScanResponse.h"

#include "platform/com/atlcom.h"

namespace frame {

// Each interface gets its dispatch part from an IDispatchImpl base, directly or through the two
// ScanResponse classes. Those exist because IDtmEvents and IFrameScanEvents both declare
// OnScanResponse with the same parameters, and a single override here would answer both without
// knowing which was called. CComSingleThreadModel counts references without interlocking, so the
// object must be used from one thread.
class FrameObject : public CComObjectRootEx<CComSingleThreadModel>,
                    public IDispatchImpl<IFdtContainer>,
                    public IDispatchImpl<IFdtActiveX>,
                    public IDispatchImpl<IFdtDialog>,
                    public IDispatchImpl<IFdtTopology>,
                    public DtmEventsScanResponse,
                    public IDispatchImpl<IDtmEvents2>,
                    public IDispatchImpl<IDtmAuditTrailEvents>,
                    public FrameScanEventsScanResponse,
                    public IDispatchImpl<IExplorerFrame> {
public:
    // An interface missing from this map cannot be reached by QueryInterface even if the class
    // derives from it. IDispatch is inherited along several paths, so its entry has to name one;
    // IFdtContainer is chosen, and a script holding the plain IDispatch therefore sees that
    // interface's members. ATL takes the first entry for IUnknown, so it must stay a plain
    // interface entry.
    BEGIN_COM_MAP(FrameObject)
        COM_INTERFACE_ENTRY(IFdtContainer)
        COM_INTERFACE_ENTRY2(IDispatch, IFdtContainer)
        COM_INTERFACE_ENTRY(IFdtActiveX)
        COM_INTERFACE_ENTRY_IID(IID_FrameUserInterfaceService, IFdtActiveX)
        COM_INTERFACE_ENTRY(IFdtDialog)
        COM_INTERFACE_ENTRY(IFdtTopology)
        COM_INTERFACE_ENTRY(IDtmEvents)
        COM_INTERFACE_ENTRY(IDtmEvents2)
        COM_INTERFACE_ENTRY(IDtmAuditTrailEvents)
        COM_INTERFACE_ENTRY(IFrameScanEvents)
        COM_INTERFACE_ENTRY(IExplorerFrame)
    END_COM_MAP()

    // A new object (one reference) that hands its calls to callbacks.
    static CComPtr<IFdtContainer> Create(FrameCallbacks* callbacks, FrameObject** object = nullptr);
    // Must be called before the callbacks object is destroyed: DTMs may still hold references to
    // this object, and the pointer would otherwise dangle. The object itself lives on until its
    // last reference is released.
    void Detach() { m_callbacks = nullptr; }

    // IFdtContainer
    HRESULT STDMETHODCALLTYPE GetXmlSchemaPath(BSTR* schemaPath) override;
    // In the methods with an out parameter, a null pointer gives E_POINTER, even after Detach.
    HRESULT STDMETHODCALLTYPE LockDataSet(BSTR systemTag, VARIANT_BOOL* result) override;
    HRESULT STDMETHODCALLTYPE SaveRequest(BSTR systemTag, VARIANT_BOOL* accepted) override;
    // The counterpart of LockDataSet, taking the same system tag.
    HRESULT STDMETHODCALLTYPE UnlockDataSet(BSTR systemTag, VARIANT_BOOL* result) override;

    // IFdtActiveX
    HRESULT STDMETHODCALLTYPE OpenActiveXControlRequest(BSTR systemTag, BSTR functionCall, VARIANT_BOOL* result) override;
    // Takes the invoke id and not a system tag.
    HRESULT STDMETHODCALLTYPE CloseActiveXControlRequest(BSTR invokeId, VARIANT_BOOL* result) override;

    // IFdtDialog
    HRESULT STDMETHODCALLTYPE UserDialog(BSTR systemTag, BSTR userDialog, BSTR* response) override;

    // IFdtTopology
    HRESULT STDMETHODCALLTYPE GetParentNodes(BSTR systemTag, BSTR* parentList) override;
    // On failure dtm is null unless the callback has written to it.
    HRESULT STDMETHODCALLTYPE GetDtmForSystemTag(BSTR systemTag, IUnknown** dtm) override;
    HRESULT STDMETHODCALLTYPE ReleaseDtmForSystemTag(BSTR systemTag, VARIANT_BOOL* result) override;
    HRESULT STDMETHODCALLTYPE GetChildNodes(BSTR systemTag, BSTR channelPath, BSTR* childList) override;
    // The first argument is the init document for the new DTM, not a tag; the tag is what comes
    // back.
    HRESULT STDMETHODCALLTYPE CreateChild(BSTR dtmInit, BSTR channelPath, BSTR* systemTag) override;
    // Unlike the other flag results, this one comes with an HRESULT chosen by the callbacks, so a
    // DTM should look at both.
    HRESULT STDMETHODCALLTYPE DeleteChild(BSTR systemTag, BSTR channelPath, VARIANT_BOOL* result) override;

    // IDtmEvents
    HRESULT STDMETHODCALLTYPE OnApplicationClosed(BSTR invokeId) override;
    // A failed download is reported through success and is still a normal event, answered with
    // S_OK.
    HRESULT STDMETHODCALLTYPE OnDownloadFinished(BSTR invokeId, VARIANT_BOOL success) override;
    HRESULT STDMETHODCALLTYPE OnErrorMessage(BSTR systemTag, BSTR message) override;
    HRESULT STDMETHODCALLTYPE OnFunctionChanged(BSTR systemTag) override;
    HRESULT STDMETHODCALLTYPE OnInvokedFunctionFinished(BSTR invokeId, VARIANT_BOOL success) override;
    HRESULT STDMETHODCALLTYPE OnOnlineStateChanged(BSTR systemTag, VARIANT_BOOL online) override;
    HRESULT STDMETHODCALLTYPE OnParameterChanged(BSTR systemTag, BSTR parameters) override;
    HRESULT STDMETHODCALLTYPE OnPreparedToRelease(BSTR systemTag) override;
    HRESULT STDMETHODCALLTYPE OnPreparedToReleaseCommunication(BSTR systemTag) override;
    HRESULT STDMETHODCALLTYPE OnPrint(BSTR systemTag, BSTR functionCall) override;
    // The one notification whose entry carries a display flag beside its number.
    HRESULT STDMETHODCALLTYPE OnProgress(BSTR systemTag, BSTR title, USHORT percent, VARIANT_BOOL show) override;
    HRESULT STDMETHODCALLTYPE OnUploadFinished(BSTR invokeId, VARIANT_BOOL success) override;

    // IDtmEvents::OnScanResponse and IFrameScanEvents::OnScanResponse
    HRESULT OnTopologyScanResponse(BSTR invokeId, BSTR response) override;
    // Not COM methods themselves: the ScanResponse bases implement the interface method and
    // forward here, which is why these lack STDMETHODCALLTYPE.
    HRESULT OnFrameScanResponse(BSTR invokeId, BSTR response) override;

    // IDtmEvents2
    HRESULT STDMETHODCALLTYPE OnStateChanged(BSTR systemTag, BSTR stateTransition) override;

    // IDtmAuditTrailEvents
    HRESULT STDMETHODCALLTYPE OnStartTransaction(BSTR systemTag, VARIANT_BOOL* accepted) override;
    // Has no accepted parameter, unlike the start and end of the transaction around it, so the
    // frame cannot refuse a single entry.
    HRESULT STDMETHODCALLTYPE OnAuditTrailEvent(BSTR systemTag, BSTR auditTrailEvent) override;
    HRESULT STDMETHODCALLTYPE OnEndTransaction(BSTR systemTag, VARIANT_BOOL* accepted) override;

    // IExplorerFrame
    HRESULT STDMETHODCALLTYPE ExplorerView1(BSTR first, BSTR second) override;
    HRESULT STDMETHODCALLTYPE ExplorerView2(BSTR first, BSTR second) override;
    HRESULT STDMETHODCALLTYPE ExplorerView3(BSTR first, BSTR second) override;
    HRESULT STDMETHODCALLTYPE ExplorerView4(BSTR first, BSTR second) override;

private:
    // Used for events that carry one or two texts; second may be left out and is then recorded as
    // empty.
    HRESULT Record(const wchar_t* method, BSTR first, BSTR second = nullptr);
    // Here second has no default, so an event with one text and a number must pass nullptr
    // explicitly to reach this overload.
    HRESULT Record(const wchar_t* method, BSTR first, BSTR second, LONG value);

    // Not owned. Null means detached, and each entry point tests it before use; a new method must
    // do so too, most simply by going through Answer or Record.
    FrameCallbacks* m_callbacks = nullptr;
};

} // namespace frame
