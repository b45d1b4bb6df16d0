// Apartment proxies of the frame's interfaces. A DTM keeps the frame's
// container in the global interface table and fetches it on whatever thread
// needs it (its worker threads, the state observers, the UI manager's
// threads); every interface asked of that container then runs its calls on
// the frame's thread.
#include "platform/fdt/fdtframe.h"
#include "platform/kernel/proxy.h"

namespace {

// Forwards calls on the frame's interfaces, one proxy class for each interface declared in the
// frame header. Each class lists its interface's own methods, giving for each the name, the typed
// parameters and the arguments to pass on, and a registration line then ties the class to its
// interface. The classes hold no fields and make no decisions of their own, so results and errors
// are the frame's business. The virtual-table order comes from the interface declaration, not from
// the order of the lines here. A method added to an interface needs its line here too, or its
// proxy class stays abstract.
class FdtContainerProxy : public platform::ApartmentProxy<IFdtContainer> {
public:
    using ApartmentProxy::ApartmentProxy;
    // The interface inherits the pure IDispatch methods as well; they fill slots 3 to 6, ahead of
    // GetXmlSchemaPath in slot 7.
    ZEL_PROXY_DISPATCH_METHODS()
    ZEL_PROXY_METHOD(GetXmlSchemaPath, (BSTR * schemaPath), (schemaPath))
    ZEL_PROXY_METHOD(LockDataSet, (BSTR systemTag, VARIANT_BOOL* result), (systemTag, result))
    ZEL_PROXY_METHOD(SaveRequest, (BSTR systemTag, VARIANT_BOOL* accepted), (systemTag, accepted))
    ZEL_PROXY_METHOD(UnlockDataSet, (BSTR systemTag, VARIANT_BOOL* result), (systemTag, result))
};
// The class is local to this source file, so this registration is the only thing that refers to
// it.
ZEL_REGISTER_PROXY(IFdtContainer, FdtContainerProxy);

class FdtActiveXProxy : public platform::ApartmentProxy<IFdtActiveX> {
public:
    using ApartmentProxy::ApartmentProxy;
    ZEL_PROXY_DISPATCH_METHODS()
    ZEL_PROXY_METHOD(OpenActiveXControlRequest, (BSTR systemTag, BSTR functionCall, VARIANT_BOOL* result),
                     (systemTag, functionCall, result))
    ZEL_PROXY_METHOD(CloseActiveXControlRequest, (BSTR invokeId, VARIANT_BOOL* result), (invokeId, result))
};
// IID_FrameUserInterfaceService is an id without an interface type of its own, so it has no proxy
// here; the frame answers it with IFdtActiveX.
ZEL_REGISTER_PROXY(IFdtActiveX, FdtActiveXProxy);

// The user's choice comes back through response, not in a later event, so the caller has it only
// once the dialog has been answered.
class FdtDialogProxy : public platform::ApartmentProxy<IFdtDialog> {
public:
    using ApartmentProxy::ApartmentProxy;
    ZEL_PROXY_DISPATCH_METHODS()
    ZEL_PROXY_METHOD(UserDialog, (BSTR systemTag, BSTR userDialog, BSTR* response), (systemTag, userDialog, response))
};
ZEL_REGISTER_PROXY(IFdtDialog, FdtDialogProxy);

// GetDtmForSystemTag is the one method in these proxies that yields an interface pointer; the
// others return texts, flags or just an HRESULT. In CreateChild, dtmInit and channelPath are both
// BSTRs, so swapping them in the argument list would still compile.
class FdtTopologyProxy : public platform::ApartmentProxy<IFdtTopology> {
public:
    using ApartmentProxy::ApartmentProxy;
    ZEL_PROXY_DISPATCH_METHODS()
    ZEL_PROXY_METHOD(GetParentNodes, (BSTR systemTag, BSTR* parentList), (systemTag, parentList))
    ZEL_PROXY_METHOD(GetDtmForSystemTag, (BSTR systemTag, IUnknown** dtm), (systemTag, dtm))
    ZEL_PROXY_METHOD(ReleaseDtmForSystemTag, (BSTR systemTag, VARIANT_BOOL* result), (systemTag, result))
    ZEL_PROXY_METHOD(GetChildNodes, (BSTR systemTag, BSTR channelPath, BSTR* childList), (systemTag, channelPath, childList))
    ZEL_PROXY_METHOD(CreateChild, (BSTR dtmInit, BSTR channelPath, BSTR* systemTag), (dtmInit, channelPath, systemTag))
    ZEL_PROXY_METHOD(DeleteChild, (BSTR systemTag, BSTR channelPath, VARIANT_BOOL* result), (systemTag, channelPath, result))
};
ZEL_REGISTER_PROXY(IFdtTopology, FdtTopologyProxy);

// Argument order needs care here, because the types convert silently. If percent and show changed
// places in OnProgress, a VARIANT_TRUE of -1 would arrive as a percent of 65535.
class DtmEventsProxy : public platform::ApartmentProxy<IDtmEvents> {
public:
    using ApartmentProxy::ApartmentProxy;
    ZEL_PROXY_DISPATCH_METHODS()
    ZEL_PROXY_METHOD(OnApplicationClosed, (BSTR invokeId), (invokeId))
    ZEL_PROXY_METHOD(OnDownloadFinished, (BSTR invokeId, VARIANT_BOOL success), (invokeId, success))
    ZEL_PROXY_METHOD(OnErrorMessage, (BSTR systemTag, BSTR message), (systemTag, message))
    ZEL_PROXY_METHOD(OnFunctionChanged, (BSTR systemTag), (systemTag))
    ZEL_PROXY_METHOD(OnInvokedFunctionFinished, (BSTR invokeId, VARIANT_BOOL success), (invokeId, success))
    ZEL_PROXY_METHOD(OnOnlineStateChanged, (BSTR systemTag, VARIANT_BOOL online), (systemTag, online))
    ZEL_PROXY_METHOD(OnParameterChanged, (BSTR systemTag, BSTR parameters), (systemTag, parameters))
    ZEL_PROXY_METHOD(OnPreparedToRelease, (BSTR systemTag), (systemTag))
    ZEL_PROXY_METHOD(OnPreparedToReleaseCommunication, (BSTR systemTag), (systemTag))
    ZEL_PROXY_METHOD(OnPrint, (BSTR systemTag, BSTR functionCall), (systemTag, functionCall))
    ZEL_PROXY_METHOD(OnProgress, (BSTR systemTag, BSTR title, USHORT percent, VARIANT_BOOL show), (systemTag, title, percent, show))
    ZEL_PROXY_METHOD(OnScanResponse, (BSTR invokeId, BSTR response), (invokeId, response))
    ZEL_PROXY_METHOD(OnUploadFinished, (BSTR invokeId, VARIANT_BOOL success), (invokeId, success))
};
ZEL_REGISTER_PROXY(IDtmEvents, DtmEventsProxy);

// IDtmEvents2 derives from IDispatch, not from IDtmEvents, so DtmEventsProxy cannot stand in for
// it: slot 7 is OnStateChanged here but OnApplicationClosed there.
class DtmEvents2Proxy : public platform::ApartmentProxy<IDtmEvents2> {
public:
    using ApartmentProxy::ApartmentProxy;
    ZEL_PROXY_DISPATCH_METHODS()
    ZEL_PROXY_METHOD(OnStateChanged, (BSTR systemTag, BSTR stateTransition), (systemTag, stateTransition))
};
ZEL_REGISTER_PROXY(IDtmEvents2, DtmEvents2Proxy);

// Nothing here records whether a transaction is open; keeping the order of start, events and end
// is up to the caller.
class DtmAuditTrailEventsProxy : public platform::ApartmentProxy<IDtmAuditTrailEvents> {
public:
    using ApartmentProxy::ApartmentProxy;
    ZEL_PROXY_DISPATCH_METHODS()
    ZEL_PROXY_METHOD(OnStartTransaction, (BSTR systemTag, VARIANT_BOOL* accepted), (systemTag, accepted))
    ZEL_PROXY_METHOD(OnAuditTrailEvent, (BSTR systemTag, BSTR auditTrailEvent), (systemTag, auditTrailEvent))
    ZEL_PROXY_METHOD(OnEndTransaction, (BSTR systemTag, VARIANT_BOOL* accepted), (systemTag, accepted))
};
ZEL_REGISTER_PROXY(IDtmAuditTrailEvents, DtmAuditTrailEventsProxy);

// OnScanResponse has the same signature as in IDtmEvents but another position: slot 7 here, slot
// 18 there.
class FrameScanEventsProxy : public platform::ApartmentProxy<IFrameScanEvents> {
public:
    using ApartmentProxy::ApartmentProxy;
    ZEL_PROXY_DISPATCH_METHODS()
    ZEL_PROXY_METHOD(OnScanResponse, (BSTR invokeId, BSTR response), (invokeId, response))
};
ZEL_REGISTER_PROXY(IFrameScanEvents, FrameScanEventsProxy);

// ExplorerView2 needs its line although DTMs do not call it, since it is as pure as the others; it
// holds slot 8, which keeps ExplorerView3 and ExplorerView4 in slots 9 and 10.
class ExplorerFrameProxy : public platform::ApartmentProxy<IExplorerFrame> {
public:
    using ApartmentProxy::ApartmentProxy;
    ZEL_PROXY_DISPATCH_METHODS()
    ZEL_PROXY_METHOD(ExplorerView1, (BSTR first, BSTR second), (first, second))
    ZEL_PROXY_METHOD(ExplorerView2, (BSTR first, BSTR second), (first, second))
    ZEL_PROXY_METHOD(ExplorerView3, (BSTR first, BSTR second), (first, second))
    ZEL_PROXY_METHOD(ExplorerView4, (BSTR first, BSTR second), (first, second))
};
ZEL_REGISTER_PROXY(IExplorerFrame, ExplorerFrameProxy);

} // namespace
