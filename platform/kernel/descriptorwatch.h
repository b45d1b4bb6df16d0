// A file descriptor's input as a waitable event: a thread of the layer
// watches the descriptor and sets the event when input can be read, so that
// a thread with a message queue waits for its messages and for the
// descriptor in one wait (MsgWaitForMultipleObjectsEx on Event()).
//
// The watch stops after each signal, since the descriptor stays readable
// until its owner reads it: the owner reads what is there, then calls Arm()
// before it waits again.
#pragma once

#include "platform/base/export.h"

#include "platform/base/wintypes.h"

#include <memory>

namespace platform {

class ZEL_PLATFORM_API DescriptorWatch {
public:
    // Watches nothing until the first Arm().
    explicit DescriptorWatch(int descriptor);
    // Ends the watching thread.
    ~DescriptorWatch();
    DescriptorWatch(const DescriptorWatch&) = delete;
    DescriptorWatch& operator=(const DescriptorWatch&) = delete;

    // Auto reset: set once per Arm() when the descriptor has input (or is
    // closed or failed, which a read then tells).
    HANDLE Event() const;
    // Watches for the next input (again).
    void Arm();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace platform
