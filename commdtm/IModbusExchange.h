// One exchange of a Modbus RTU request for its reply, over the transport of
// the connection type: raw RTU frames on the line, or RTU frames carried in
// adapter frames. A transport only frames and keeps each reply paired with
// its own request (LinkReader, LateAnswers); retries, time-outs, the reply checks and the
// exception replies are the register transfer's, once for every transport.
#pragma once

#include "CommandResult.h"

#include <vector>

class IModbusExchange {
public:
    virtual ~IModbusExchange();

    // Where a transfer for a bus address goes: the device byte that carries
    // it through an adapter and the address written in the RTU frame, which
    // the reply must come from.
    struct Route {
        BYTE device;
        BYTE rtuAddress;
    };
    // False when the route cannot be found out; `failure` says why. A
    // transport that asks the line for it waits at most `replyTimeout` and
    // reports its failures to the frame when `signal` is set.
    virtual bool RouteTo(BYTE busAddress, bool write, DWORD replyTimeout, bool signal, Route& route, CommandResult& failure) = 0;

    enum class Outcome {
        Replied,  // `reply` holds what the device answered, not yet checked
        NotSent,  // the request could not be written
        NoReply,  // not a byte came back
        Late,     // nothing came in time, and bytes came only after a
                  // time-out (this attempt's answer or the rest of it, or an
                  // earlier one's to the same peer): dropped, as they may
                  // answer another request
        Failed,   // the transport failed in its own terms, given in `failure`
    };
    // Sends one RTU request frame along the route and reads the reply.
    // `normalLength` is the length of the reply the request asks for;
    // `replyTimeout` bounds a framed reply (a raw one is bounded by the
    // port's read time-out); `signal` lets the transport report its own
    // failures to the frame.
    virtual Outcome Exchange(const Route& route, const std::vector<BYTE>& request, DWORD normalLength, DWORD replyTimeout, bool signal,
                             std::vector<BYTE>& reply, CommandResult& failure) = 0;
    // Whether a second frame comes right behind the reply just read, before
    // the line has been silent for the time between frames: either may
    // answer another request. A byte of it is taken.
    virtual bool Behind() = 0;
    // The attempt along the route gave up on its answer (a whole reply that
    // does not answer the request may answer another, and its own may still
    // come): that answer may come within `window` milliseconds, and no later
    // request takes it for its own. `normalLength` as for Exchange.
    virtual void GiveUp(const Route& route, DWORD normalLength, DWORD window) = 0;
    // Before a transfer along the route fails for good: waits until what
    // its peer still owes came, or the time it may still come passed, and
    // drops it. Whether bytes of that peer came after their time-out in
    // this command (then, or before, the reply of the last Exchange
    // included), or an earlier command knew it so: a sensor slower than the
    // time-out.
    virtual bool WaitOwed(const Route&) { return false; }
    // The same, without waiting: whether the peer along the route showed
    // itself slower than the time-out, in this command or an earlier one.
    virtual bool CameLate(const Route&) const { return false; }
    // Whether the answer the peer along the route owes first, one an attempt
    // gave up on, began to come and its rest is still to come.
    virtual bool OwesRestOfLate(const Route&) const { return false; }
    // Whether the peer along the route still owes answers, all of them to
    // `request` (its earlier attempts'): a frame of it right behind a reply
    // is one more answer to the same request.
    virtual bool OwesOnlyFor(const Route&, const std::vector<BYTE>&) const { return false; }
    // Whether the reply of the last Exchange came after its attempt's
    // time-out (the answer to an earlier attempt of the same request, or
    // its own, late): the sensor is slower than the time-out.
    virtual bool TookLate() const { return false; }
};
