// Where a port's answers still owed, and what is known of the peers that
// owe them, are kept between the processes that open it: a command may end
// (a signal, a kill, a wait cut short) while a slow sensor's answers are
// still on their way, and the next command on the port must decide on each
// frame that comes as this one would have: take it, skip it or drop it.
#pragma once

#include "platform/base/wintypes.h"

#include <string>
#include <vector>

class OwedStore {
public:
    virtual ~OwedStore();

    // One answer owed. Times are the platform's tick count, which all
    // processes share.
    struct Answer {
        ULONGLONG sent = 0;     // when its request went out
        DWORD length = 0;       // its length on the line; 0: a framed answer
        ULONGLONG window = 0;   // when its attempt's own time for it ended
        ULONGLONG until = 0;    // it is awaited at least until then
        bool givenUp = false;   // its attempt gave up on it: it comes late
        std::vector<BYTE> request; // the request's bytes; none where not known
    };
    // A peer (whom the answers come from, by the bytes they begin with) with
    // its answers owed, oldest first, and what is known of it.
    struct Peer {
        bool framed = false;
        std::vector<BYTE> head;
        std::vector<Answer> owed;
        DWORD arrived = 0;      // bytes come toward the oldest answer owed
        ULONGLONG paid = 0;     // when an answer of it last came
        ULONGLONG base = 0;     // since when it is free to answer the oldest
        ULONGLONG refused = 0;  // until when the answer of a reply refused may follow it
        bool heard = false;     // an answer of it came
        bool late = false;      // an answer of it came after its attempt gave up on it
        DWORD slowest = 0;      // the longest it took to answer, from its request or the answer before
    };
    // What the last process on the port left; `whole` false where the
    // store holds something that could not be read (only what surely reads
    // is in `peers`).
    struct Kept {
        std::vector<Peer> peers;
        bool whole = true;
    };
    virtual Kept Load() = 0;
    // Replaces what is kept; false where it could not be (its folder could
    // not be made, the write failed): the next process on the port cannot
    // know what is owed now.
    virtual bool Save(const std::vector<Peer>& peers) = 0;
    // Where the store is, for a message.
    virtual std::wstring Where() const { return {}; }
};

bool operator==(const OwedStore::Answer& a, const OwedStore::Answer& b);
bool operator==(const OwedStore::Peer& a, const OwedStore::Peer& b);
