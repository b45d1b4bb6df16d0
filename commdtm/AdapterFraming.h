// Adapter frames on the link's port: a request payload sent as one frame,
// and a reply frame read up to its closing flag and checked against the
// request. Used for the adapter commands and, wrapped, for the Modbus frames
// of the wireless connection types.
//
// A reply's time-out is the adapter's time to begin it; the time the
// request and the reply take on the wire comes on top (LinkReader).
//
// A reply is paired only with its own request (LinkReader): a frame still
// open at the time-out is a failed attempt, and a whole one is taken only
// once the line stayed silent behind it for the time between frames (a
// second frame in that time is lost sync). After either, a time-out or a
// frame that does not answer the request, the answer may still come within
// the reply's time-out: the next request with the same command and sub byte
// waits it out first, and one that its reply names apart skips it
// (LateAnswers). Adapter replies name the command and its first parameter,
// never the entry or register they carry.
#pragma once

#include "BinaryData.h"
#include "CommandResult.h"
#include "FrameTrace.h"
#include "ILinkPort.h"
#include "LateAnswers.h"

#include <vector>

class ICommCore;

class AdapterFraming {
public:
    // `core` hears the signalled failures; `port` names the port in the
    // frame trace.
    AdapterFraming(ILinkPort& link, LateAnswers& late, ICommCore& core, FrameTrace& trace, const _bstr_t& port);

    // `concealed`: the payload is a secret (the trace shows none of it).
    // `shortReply`: the reply is a short one, which names only the command.
    CommandResult Request(const BYTE* payload, DWORD length, bool concealed = false, bool shortReply = false);
    // Appends the reply's data to `out`.
    // `last`: the last attempt (it listens as long as its answer is
    // awaited), also where it does not signal.
    CommandResult Response(CBinaryData& out, BYTE command, BYTE sub, DWORD timeout, bool signal, bool last = false);
    // Appends the short reply's one value byte to `out`.
    CommandResult ResponseShort(CBinaryData& out, BYTE command, DWORD timeout, bool signal);
    // The request, and when it was written its reply.
    CommandResult Exchange(const std::vector<BYTE>& payload, CBinaryData& out, BYTE command, BYTE sub, DWORD timeout, bool signal,
                           bool last = false);
    // The answer to the last request may still come within `window`
    // milliseconds, and no later request takes it for its own.
    // `refused`: a whole reply came that did not answer the request.
    void GiveUp(DWORD window, bool refused = false);
    // Reads one reply frame: whole, with the line silent behind it, and no
    // read failed; else a failure (a late one when nothing came in time and
    // an earlier answer to the same command came after its time-out). The
    // first read after a request makes it owe its answer, awaited within
    // `timeout` (LateAnswers).
    CommandResult ReadReply(std::vector<BYTE>& raw, DWORD timeout, bool signal, bool last = false);
    // Before the last request's failure is said: waits until what its peer
    // still owes came, or the time it may still come passed, and drops it.
    // Whether frames of that peer came after their time-out (then, or
    // before): a device slower than the time-out.
    bool WaitOwed();
    // The same, without waiting.
    bool CameLate() const;
    // Whether an answer to the last request's command came after its
    // time-out, dropped before the request went out.
    bool LateBefore() const { return m_lateBefore; }
    // Whether the last reply read came after its attempt's time-out (the
    // answer to an earlier attempt of the same request, or its own, late).
    bool TookLate() const { return m_tookLate; }

private:
    // Reads one frame as it came, up to its closing flag, within `timeout`;
    // false when the port is closed or a read failed. `behind` tells
    // whether bytes came right behind the frame. A whole frame of a late
    // answer to another request is skipped.
    // `last`: the last attempt, which listens as long as its answer is
    // awaited.
    bool ReadFrame(std::vector<BYTE>& raw, DWORD timeout, bool last, bool& behind);
    // The failure of a reply whose frame came whole but did not answer the
    // request: its own answer may still come.
    CommandResult Refused(const wchar_t* key, DWORD timeout, bool signal);
    // What the answers owed that the next request could take wait out
    // (LateAnswers::Settle, the same request again given in `request`);
    // the count of the bytes that came after their time-out.
    DWORD Settle(const std::vector<BYTE>* request, LateAnswers::Wait wait = LateAnswers::Wait::Heard);

    ILinkPort& m_link;
    LateAnswers& m_late;
    ICommCore& m_core;
    FrameTrace& m_trace;
    const _bstr_t& m_port;
    // Whom the answer to the last request comes from, and whether an
    // earlier answer of the same came after its time-out.
    LateAnswers::Peer m_peer;
    bool m_lateBefore = false;
    bool m_tookLate = false;
    // The last reply's reader listened beyond its time-out.
    bool m_listened = false;
    // And the reply began only then, after the time-out: the peer answered
    // late, whether or not its frame came whole.
    bool m_beganLate = false;
    // The last request, not yet owing its answer until its reply is read;
    // its time on the line.
    std::vector<BYTE> m_request;
    bool m_unread = false;
    DWORD m_lineMs = 0;
    // The beginning of a frame cut off at the time-out: the next request
    // drops its rest.
    std::vector<BYTE> m_torn;
};
