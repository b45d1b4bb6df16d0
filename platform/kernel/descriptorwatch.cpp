/*
 * Turns input on a descriptor into an event by means of a thread that polls. The thread sleeps on
 * a condition variable until Arm sets the watching flag, then polls the descriptor together with a
 * stop pipe, clears the flag and sets the event. The destructor sets the ending flag, wakes the
 * thread and joins it before it closes the pipe and the event the thread uses.
 */
#include "platform/kernel/descriptorwatch.h"

#include "platform/kernel/event.h"

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace platform {

struct DescriptorWatch::State {
    int descriptor = -1;
    int stop[2] = {-1, -1}; // a pipe: a byte in it ends the thread's poll
    HANDLE event = nullptr;
    std::mutex lock;
    std::condition_variable armed;
    bool watching = false; // under lock
    bool ending = false;   // under lock
    std::thread thread;

    void Run()
    {
        for (;;) {
            {
                std::unique_lock<std::mutex> guard(lock);
                armed.wait(guard, [this] { return watching || ending; });
                if (ending)
                    return;
            }
            pollfd fds[2] = {{descriptor, POLLIN, 0}, {stop[0], POLLIN, 0}};
            // Without its pipe the thread looks for its end now and then.
            int n = ::poll(fds, 2, stop[0] >= 0 ? -1 : 100);
            // After a time-out or an interrupted poll the flag is still set, so the wait above
            // passes at once, unless the end has been asked for.
            if ((n < 0 && errno == EINTR) || n == 0)
                continue;
            if (n < 0 || fds[1].revents)
                return;
            if (fds[0].revents) {
                {
                    // Cleared before the event is set: an owner woken by the event may call Arm at
                    // once, and clearing afterwards would wipe out that request.
                    std::lock_guard<std::mutex> guard(lock);
                    watching = false;
                }
                SetEvent(event);
            }
        }
    }
};

DescriptorWatch::DescriptorWatch(int descriptor) : m_state(std::make_unique<State>())
{
    m_state->descriptor = descriptor;
    m_state->event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (::pipe2(m_state->stop, O_CLOEXEC) != 0)
        m_state->stop[0] = m_state->stop[1] = -1;
    m_state->thread = std::thread([state = m_state.get()] { state->Run(); });
}

DescriptorWatch::~DescriptorWatch()
{
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->ending = true;
    }
    m_state->armed.notify_one();
    // The thread may be in either of its waits: the notify ends the one for Arm, the byte the
    // poll.
    if (m_state->stop[1] >= 0) {
        const char byte = 0;
        while (::write(m_state->stop[1], &byte, 1) < 0 && errno == EINTR) {
        }
    }
    m_state->thread.join();
    for (int end : m_state->stop)
        if (end >= 0)
            ::close(end);
    CloseHandle(m_state->event);
}

HANDLE DescriptorWatch::Event() const { return m_state->event; }

void DescriptorWatch::Arm()
{
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->watching = true;
    }
    m_state->armed.notify_one();
}

} // namespace platform
