// The second connect answer of the parent channel, which also tells the
// parent's FDT version.
#pragma once

#include "platform/com/bstr.h"

class _IFdtCommunicationEvents2 {
public:
    virtual ~_IFdtCommunicationEvents2() = default;
    virtual void OnConnectResponse2(BSTR invokeId, BSTR parentInformation, BSTR response) = 0;
};
