// One open connection of a requester on the channel: how to reach its
// events sink from any thread, the communication reference by which its
// requests name it, and named values that the jobs keep on it.
#pragma once

#include "IOptimizable.h"
#include "IReferenceCounted.h"

#include "platform/com/bstr.h"
#include "platform/com/comptr.h"
#include "platform/fdt/fdtchannel.h"

class IConnection : public IReferenceCounted, public IOptimizable {
public:
    // The requester's sink, usable on the calling thread; null when there is
    // none or it cannot be reached.
    virtual CComPtr<IFdtCommunicationEvents> GetEventSink() = 0;
    virtual _bstr_t GetCommunicationReference() = 0;
    // Names are case-sensitive; a second value replaces the first.
    virtual void SetProperty(const _bstr_t& name, const _bstr_t& value) = 0;
    // The empty text for a name never set.
    virtual _bstr_t GetProperty(const _bstr_t& name) = 0;
};
