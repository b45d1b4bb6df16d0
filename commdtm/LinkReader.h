// The one way the link reads a frame from its port: each read returns with
// what has arrived, and the transport's rule says how many more bytes the
// frame needs, so a reply is read as its own header says and no read waits
// for bytes that will not come.
//
// A reply is only ever paired with its own request. The input is emptied
// before each request goes out (the port's PurgeAndWrite); what arrives
// right behind a whole reply is a second frame, and the reply is not taken
// (Behind); and after a time-out the line is given the time in which a late
// answer still arrives, the time-out once more, and what comes then is
// dropped (Drain), before anything else goes out.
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
    static bool Read(ILinkPort& port, std::vector<BYTE>& raw, DWORD timeout, const Need& need, bool stopOnFailure);

    // Listens to the line for `window` milliseconds and drops what arrives;
    // the count of the bytes dropped.
    static DWORD Drain(ILinkPort& port, DWORD window);
    // Whether bytes have already arrived behind a whole frame; one of them
    // is taken from the port. Costs no wait.
    static bool Behind(ILinkPort& port);
};
