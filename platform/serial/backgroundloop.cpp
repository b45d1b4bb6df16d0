/*
 * The thread's lambda shares ownership of the state; one atomic flag carries the stop request in,
 * the other reports that the loop has ended.
 */
#include "platform/serial/backgroundloop.h"

#include <atomic>
#include <thread>

namespace platform {

struct BackgroundLoop::State {
    std::atomic<bool> stop{false};
    std::atomic<bool> running{true};
    std::thread thread;
};

BackgroundLoop::BackgroundLoop(std::function<bool()> step) : m_state(std::make_shared<State>())
{
    auto state = m_state;
    state->thread = std::thread([state, step = std::move(step)] {
        while (!state->stop && step()) {
        }
        state->running = false;
    });
}

BackgroundLoop::~BackgroundLoop()
{
    Stop();
}

void BackgroundLoop::Stop()
{
    m_state->stop = true;
    // A repeated Stop, such as the destructor's after an explicit one, finds nothing to join.
    if (m_state->thread.joinable())
        m_state->thread.join();
}

bool BackgroundLoop::Running() const
{
    return m_state->running;
}

} // namespace platform
