// Failures of the link that the caller expects and tells apart itself, such
// as the sensor's identification request that a Bluetooth adapter leaves
// unanswered: while one of these lives on a thread, ICommCore::Report hands
// the failures of that thread back without signalling them to the frame as
// the DTM's error messages. The caller then says what was a failure.
#pragma once

class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

    // Whether one lives on the calling thread.
    static bool Active();
};
