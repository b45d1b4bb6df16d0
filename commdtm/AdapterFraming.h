// Adapter frames on the link's port: a request payload sent as one frame,
// and a reply frame read up to its closing flag and checked against the
// request. Used for the adapter commands and, wrapped, for the Modbus frames
// of the wireless connection types.
//
// A reply is paired only with its own request (LinkReader): a frame still
// open at the time-out is a failed attempt, a second frame right behind a
// whole one is lost sync, and after either, a time-out or a frame that does
// not answer the request, the line is listened to for the reply's time-out
// once more and what comes then is dropped.
#pragma once

#include "BinaryData.h"
#include "CommandResult.h"
#include "FrameTrace.h"
#include "ILinkPort.h"

#include <vector>

class ICommCore;

class AdapterFraming {
public:
    // `core` hears the signalled failures; `port` names the port in the
    // frame trace.
    AdapterFraming(ILinkPort& link, ICommCore& core, FrameTrace& trace, const _bstr_t& port);

    // `concealed`: the payload is a secret (the trace shows none of it).
    CommandResult Request(const BYTE* payload, DWORD length, bool concealed = false);
    // Appends the reply's data to `out`.
    CommandResult Response(CBinaryData& out, BYTE command, BYTE sub, DWORD timeout, bool signal);
    // Appends the short reply's one value byte to `out`.
    CommandResult ResponseShort(CBinaryData& out, BYTE command, DWORD timeout, bool signal);
    // The request, and when it was written its reply.
    CommandResult Exchange(const std::vector<BYTE>& payload, CBinaryData& out, BYTE command, BYTE sub, DWORD timeout, bool signal);
    // Listens to the line for `window` milliseconds and drops what comes
    // (traced as dropped, with `alreadyDropped` bytes taken before); the
    // count of bytes dropped.
    DWORD Drain(DWORD window, DWORD alreadyDropped = 0);
    // Reads one reply frame: whole, with nothing behind it, and no read
    // failed; else a failure (a late one when bytes came only in the time
    // the line was then listened to).
    CommandResult ReadReply(std::vector<BYTE>& raw, DWORD timeout, bool signal);

private:
    // Reads one frame as it came, up to its closing flag, within `timeout`;
    // false when the port is closed or a read failed. `behind` tells
    // whether bytes came right behind the frame.
    bool ReadFrame(std::vector<BYTE>& raw, DWORD timeout, bool& behind);
    // The failure of a reply whose frame came whole but did not answer the
    // request: the line gets the time in which its own answer still comes.
    CommandResult Refused(const wchar_t* key, DWORD timeout, bool signal);

    ILinkPort& m_link;
    ICommCore& m_core;
    FrameTrace& m_trace;
    const _bstr_t& m_port;
};
