// A program that stops in the middle of a command set's work: the work runs
// on a thread of its own, and once `ready` holds the line's waits are given
// up as the program's signal handler gives them up. How long the work took
// after that to end, in milliseconds (the real clock: the simulator runs on
// it), less the time its thread stood ready to run while the machine gave
// its processors to others: that much a loaded machine adds to any work,
// and the stop's bound is on what the work itself does. The waits are back
// afterwards.
#pragma once

#include "platform/serial/serial.h"
#include "tests/support/heldup.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace linktest {

inline long long StopDuring(const std::function<void()>& work, const std::function<bool()>& ready)
{
    std::atomic<long> tid{0};
    std::chrono::steady_clock::time_point ended;
    long long queuedAtEnd = 0;
    std::thread worker([&] {
        tid.store(static_cast<long>(::syscall(SYS_gettid)));
        work();
        ended = std::chrono::steady_clock::now();
        queuedAtEnd = testsupport::QueuedMs(std::to_string(tid.load()));
    });
    for (int i = 0; i < 6000 && !ready(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    while (tid.load() == 0)
        std::this_thread::yield();
    const long long queuedAtStop = testsupport::QueuedMs(std::to_string(tid.load()));
    const auto stopped = std::chrono::steady_clock::now();
    platform::serial::AbortWaits();
    worker.join();
    platform::serial::ResumeWaits();
    const long long queued = queuedAtEnd > queuedAtStop ? queuedAtEnd - queuedAtStop : 0;
    return std::chrono::duration_cast<std::chrono::milliseconds>(ended - stopped).count() - queued;
}

// What the work signalled up to its stop, less a "slow" said before it: a
// loaded machine may hold the simulator's answer past the read time-out, and
// an answer read after its time-out is truly late (the product says so
// once). What the stop itself says stays whole, last and alone.
inline std::vector<std::wstring> SaidOfTheStop(std::vector<std::wstring> signalled)
{
    while (signalled.size() > 1 && signalled.front() == L"##ProtocolFunctionSlow01")
        signalled.erase(signalled.begin());
    return signalled;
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
