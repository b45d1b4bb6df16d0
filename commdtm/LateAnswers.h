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
    void Expect(const Peer& peer, DWORD length, DWORD window);
    // Before a request to `peer` goes out: every answer expected that the
    // request's answer could be taken for is waited out (its time left, at
    // least what stands in the input now) and what arrives is dropped. The
    // count of the bytes of those answers that came after their time-out:
    // dropped so, or skipped before (Skipped). Answers still expected from
    // other peers stay expected. The bytes dropped now are appended to
    // `dropped` when given.
    DWORD Settle(ILinkPort& port, const Peer& peer, std::vector<BYTE>* dropped = nullptr);
    // Whether `frame` (its first bytes: a raw Modbus frame's, or the
    // unstuffed ones of an adapter frame) begins as an answer expected from
    // another peer than `own`, one the answer of `own` names apart; its
    // length in `length` for a raw Modbus frame (0 for an adapter frame,
    // which ends at its flag).
    bool Awaited(const Peer& own, const BYTE* frame, std::size_t size, DWORD& length) const;
    // Such a frame came whole, `size` bytes on the line, and was skipped.
    void Skipped(const Peer& own, const BYTE* frame, std::size_t size, DWORD bytes);
    // Whether an answer given up on is still noted (its time may be up).
    bool Any() const { return !m_entries.empty(); }

private:
    struct Entry {
        Peer peer;
        DWORD length;
        ULONGLONG until;
        DWORD came = 0; // bytes of it skipped so far
    };
    // The entry of the answer expected that `frame` begins as, told apart
    // from the answer of `own`; the count of entries for none.
    std::size_t Find(const Peer& own, const BYTE* frame, std::size_t size) const;
    // Whether the answers of `a` and `b` name them apart: both name their
    // peer, in the same framing, and differ in a byte both name.
    static bool Apart(const Peer& a, const Peer& b);

    std::vector<Entry> m_entries;
};
