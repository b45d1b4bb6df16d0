// Interfaces that the frame serves and the DTMs call. A DTM gets the frame's
// container with IDtm::Environment and asks it for every other interface
// here; a frame may lack any of them but the container.
//
// Dual interfaces, first own method in slot 7 (see fdtdtm.h). Where callers
// reach a method by its position, that position is the declared one; the
// order of the remaining methods is ours.
//
// Interface ids: IFdtContainer, IDtmEvents and IDtmAuditTrailEvents carry
// their published FDT ids; the ids of the other interfaces are our own,
// generated once and never to change. So are the names of the methods that
// callers reach only by position: IDtmEvents2::OnStateChanged,
// IDtmAuditTrailEvents::OnAuditTrailEvent and those of IFrameScanEvents and
// IExplorerFrame.
#pragma once

#include "platform/com/unknown.h"

struct IFdtContainer : IDispatch {
    // The folder of the frame's FDT XML schemas.
    virtual HRESULT STDMETHODCALLTYPE GetXmlSchemaPath(BSTR* schemaPath) = 0;
    virtual HRESULT STDMETHODCALLTYPE LockDataSet(BSTR systemTag, VARIANT_BOOL* result) = 0;
    // The DTM asks the frame to save its data set.
    virtual HRESULT STDMETHODCALLTYPE SaveRequest(BSTR systemTag, VARIANT_BOOL* accepted) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnlockDataSet(BSTR systemTag, VARIANT_BOOL* result) = 0;
};
DEFINE_INTERFACE_ID(IFdtContainer, "036D1487-387B-11D4-86E1-00E0987270B9");

// Opening and closing the user-interface controls of a DTM.
struct IFdtActiveX : IDispatch {
    // functionCall: an FDT function call document naming the function.
    virtual HRESULT STDMETHODCALLTYPE OpenActiveXControlRequest(BSTR systemTag, BSTR functionCall, VARIANT_BOOL* result) = 0;
    // invokeId: the key under which the control registered with its DTM.
    virtual HRESULT STDMETHODCALLTYPE CloseActiveXControlRequest(BSTR invokeId, VARIANT_BOOL* result) = 0;
};
DEFINE_INTERFACE_ID(IFdtActiveX, "DB75CEC0-71D9-4242-AFE7-006BF8940D11");

// A communication DTM asks its frame for this before it opens its own user
// interface by itself; only whether the frame answers to it matters. Our
// frame answers it with its IFdtActiveX.
DEFINE_GUID_CONST(IID_FrameUserInterfaceService, "5959F485-2C51-4A55-80A7-DD3C45D8BAF2");

struct IFdtDialog : IDispatch {
    // userDialog: an FDT user message; response: the answer naming the
    // button the user chose.
    virtual HRESULT STDMETHODCALLTYPE UserDialog(BSTR systemTag, BSTR userDialog, BSTR* response) = 0;
};
DEFINE_INTERFACE_ID(IFdtDialog, "694FF17D-22D4-43E8-B0C0-D72D8BE8ADEC");

// The frame's project topology. GetParentNodes must stay the first method.
struct IFdtTopology : IDispatch {
    // parentList: a DtmParentList document.
    virtual HRESULT STDMETHODCALLTYPE GetParentNodes(BSTR systemTag, BSTR* parentList) = 0;
    // The DTM object itself; each one obtained is given back with
    // ReleaseDtmForSystemTag.
    virtual HRESULT STDMETHODCALLTYPE GetDtmForSystemTag(BSTR systemTag, IUnknown** dtm) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReleaseDtmForSystemTag(BSTR systemTag, VARIANT_BOOL* result) = 0;
    // channelPath selects the channel below the DTM (callers may also hand a
    // selection text of their own through); childList lists the children as
    // DtmSystemTag elements.
    virtual HRESULT STDMETHODCALLTYPE GetChildNodes(BSTR systemTag, BSTR channelPath, BSTR* childList) = 0;
    // dtmInit: an FDT DTM init document; systemTag: the new child's tag.
    virtual HRESULT STDMETHODCALLTYPE CreateChild(BSTR dtmInit, BSTR channelPath, BSTR* systemTag) = 0;
    virtual HRESULT STDMETHODCALLTYPE DeleteChild(BSTR systemTag, BSTR channelPath, VARIANT_BOOL* result) = 0;
};
DEFINE_INTERFACE_ID(IFdtTopology, "E90F7825-C0F0-4B6D-BB90-58B61663406F");

// Events a DTM sends to the frame. systemTag is always the sending DTM's
// own; invokeId pairs an event with the frame's earlier request.
struct IDtmEvents : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE OnApplicationClosed(BSTR invokeId) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnDownloadFinished(BSTR invokeId, VARIANT_BOOL success) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnErrorMessage(BSTR systemTag, BSTR message) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnFunctionChanged(BSTR systemTag) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnInvokedFunctionFinished(BSTR invokeId, VARIANT_BOOL success) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnOnlineStateChanged(BSTR systemTag, VARIANT_BOOL online) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnParameterChanged(BSTR systemTag, BSTR parameters) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnPreparedToRelease(BSTR systemTag) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnPreparedToReleaseCommunication(BSTR systemTag) = 0;
    // functionCall: an FDT function call document of the function to print.
    virtual HRESULT STDMETHODCALLTYPE OnPrint(BSTR systemTag, BSTR functionCall) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnProgress(BSTR systemTag, BSTR title, USHORT percent, VARIANT_BOOL show) = 0;
    // response: a topology scan document.
    virtual HRESULT STDMETHODCALLTYPE OnScanResponse(BSTR invokeId, BSTR response) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnUploadFinished(BSTR invokeId, VARIANT_BOOL success) = 0;
};
DEFINE_INTERFACE_ID(IDtmEvents, "F15BA42E-BBF1-42ED-8009-7F664A002CFB");

// Events of frames that speak FDT 1.2.1; a separate interface, not an
// extension of IDtmEvents.
struct IDtmEvents2 : IDispatch {
    // stateTransition: a DTM state document with the previous and the
    // current state.
    virtual HRESULT STDMETHODCALLTYPE OnStateChanged(BSTR systemTag, BSTR stateTransition) = 0;
};
DEFINE_INTERFACE_ID(IDtmEvents2, "C14F2D91-DB0C-4E10-94C4-D05F9DC71D65");

// Audit trail: a transaction brackets any number of events.
struct IDtmAuditTrailEvents : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE OnStartTransaction(BSTR systemTag, VARIANT_BOOL* accepted) = 0;
    // auditTrailEvent: an FDT audit trail document.
    virtual HRESULT STDMETHODCALLTYPE OnAuditTrailEvent(BSTR systemTag, BSTR auditTrailEvent) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnEndTransaction(BSTR systemTag, VARIANT_BOOL* accepted) = 0;
};
DEFINE_INTERFACE_ID(IDtmAuditTrailEvents, "036D1479-387B-11D4-86E1-00E0987270B9");

// Where a scan response goes that is not a topology scan document.
struct IFrameScanEvents : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE OnScanResponse(BSTR invokeId, BSTR response) = 0;
};
DEFINE_INTERFACE_ID(IFrameScanEvents, "CBE1AC76-A038-4C83-A47A-51F48CAFD917");

// An explorer view beside the frame. DTMs call the first, third and fourth
// methods and ignore their results; the second keeps the others in place.
struct IExplorerFrame : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE ExplorerView1(BSTR first, BSTR second) = 0;
    virtual HRESULT STDMETHODCALLTYPE ExplorerView2(BSTR first, BSTR second) = 0;
    virtual HRESULT STDMETHODCALLTYPE ExplorerView3(BSTR first, BSTR second) = 0;
    virtual HRESULT STDMETHODCALLTYPE ExplorerView4(BSTR first, BSTR second) = 0;
};
DEFINE_INTERFACE_ID(IExplorerFrame, "934EA94A-3EE1-4C49-9C55-52D4365153D0");
