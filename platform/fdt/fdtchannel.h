// FDT 1.2 interfaces of a channel, and the event interfaces through which a
// channel answers the DTM that talks through it.
//
// Dual interfaces, first own method in slot 7 (see fdtdtm.h). Every request
// answers at once; responses arrive later on the requester's
// IFdtCommunicationEvents, paired with the request by its invoke id.
//
// Every method position here is fixed, except the order of the methods of
// IFdtCommunicationEvents, which is ours.
//
// Interface ids: IFdtCommunication, IFdtCommunicationEvents and
// IFdtCommunicationEvents2 carry their published FDT ids; the others are our
// own, generated once and never to change.
#pragma once

#include "platform/com/unknown.h"

struct IFdtCommunicationEvents;

struct IFdtChannel : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE GetChannelPath(BSTR* channelPath) = 0;
    // parameterPath is not evaluated by the channels of this system.
    virtual HRESULT STDMETHODCALLTYPE GetChannelParameters(BSTR parameterPath, BSTR protocolId, BSTR* parameters) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetChannelParameters(BSTR parameterPath, BSTR protocolId, BSTR parameters,
                                                           VARIANT_BOOL* result) = 0;
};
DEFINE_INTERFACE_ID(IFdtChannel, "6E3E6C4C-E30E-4CE6-B07E-1F2F92191BA7");

struct IFdtCommunication : IDispatch {
    // abortRequest: an XML text naming the communication reference to drop.
    virtual HRESULT STDMETHODCALLTYPE Abort(BSTR abortRequest) = 0;
    // eventsSink receives the connect response and every later event of the
    // connection; whoever keeps it takes a reference of its own.
    virtual HRESULT STDMETHODCALLTYPE ConnectRequest(IFdtCommunicationEvents* eventsSink, BSTR invokeId, BSTR protocolId,
                                                     BSTR request, VARIANT_BOOL* result) = 0;
    virtual HRESULT STDMETHODCALLTYPE DisconnectRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* result) = 0;
    virtual HRESULT STDMETHODCALLTYPE TransactionRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* result) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSupportedProtocols(BSTR* protocols) = 0;
    virtual HRESULT STDMETHODCALLTYPE SequenceBegin(BSTR sequence, VARIANT_BOOL* result) = 0;
    virtual HRESULT STDMETHODCALLTYPE SequenceStart(BSTR sequence, VARIANT_BOOL* result) = 0;
    virtual HRESULT STDMETHODCALLTYPE SequenceEnd(BSTR sequence, VARIANT_BOOL* result) = 0;
};
DEFINE_INTERFACE_ID(IFdtCommunication, "039ECFC4-9CA8-44E6-944D-B37F288A34D8");

// The requester's sink.
struct IFdtCommunicationEvents : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE OnAbort(BSTR communicationReference) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnConnectResponse(BSTR invokeId, BSTR response) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnDisconnectResponse(BSTR invokeId, BSTR response) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnTransactionResponse(BSTR invokeId, BSTR response) = 0;
};
DEFINE_INTERFACE_ID(IFdtCommunicationEvents, "036D1485-387B-11D4-86E1-00E0987270B9");

// A second, separate sink interface: a connect response that also tells the
// parent's FDT version (parentInformation, a small DTM information document).
struct IFdtCommunicationEvents2 : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE OnConnectResponse2(BSTR invokeId, BSTR parentInformation, BSTR response) = 0;
};
DEFINE_INTERFACE_ID(IFdtCommunicationEvents2, "7A0AEF6A-A9E7-4673-8F45-01B8AC28F55D");

// Children below a channel.
struct IFdtChannelSubTopology : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE ScanRequest(BSTR invokeId, VARIANT_BOOL* result) = 0;
    virtual HRESULT STDMETHODCALLTYPE ValidateAddChild(BSTR systemTag, VARIANT_BOOL* result) = 0;
    virtual HRESULT STDMETHODCALLTYPE ValidateRemoveChild(BSTR systemTag, VARIANT_BOOL* result) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnAddChild(BSTR systemTag) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnRemoveChild(BSTR systemTag) = 0;
};
DEFINE_INTERFACE_ID(IFdtChannelSubTopology, "B7C5398B-7E5A-4E0C-A1A6-3543B2F5D344");

struct IFdtChannelSubTopology2 : IDispatch {
    // deviceList: an FDT device list; the answer is the list with the
    // children's addresses as the channel set them.
    virtual HRESULT STDMETHODCALLTYPE SetChildrenAddresses(BSTR deviceList, BSTR* result) = 0;
};
DEFINE_INTERFACE_ID(IFdtChannelSubTopology2, "2FDA892E-8783-4D93-877A-E8E3BD4390E7");

// Function-block data of a channel. Only the order and the arguments of the
// two methods matter to this system; their names are ours.
struct IFdtFunctionBlockData : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE SetFunctionBlockData(BSTR data, VARIANT_BOOL* result) = 0;
    // The answer is an FDT fail-safe data document.
    virtual HRESULT STDMETHODCALLTYPE GetFailSafeData(BSTR request, BSTR* failSafeData) = 0;
};
DEFINE_INTERFACE_ID(IFdtFunctionBlockData, "BDE76BFF-68A1-4662-AB9F-8747ED4FB5B4");

struct IFdtChannelScan : IDispatch {
    // scanRequest: an XML text whose scanMode says what to scan.
    virtual HRESULT STDMETHODCALLTYPE ScanRequest(BSTR invokeId, BSTR scanRequest, VARIANT_BOOL* result) = 0;
    // Cancels the running scan that was started with invokeId.
    virtual HRESULT STDMETHODCALLTYPE CancelAction(BSTR invokeId, VARIANT_BOOL* result) = 0;
};
DEFINE_INTERFACE_ID(IFdtChannelScan, "02B91524-C8FA-44D9-9F1F-A9533C21A0FD");
