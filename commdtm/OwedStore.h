// Where a port's answers still owed are kept between the processes that
// open it: a command may end (a signal, a kill, a wait cut short) while a
// slow sensor's answers are still on their way, and the next command on the
// port must not take one for its own.
#pragma once

#include "platform/base/wintypes.h"

#include <vector>

class OwedStore {
public:
    virtual ~OwedStore();

    // The answers one peer owes: `count` of them, `length` bytes each (0:
    // not known), the last of which can come no later than `until` (the
    // platform's tick count, which all processes share).
    struct Owed {
        bool framed = false;
        std::vector<BYTE> head;
        DWORD count = 0;
        DWORD length = 0;
        ULONGLONG until = 0;
    };
    // What the last process on the port left; nothing when none or unreadable.
    virtual std::vector<Owed> Load() = 0;
    // Replaces what is kept; false where it could not be (its folder could
    // not be made, the write failed): the next process on the port cannot
    // know what is owed now.
    virtual bool Save(const std::vector<Owed>& owed) = 0;
};
