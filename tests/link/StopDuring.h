// A program that stops in the middle of a command set's work: the work runs
// on a thread of its own, and once `ready` holds the line's waits are given
// up as the program's signal handler gives them up. How long the work took
// after that to end, in milliseconds (the real clock: the simulator runs on
// it); the waits are back afterwards.
#pragma once

#include "platform/serial/serial.h"

#include <chrono>
#include <functional>
#include <thread>

namespace linktest {

inline long long StopDuring(const std::function<void()>& work, const std::function<bool()>& ready)
{
    std::thread worker(work);
    for (int i = 0; i < 6000 && !ready(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto stopped = std::chrono::steady_clock::now();
    platform::serial::AbortWaits();
    worker.join();
    const auto ended = std::chrono::steady_clock::now();
    platform::serial::ResumeWaits();
    return std::chrono::duration_cast<std::chrono::milliseconds>(ended - stopped).count();
}

// Whether `holds` comes true within ten seconds: the simulator takes what
// the line carried on a thread of its own, which a loaded machine may hold
// up for a while.
inline bool Soon(const std::function<bool()>& holds)
{
    for (int i = 0; i < 1000; ++i) {
        if (holds())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return holds();
}

} // namespace linktest
