// The answers a link gave up on and may still get. After an attempt's
// time-out, or a reply that did not answer its request or had another frame
// right behind it, the peer asked may still answer within the attempt's
// time-out, and nothing in its answer names the request it answers (a Modbus
// RTU reply names no register, an adapter reply no entry). So a request that
// could take that answer for its own (one to the same peer, or one whose
// answer does not name its peer apart) first waits until the answer can no
// longer come, dropping what arrives meanwhile; a request to another peer
// goes out at once, and its reader skips a frame of the peer awaited and
// goes on waiting for its own answer.
//
// An answer given up on at the time-out may come much later, from a sensor
// slower than the time-out. Where the peer's bytes were heard in this
// command (it is there), each answer it was given up on stays owed for
// kOwedAnswer after the one before: before another request to it, and
// before the port closes, the link waits until they came (or that time is
// up) and drops them, so no later request takes one. A retry of the same
// request waits only its attempt's window: a late answer answers it too. A
// peer never heard is owed nothing more than that window, so a scan's silent
// addresses cost no more than they did.
#pragma once

#include "ILinkPort.h"

#include <cstddef>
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

    // The attempt to `peer` gave up on its answer, which may still come
    // within `window` milliseconds from now. `length` is the length of a
    // raw Modbus answer of its kind (an exception reply is shorter).
    // With `request` (its bytes), the answer is counted as owed.
    void Expect(const Peer& peer, DWORD length, DWORD window, const std::vector<BYTE>& request = {});
    // Bytes of `peer` were heard: it is there, and owes the answers given up on.
    void Heard(const Peer& peer);
    // Before the port closes at the end of a command: the answers owed are
    // waited for and dropped, and what was heard is forgotten. The count of
    // the bytes dropped.
    DWORD Close(ILinkPort& port);
    // How long each answer given up on stays owed, after the one before.
    static constexpr DWORD kOwedAnswer = 2000;
    // Before a request to `peer` goes out: every answer expected that the
    // request's answer could be taken for is waited out (its time left, at
    // least what stands in the input now) and what arrives is dropped. The
    // count of the bytes of those answers that came after their time-out:
    // dropped so, or skipped before (Skipped). Answers still expected from
    // other peers stay expected. The bytes dropped now are appended to
    // `dropped` when given.
    // Before the same request again (`request`) an answer owed is waited
    // for only within its attempt's window, and stays owed.
    DWORD Settle(ILinkPort& port, const Peer& peer, std::vector<BYTE>* dropped = nullptr, const std::vector<BYTE>* request = nullptr);
    // Whether `frame` (its first bytes: a raw Modbus frame's, or the
    // unstuffed ones of an adapter frame) begins as an answer expected from
    // another peer than `own`, one the answer of `own` names apart; its
    // length in `length` for a raw Modbus frame (0 for an adapter frame,
    // which ends at its flag).
    bool Awaited(const Peer& own, const BYTE* frame, std::size_t size, DWORD& length) const;
    // Such a frame came whole, `size` bytes on the line, and was skipped.
    void Skipped(const Peer& own, const BYTE* frame, std::size_t size, DWORD bytes);

private:
    struct Entry {
        Peer peer;
        DWORD length;
        ULONGLONG until;
        DWORD came = 0; // bytes of it skipped so far
        std::vector<BYTE> request; // of the owed answers; empty where they answer several
        DWORD owed = 0;          // answers given up on and still to come
        DWORD arrived = 0;       // bytes of them dropped or skipped so far
        ULONGLONG owedUntil = 0; // when the last of them can no longer come
    };
    bool Owing(const Entry& entry) const;
    // The entry of the answer expected that `frame` begins as, told apart
    // from the answer of `own`; the count of entries for none.
    std::size_t Find(const Peer& own, const BYTE* frame, std::size_t size) const;
    // Whether the answers of `a` and `b` name them apart: both name their
    // peer, in the same framing, and differ in a byte both name.
    static bool Apart(const Peer& a, const Peer& b);

    std::vector<Entry> m_entries;
    std::vector<Peer> m_heard;
};
