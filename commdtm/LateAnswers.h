// The answers a link owes on its line, counted. Every request sent owes one
// answer, and every answer of its peer that comes pays one (taken, dropped,
// skipped, late, damaged or cut: bytes that begin as its answers do, counted
// by the length of the answers owed, oldest first), whatever attempt it
// answers: a retry that takes an earlier attempt's answer leaves its own
// still to come. Nothing in an answer names the request it answers (a
// Modbus RTU reply names no register, an adapter reply no entry), so a
// request that could take an owed answer for its own (one to the same peer,
// or one whose answer does not name its peer apart) first waits until the
// answers owed came, or the time they may still come has passed, and drops
// them; a request to another peer goes out at once, and its reader skips a
// frame of a peer that owes and goes on waiting for its own answer.
//
// The same request again (a retry) waits only its attempt's window: a late
// answer to the same request answers it too. The time an answer may still
// come follows what its peer showed: at least the attempt's window and
// kOwedAnswer, and once an answer of the peer came X ms after its request,
// X and half of it again after its request or after the answer before it
// (a sensor answers one request after the other), never more than kMostOwed
// after the request.
//
// Before the port closes, what a peer that was heard owes is waited for and
// dropped; what is still owed then (a peer never heard, as a scan's silent
// addresses, or a wait cut short) is kept with the port's state (OwedStore),
// and the next process that opens the port waits it out before its first
// request to that peer. Where it cannot be kept, the close waits it out.
#pragma once

#include "ILinkPort.h"
#include "OwedStore.h"

#include <cstddef>
#include <deque>
#include <vector>

class LateAnswers {
public:
    // Whom the answers to a request come from, by the bytes every one of
    // them begins with: the RTU address of a raw Modbus reply, or the reply
    // command and sub byte of an adapter frame (unstuffed, behind its
    // opening flag). No bytes: any answer may be the request's.
    struct Peer {
        bool framed = false;
        std::vector<BYTE> head;
    };

    // The port opened: what an earlier process left owed on it (from
    // `store`, which also keeps what this one owes from now on; null: none).
    void Open(OwedStore* store);
    // A request (its bytes) went out to `peer`: it owes one answer more,
    // `length` bytes long (0: a framed answer, one frame), which may come
    // `window` milliseconds (its attempt's time-out) and the line's time
    // (`lineMs`) after now, or later as the peer showed.
    void Sent(const Peer& peer, const std::vector<BYTE>& request, DWORD length, DWORD window, DWORD lineMs = 0);
    // `bytes` of an answer of `peer` came and were taken (or `frames` whole
    // framed answers): they pay what it owes.
    void Came(const Peer& peer, DWORD bytes, DWORD frames = 0);
    // The attempt to `peer` gave up on its answer, which may still come
    // within `window` milliseconds from now; a request to another peer
    // skips its frame meanwhile. `length` is the length of a raw Modbus
    // answer of its kind (an exception reply is shorter).
    void Expect(const Peer& peer, DWORD length, DWORD window);
    // Bytes of `peer` were heard: it is there.
    void Heard(const Peer& peer);
    // Whether bytes of `peer` came after their attempt's time-out since the
    // port opened (dropped or skipped as late): a sensor slower than the
    // time-out.
    bool CameLate(const Peer& peer) const;
    // Whether `peer` owes answers now.
    bool Owes(const Peer& peer) const;
    // Before the port closes at the end of a command: the answers owed by a
    // peer heard are waited for and dropped, what is still owed is kept
    // (OwedStore), or waited for as well where it cannot be, and what was
    // heard is forgotten. The count of the bytes dropped.
    DWORD Close(ILinkPort& port);
    // How long each answer given up on stays owed, after its attempt's
    // time-out, at the least.
    static constexpr DWORD kOwedAnswer = 2000;
    // The most an answer is awaited after its request, however slow its
    // peer showed itself.
    static constexpr DWORD kMostOwed = 30000;
    // Before a request to `peer` goes out: every answer owed that the
    // request's answer could be taken for is waited out (until it came, or
    // its time passed; at least what stands in the input now) and what
    // arrives is dropped. The count of the bytes of those answers that came
    // after their time-out: dropped so, or skipped before (Skipped). Answers
    // still owed by other peers stay owed. The bytes dropped now are
    // appended to `dropped` when given.
    // Before the same request again (`request`) an answer owed is waited
    // for only within its attempt's window, and stays owed.
    DWORD Settle(ILinkPort& port, const Peer& peer, std::vector<BYTE>* dropped = nullptr, const std::vector<BYTE>* request = nullptr);
    // Whether `frame` (its first bytes: a raw Modbus frame's, or the
    // unstuffed ones of an adapter frame) begins as an answer owed by or
    // expected from another peer than `own`, one the answer of `own` names
    // apart; its length in `length` for a raw Modbus frame (0 for an
    // adapter frame, which ends at its flag).
    bool Awaited(const Peer& own, const BYTE* frame, std::size_t size, DWORD& length) const;
    // Such a frame came whole, `size` bytes on the line, and was skipped.
    void Skipped(const Peer& own, const BYTE* frame, std::size_t size, DWORD bytes);
    // A whole adapter frame (its unstuffed bytes) came and was taken or
    // refused: it pays one answer owed by the peer its first bytes name, or,
    // an error reply, which names only its command, one owed for that
    // command (by `own` where it owes one).
    void CameFrame(const Peer& own, const BYTE* frame, std::size_t size);

private:
    // One answer owed: when its request went out, its length, and the time
    // it may come by at the least.
    struct Answer {
        ULONGLONG sent;
        DWORD length;
        ULONGLONG until;
    };
    struct Entry {
        Peer peer;
        DWORD length = 0;
        ULONGLONG until = 0;          // the last attempt's window
        DWORD came = 0;               // bytes of it skipped as late so far
        std::vector<BYTE> request;    // of the answers owed; empty where they answer several
        std::deque<Answer> owed;      // oldest first
        DWORD arrived = 0;            // bytes toward the oldest answer owed
        ULONGLONG paid = 0;           // when an answer of it last came
        bool givenUp = false;         // an attempt gave up on an answer owed: what comes is late
    };
    // What is known of a peer beyond its answers owed.
    struct Known {
        Peer peer;
        bool heard = false;
        bool late = false;
        DWORD slowest = 0; // the longest an answer of it took after its request
    };
    Entry& EntryOf(const Peer& peer);
    Known& KnownOf(const Peer& peer);
    const Known* FindKnown(const Peer& peer) const;
    // When the last answer `entry` owes can no longer come.
    ULONGLONG Due(const Entry& entry) const;
    bool Owing(const Entry& entry) const { return !entry.owed.empty() && Due(entry) > GetNow(); }
    // Bytes that came pay the answers owed, oldest first; the lateness of
    // each one paid is noted.
    void Pay(Entry& entry, DWORD bytes, DWORD frames);
    // The entry a whole adapter frame paid an answer of (CameFrame); null
    // for none.
    Entry* PayFrame(const Peer& own, const BYTE* frame, std::size_t size);
    // The whole adapter frames in `bytes` from `parsed` on pay what their
    // peers owe; `parsed` moves behind them, to the opening flag of a frame
    // still open. The count of the bytes of those that came late (paid an
    // answer given up on, or none).
    DWORD PayFrames(const Peer& own, const std::vector<BYTE>& bytes, std::size_t& parsed);
    // Keeps what is owed (OwedStore) when it grew past what is kept, or
    // always (`exact`); false where it could not be kept.
    bool Keep(bool exact);
    // The entry of the answer expected that `frame` begins as, told apart
    // from the answer of `own`; the count of entries for none.
    std::size_t Find(const Peer& own, const BYTE* frame, std::size_t size) const;
    // Whether the answers of `a` and `b` name them apart: both name their
    // peer, in the same framing, and differ in a byte both name.
    static bool Apart(const Peer& a, const Peer& b);
    static bool Same(const Peer& a, const Peer& b) { return a.framed == b.framed && a.head == b.head; }
    static ULONGLONG GetNow();

    std::vector<Entry> m_entries;
    std::vector<Known> m_known;
    OwedStore* m_store = nullptr;
    std::vector<OwedStore::Owed> m_kept;
};
