// The receiver of the DTM's message window: deferred work that runs on the
// thread that initialised the DTM, from that thread's message loop.
#pragma once

#include "platform/com/bstr.h"
#include "platform/kernel/messages.h"

class IDecoupledMessages {
public:
    virtual ~IDecoupledMessages() = default;
    // A decoupled call (message 0x8064) with the invoke id that was posted
    // for it.
    virtual void OnDecoupledMessage(UINT message, const _bstr_t& invokeId) = 0;
    // The window is gone after a release request (message 0x8063): the DTM
    // announces its release, terminates and lets go of its COM object.
    virtual void AsynchronousReleaseDTM() = 0;
};
