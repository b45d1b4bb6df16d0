// The frame's interfaces for the calling thread, each with its own
// reference, or null when the frame (or its container) does not offer it.
#pragma once

#include "platform/com/comptr.h"

struct IFdtCommunication;
struct IFdtContainer;
struct IDtmEvents;
struct IDtmEvents2;
struct IFrameScanEvents;
struct IDtmAuditTrailEvents;

class IFdtInterfaceAccess {
public:
    virtual ~IFdtInterfaceAccess() = default;

    // The parent channel's communication that the frame handed over.
    virtual CComPtr<IFdtCommunication> GetCommunication() = 0;
    virtual CComPtr<IFdtContainer> GetFdtContainer() = 0;
    virtual CComPtr<IDtmEvents> GetDtmEvents() = 0;
    virtual CComPtr<IDtmEvents2> GetDtmEvents2() = 0;
    virtual CComPtr<IFrameScanEvents> GetFrameScanEvents() = 0;
    virtual CComPtr<IDtmAuditTrailEvents> GetDtmAuditTrailEvents() = 0;
};
