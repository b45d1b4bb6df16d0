// The byte port under the link's exchanges: what a transport needs of the
// line to put a request on it and read a reply back. The serial port is the
// real one; tests put a scripted port in its place.
#pragma once

#include "platform/base/wintypes.h"

class ILinkPort {
public:
    virtual ~ILinkPort();

    virtual bool IsOpen() = 0;
    // The read time-out of the port: the longest a single read waits.
    virtual DWORD ReadTimeout() = 0;
    virtual bool SetReadTimeout(DWORD milliseconds) = 0;
    // Drops unread input and pending output, then writes the bytes.
    virtual bool PurgeAndWrite(const BYTE* bytes, DWORD count) = 0;
    // One read of up to `count` bytes that returns as soon as any have
    // arrived, or after `timeout` milliseconds with none (a timeout of 0:
    // at once, with what has arrived); false when the port failed.
    virtual bool ReadAvailable(BYTE* bytes, DWORD count, DWORD& read, DWORD timeout) = 0;
    // Whether a byte arrives (or is there) within the time the line stays
    // silent between two frames at the port's rate and character frame
    // (3.5 characters), with the port's latency as margin. Takes nothing
    // from the input. A frame that began within that time but shows only
    // later is the port's to keep from the next request (see
    // SerialLinkPort::Write).
    virtual bool FrameFollows() = 0;
    // Whether a wait of the port was cancelled (the program is stopping):
    // no further attempt of a transfer can get through, and none is made.
    virtual bool Interrupted() { return false; }
    // The line's own pace, in microseconds (0 where the port does not know
    // it): how long the bytes written last still take on the wire, and how
    // long `characters` take there at the port's rate and character frame,
    // with the port's latency as margin. A device's time-out is its time to
    // begin an answer; these times come on top.
    virtual DWORD SendingMicros() { return 0; }
    virtual DWORD WireMicros(DWORD) { return 0; }
};
