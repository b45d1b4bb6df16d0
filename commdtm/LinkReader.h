// The one way the link reads a frame from its port: each read returns with
// what has arrived, and the transport's rule says how many more bytes the
// frame needs, so a reply is read as its own header says and no read waits
// for bytes that will not come.
//
// A reply is only ever paired with its own request. The input is emptied
// before each request goes out (the port's PurgeAndWrite); a whole reply is
// taken only once the line has stayed silent behind it for the time between
// two frames, and a byte in that time is a second frame (Behind); and an
// answer that may still come after its attempt gave up on it is waited out
// before a request that could take it for its own (LateAnswers, Drain).
#pragma once

#include "ILinkPort.h"

#include <functional>
#include <vector>

class LinkReader {
public:
    // How many more bytes the frame in `raw` needs, 0 when it is whole. The
    // rule may cut `raw` back to the frame's end when a read went past it.
    using Need = std::function<DWORD(std::vector<BYTE>& raw)>;

    // Appends to `raw` until the frame is whole, the port closes or
    // `timeout` milliseconds have passed; no single read waits longer than
    // the port's read time-out. A failed read ends the reading when
    // `stopOnFailure` is set, else the reading goes on until the time-out.
    // Answers false when a read failed.
    //
    // With `longest` (the most bytes the frame can have) the time-out is
    // the device's time to begin its answer, and the line's own time comes
    // on top: what of the request is still on the wire, and a character for
    // every byte that came (up to `longest`) and for the next one. A sound
    // device on a slow line is read whole; a silent one costs a character
    // more than its time-out.
    static bool Read(ILinkPort& port, std::vector<BYTE>& raw, DWORD timeout, const Need& need, bool stopOnFailure, DWORD longest = 0);

    // Listens to the line for `window` milliseconds, or until `enough` bytes
    // came when not 0, and drops what arrives; the count of the bytes
    // dropped (appended to `dropped` when given).
    static DWORD Drain(ILinkPort& port, DWORD window, std::vector<BYTE>* dropped = nullptr, DWORD enough = 0);
    // Drops what stands in the input now, without waiting; the count (the
    // bytes appended to `dropped` when given).
    static DWORD Flush(ILinkPort& port, std::vector<BYTE>* dropped = nullptr);
    // The same, and once something stood there, every frame that follows it
    // before the line has been silent for the time between frames (which
    // the port would drop unseen before its next request).
    static DWORD FlushFrames(ILinkPort& port, std::vector<BYTE>* dropped = nullptr);
    // Whether a byte arrives behind a whole frame before the line has been
    // silent for the time between frames; one is taken from the port.
    static bool Behind(ILinkPort& port);
};
