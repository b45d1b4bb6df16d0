// Runs a step function over and over on a thread of its own until the step
// returns false or Stop() is called. Tests use it to run the simulator
// beside the code under test; each step should return within a short time
// (it waits with a time-out), since Stop() waits for the running step.
#pragma once

#include "platform/base/export.h"

#include <functional>
#include <memory>

namespace platform {

class ZEL_PLATFORM_API BackgroundLoop {
public:
    explicit BackgroundLoop(std::function<bool()> step);
    ~BackgroundLoop(); // stops
    BackgroundLoop(const BackgroundLoop&) = delete;
    BackgroundLoop& operator=(const BackgroundLoop&) = delete;

    void Stop();
    bool Running() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace platform
