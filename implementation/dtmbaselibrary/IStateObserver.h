// Anything that wants to hear of the DTM's state changes registers one of
// these with the state tracker for the states it cares about.
#pragma once

#include "DTMTypes.h"

#include "platform/com/bstr.h"

class IStateObserver {
public:
    virtual ~IStateObserver() = default;
    // Runs on the thread that changed the state, after the state machine has
    // let go of its lock. reason: an FDT communication error document when a
    // connection attempt failed, else empty.
    virtual void OnStateChanged(EDTMState oldState, EDTMState newState, const _bstr_t& reason) = 0;
};
