// What the job handling needs of the DTM that owns the channel: its tag (the
// name of every log entry and the tag of the error documents) and the two
// events a scan job raises towards the frame. The DTM's core implements it
// over its status and notification services.
#pragma once

#include "platform/com/bstr.h"

class IJobOwner {
public:
    virtual ~IJobOwner() = default;

    virtual _bstr_t GetTag() = 0;
    // Shown to the frame as an error message of the DTM; never throws.
    virtual void SignalError(const _bstr_t& message) = 0;
    // Hands a scan response to the frame; never throws.
    virtual void SignalScanResponse(const _bstr_t& invokeId, const _bstr_t& response) = 0;
};
