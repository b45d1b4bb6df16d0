// The communication back end of an FDT channel: the channel forwards each
// of its communication and scan calls to one of these operations, after its
// own checks, on the thread of the FDT call. Every request operation answers
// at once; the response follows through the requester's events sink (or the
// DTM's scan notification). The last argument is the value the channel was
// created with; it is passed on unread.
#pragma once

#include "platform/com/bstr.h"
#include "platform/fdt/fdtchannel.h"

class IJobHandlerBase {
public:
    virtual ~IJobHandlerBase() = default;

    virtual void CloseAllConnections(bool sendAbort) = 0;
    virtual HRESULT _ConnectRequest(IFdtCommunicationEvents* sink, BSTR invokeId, BSTR protocolId, BSTR request, VARIANT_BOOL* result,
                                    LONG channelValue) = 0;
    virtual HRESULT _DisconnectRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* result, LONG channelValue) = 0;
    virtual HRESULT _TransactionRequest(BSTR invokeId, BSTR request, VARIANT_BOOL* result, LONG channelValue) = 0;
    virtual HRESULT _ScanRequest(BSTR invokeId, VARIANT_BOOL* result, LONG channelValue) = 0;
    virtual HRESULT _ScanRequest2(BSTR invokeId, BSTR scanRequest, VARIANT_BOOL* result, LONG channelValue) = 0;
    virtual HRESULT _CancelAction(BSTR invokeId, VARIANT_BOOL* result, LONG channelValue) = 0;
    virtual HRESULT _Abort(BSTR abortRequest, LONG channelValue) = 0;
    virtual HRESULT _SequenceBegin(BSTR sequence, VARIANT_BOOL* result, LONG channelValue) = 0;
    virtual HRESULT _SequenceEnd(BSTR sequence, VARIANT_BOOL* result, LONG channelValue) = 0;
    virtual HRESULT _SequenceStart(BSTR sequence, VARIANT_BOOL* result, LONG channelValue) = 0;
};
