// The frame thread's message loop. The frame's thread is a single-threaded
// apartment: calls that the DTMs' threads make on the frame's interfaces,
// the DTMs' own window messages and the frame's deferred work all run when
// this thread dispatches its messages, so every wait of the frame pumps.
#pragma once

#include "platform/base/wintypes.h"

#include <cstdint>
#include <functional>

namespace frame {

class MessageLoop {
public:
    // Dispatches messages until done() answers true (checked before each
    // wait) or timeoutMs of the layer's clock have passed; false on time-out.
    // A WM_QUIT met ends the loop (false) and is posted again.
    static bool RunUntil(const std::function<bool()>& done, DWORD timeoutMs);
    // The same, with done() asked after every message dispatched: for a
    // state that a message may enter and the next one leave.
    static bool RunUntilEach(const std::function<bool()>& done, DWORD timeoutMs);
    // The same, done() holding once no message has come for quietMs: for a
    // state that the last of a run of messages completes, where another
    // thread hands them over one at a time.
    static bool RunUntilQuiet(const std::function<bool()>& done, DWORD quietMs, DWORD timeoutMs);
    // The same, done() asked at least every lookMs: for a state that other
    // threads enter without a message to this one.
    static bool RunUntilLooking(const std::function<bool()>& done, DWORD lookMs, DWORD timeoutMs);
    // Nothing is queued for the thread now.
    static bool Idle();
    // How many messages the thread's loops have dispatched so far (a
    // message counts once its handling has returned).
    static std::uint64_t Dispatched();
    // Dispatches what is queued now, without waiting.
    static void Pump();
};

} // namespace frame
