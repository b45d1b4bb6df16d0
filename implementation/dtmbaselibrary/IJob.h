// A channel request on its way through the job handler: created and
// initialised on the caller's thread, executed on the job worker, answered
// from the response worker.
#pragma once

#include "IReferenceCounted.h"

#include "platform/com/bstr.h"

class IJob : public IReferenceCounted {
public:
    // Does the work and, when the job has an answer, hands itself to the
    // handler's response worker.
    virtual void Execute() = 0;
    // Sends the answer to the requester.
    virtual void SendResponse() = 0;
    // answer := true when the job belongs to the connection with that
    // reference; left as the caller preset it otherwise.
    virtual void IsOfConnection(const _bstr_t& reference, bool& answer) = 0;
    // The job leaves the job worker without being executed (its connection
    // is closing or the handler stops): it prepares the answer that tells
    // its requester so, which SendResponse then delivers.
    virtual void Discard() = 0;
};
