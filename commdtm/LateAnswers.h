// The answers a link owes on its line, counted. Every request sent owes one
// answer, and every answer of its peer that comes pays one (taken, dropped,
// skipped, late, damaged or cut: bytes that begin as its answers do, counted
// by the length of the answers owed), always the OLDEST it owes: a peer
// answers one request after the other. Nothing in an answer names the
// request it answers (a Modbus RTU reply names no register, an adapter
// reply no entry), so a frame that pays an answer owed to another request
// is skipped, never taken; one that pays an answer owed to the same request
// (the bytes alike: a retry, a scan's identification again) is taken, as
// the same request has the same answer. A peer never heard costs no wait:
// nothing comes, and nothing is waited for.
//
// An answer owed is forgotten only when it came or can no longer come:
//  - a peer heard whose answers always came in their attempt's time: once
//    it was silent past its due, counted from the answer before it (the
//    slowest it answered, and half of that again; at least the attempt's
//    window and kOwedAnswer, or the time-out again where longer) or after
//    its request;
//  - a peer never heard, and one whose answers came after their time-out
//    (slow, or late only sometimes): kMostOwed after its request.
// Forgetting too early puts a wrong value on the screen, forgetting too
// late costs a failed attempt. A request that could take an answer owed to
// another request (one to the same peer, or one whose answer does not name
// its peer apart) first waits until the answers owed by a peer heard came
// or are due; a request to another peer goes out at once, and its reader
// skips the frames of peers that owe. An attempt's reader of a peer that
// showed itself slower than the time-out waits as long as its answers take
// (Awaits), and the last attempt listens for as long as an answer is
// awaited at the least: a late answer answers its own retry.
//
// A wait cut short by a stop forgets nothing. What is owed, with each
// answer's request time, and what is known of the peers that came late is
// kept with the port's state (OwedStore) whenever it grows or moves later,
// and exactly at the close; the next process that opens the port loads it
// as it was and decides as this one would have. A peer heard is waited for
// before the port closes (unless the command stops); where the store cannot
// be read or written, everything owed is waited out.
#pragma once

#include "ILinkPort.h"
#include "OwedStore.h"

#include <cstddef>
#include <functional>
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
    // False where the store holds what could not be read: the caller says
    // so, and this command waits out what it owes before the port closes.
    bool Open(OwedStore* store);
    // Said once in a command, the first time an answer of a peer a reader
    // took an answer of (Came, CameFrame with `taken`) shows it slower than
    // the time-out.
    void OnTakenLate(std::function<void()> said) { m_takenLate = std::move(said); }
    // A request (its bytes) went out to `peer`: it owes one answer more,
    // `length` bytes long (0: a framed answer, one frame), expected within
    // `window` milliseconds (its attempt's time-out) and the line's time
    // (`lineMs`) after now.
    void Sent(const Peer& peer, const std::vector<BYTE>& request, DWORD length, DWORD window, DWORD lineMs = 0);
    // `bytes` of an answer of `peer` came (or `frames` whole framed
    // answers): they pay what it owes, oldest first. `taken`: a reader took
    // them as its answer. Whether an answer paid came after its time-out.
    bool Came(const Peer& peer, DWORD bytes, DWORD frames = 0, bool taken = false);
    // `size` bytes of `peer` stood in the input before a request (a stray
    // frame, come since the input was last read): they pay what it owes. A
    // sound answer among them that its attempt gave up on came late, and
    // shows the peer as slow as the time since its request.
    bool Stray(const Peer& peer, const BYTE* bytes, DWORD size);
    // The attempt to `peer` gave up on its answer at its time-out: it may
    // still come (`length`: of a raw answer of its kind; an exception reply
    // is shorter). `refused`: a whole reply came that did not answer the
    // request, which may answer another: its own may still come within
    // `window` milliseconds, counted or not, and a request meanwhile skips
    // or drops what comes.
    void Expect(const Peer& peer, DWORD length, DWORD window, bool refused = false);
    // Bytes of `peer` were heard: it is there. Where it owes an answer
    // given up on, the bytes may be that answer, late: what they show is
    // left to the count (Came).
    void Heard(const Peer& peer);
    // Whether bytes of `peer` came after their attempt's time-out since the
    // port opened (dropped, skipped or taken as late), or an earlier command
    // on the port knew it so (the port's file): a sensor slower than the
    // time-out.
    bool CameLate(const Peer& peer) const;
    // Whether `peer` owes answers now.
    bool Owes(const Peer& peer) const;
    // Whether it owes answers now, every one of them to `request`.
    bool OwesOnlyFor(const Peer& peer, const std::vector<BYTE>& request) const;
    // Whether the oldest of them, one an attempt gave up on, began to come
    // and its rest is still to come.
    bool OwesRestOfLate(const Peer& peer) const;
    // Before the port closes at the end of a command: the answers owed by a
    // peer heard are waited for (unless the command stops), what is still
    // owed is kept exactly (OwedStore), and where it cannot be, everything
    // is waited out until it came or can no longer come. The count of the
    // bytes dropped.
    DWORD Close(ILinkPort& port);
    // How long each answer given up on stays awaited after its attempt's
    // time-out, at the least.
    static constexpr DWORD kOwedAnswer = 2000;
    // The most an answer is awaited after its request, however slow its
    // peer showed itself.
    static constexpr DWORD kMostOwed = 30000;
    // How long what is known of a peer that owes nothing lasts after its
    // last answer: a sensor not heard that long may be another one.
    static constexpr ULONGLONG kKnownFor = 10 * 60 * 1000;

    // How long Settle waits for the answers owed to other requests.
    enum class Wait {
        Heard,  // those of a peer heard, until they came or are expected
        Listen, // and those of a peer never heard, until they came or the
                // least time they are awaited passed (forgetting nothing)
        Due,    // every one, until it came or can no longer come
    };
    // Before a request to `peer` goes out (`request`: its bytes; none for a
    // raw write or a wait before a failure or the close): the answers owed
    // to other requests that its answer could be taken for are waited out
    // as `wait` says, and what arrives pays them and is dropped (appended to
    // `dropped` when given). Answers owed to the same request are not
    // waited for: a late answer to it answers it too. A stop ends the wait
    // and forgets nothing. The count of the bytes that came after their
    // time-out: dropped now, or skipped before (Skipped).
    DWORD Settle(ILinkPort& port, const Peer& peer, std::vector<BYTE>* dropped = nullptr, const std::vector<BYTE>* request = nullptr,
                 Wait wait = Wait::Heard);
    // How long from now the reader of an attempt of `request` to `peer` may
    // wait for an answer it could take, beyond its own time-out (0: its own
    // time-out only): where the peer showed itself slower than the time-out,
    // as long as its answers take; on the `last` attempt, as long as an
    // answer to the request is awaited at the least.
    DWORD Awaits(const Peer& peer, const std::vector<BYTE>& request, bool last) const;
    // Whether `frame` (its first bytes: a raw Modbus frame's, or the
    // unstuffed ones of an adapter frame) is an answer that the reader of
    // `request` to `own` skips: one owed by or expected from another peer,
    // which the answer of `own` names apart, or (with `request`) one of
    // `own` that pays an answer owed to another request. Its length in
    // `length` for a raw Modbus frame (0 for an adapter frame, which ends at
    // its flag).
    bool Awaited(const Peer& own, const BYTE* frame, std::size_t size, DWORD& length, const std::vector<BYTE>* request = nullptr) const;
    // Such a frame came whole, `size` bytes on the line, and was skipped.
    void Skipped(const Peer& own, const BYTE* frame, std::size_t size, DWORD bytes, const std::vector<BYTE>* request = nullptr);
    // A whole adapter frame (its unstuffed bytes) came and was taken or
    // refused: it pays one answer owed by the peer its first bytes name, or,
    // an error reply, which names only its command, one owed for that
    // command (by `own` where it owes one). Whether it came late.
    bool CameFrame(const Peer& own, const BYTE* frame, std::size_t size, bool taken = false);

private:
    using Answer = OwedStore::Answer;
    struct Entry {
        OwedStore::Peer kept;     // its answers owed and what is known of it
        DWORD length = 0;         // of the last raw answer asked of it
        DWORD came = 0;           // bytes of it skipped as late so far
        bool unsettled = false;   // asked or given up on since a request to it last settled
        bool took = false;        // a reader took an answer of it since the port opened
    };
    // When an answer comes at the latest as its peer showed itself (the
    // slowest it answered, and half of that again, after its request or the
    // answer before it), the same at the least as long as it is awaited
    // (its attempt's window and the owed time), and when it can no longer
    // come.
    struct Times {
        ULONGLONG reach;
        ULONGLONG expected;
        ULONGLONG due;
    };
    Entry& EntryOf(const Peer& peer);
    Entry* FindEntry(const Peer& peer) const;
    // The times of each answer `entry` owes, oldest first.
    std::vector<Times> Chain(const Entry& entry) const;
    // Forgets the answers that can no longer come.
    void Prune(Entry& entry, ULONGLONG now) const;
    void PruneAll(ULONGLONG now) const;
    static bool Owing(const Entry& entry) { return !entry.kept.owed.empty(); }
    // Whether its answers came in their attempts' time so far: what it does
    // not answer then is lost, once due.
    static bool Prompt(const Entry& entry) { return entry.kept.heard && !entry.kept.late; }
    // Whether what is known of a peer that owes nothing still holds.
    static bool Known(const OwedStore::Peer& peer, ULONGLONG now);
    // How the bytes that pay an answer came: counted toward a reply cut off
    // at its time-out (they came in time), found standing in the input
    // (late where their attempt gave up on them), or dropped or read whole
    // as they came (late also where they came after their attempt's time).
    enum class Seen { Counted, Standing, Dropped, Read };
    // Bytes that came pay the answers owed, oldest first; whether one paid
    // came late. How late they came says how slow the peer is.
    bool Pay(Entry& entry, DWORD bytes, DWORD frames, bool taken, Seen seen);
    // The entry a whole adapter frame paid an answer of (CameFrame); null
    // for none.
    Entry* PayFrame(const Peer& own, const BYTE* frame, std::size_t size, bool taken, Seen seen, bool& late);
    // The whole adapter frames in `bytes` from `parsed` on pay what their
    // peers owe; `parsed` moves behind them, to the opening flag of a frame
    // still open. The count of the bytes of those that came late (paid an
    // answer given up on, or none).
    DWORD PayFrames(const Peer& own, const std::vector<BYTE>& bytes, std::size_t& parsed, Seen seen);
    // What the store must hold: every answer owed (`exact`), or those that
    // could come after a process killed now (all but a prompt peer's within
    // its attempt), and what is known of the peers that came late.
    std::vector<OwedStore::Peer> MustKeep(bool exact) const;
    // Keeps it where what is kept does not cover it (or differs, `exact`);
    // false where it could not be kept.
    bool Keep(bool exact);
    // The entry of the answer expected that `frame` begins as, told apart
    // from the answer of `own`; null for none.
    Entry* Find(const Peer& own, const BYTE* frame, std::size_t size, const std::vector<BYTE>* request) const;
    // Whether the answers of `a` and `b` name them apart: both name their
    // peer, in the same framing, and differ in a byte both name.
    static bool Apart(const Peer& a, const Peer& b);
    static bool Same(const Peer& a, const Peer& b) { return a.framed == b.framed && a.head == b.head; }
    static Peer PeerOf(const Entry& entry) { return Peer{entry.kept.framed, entry.kept.head}; }
    static ULONGLONG GetNow();

    // Entries are never taken away while the port is open: what is known
    // of a peer lasts.
    mutable std::vector<Entry> m_entries;
    OwedStore* m_store = nullptr;
    std::vector<OwedStore::Peer> m_kept;
    // The store could not be read whole, or not written: what is owed is
    // waited out before the port closes.
    bool m_unkept = false;
    std::function<void()> m_takenLate;
    bool m_saidLate = false;
};
