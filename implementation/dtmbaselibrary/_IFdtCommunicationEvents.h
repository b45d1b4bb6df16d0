// The device DTM's communication provider as its event sink sees it: the
// answers of the parent channel arrive here as COM strings, on the
// provider's event thread.
#pragma once

#include "platform/com/bstr.h"

class _IFdtCommunicationEvents {
public:
    virtual ~_IFdtCommunicationEvents() = default;
    virtual void OnAbort(BSTR communicationReference) = 0;
    virtual void OnConnectResponse(BSTR invokeId, BSTR response) = 0;
    virtual void OnDisconnectResponse(BSTR invokeId, BSTR response) = 0;
    virtual void OnTransactionResponse(BSTR invokeId, BSTR response) = 0;
};
