// How long a loaded machine held this process's threads up: the time they
// stood ready to run while the processors ran other work, as the
// scheduler counts it (/proc/self/task/*/schedstat). A test that races the
// real clock with a thread of its own (the simulator answering on its line)
// takes from it whether the race was fair.
#pragma once

#include <dirent.h>

#include <fstream>
#include <string>

namespace testsupport {

// The milliseconds thread `tid` of this process waited for a processor so
// far; 0 where the system does not keep the count.
inline long long QueuedMs(const std::string& tid)
{
    std::ifstream stat("/proc/self/task/" + tid + "/schedstat");
    long long running = 0, queued = 0;
    return stat >> running >> queued ? queued / 1000000 : 0;
}

// The same, over every thread of the process.
inline long long QueuedMs()
{
    long long sum = 0;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(tasks))
            if (entry->d_name[0] != '.')
                sum += QueuedMs(entry->d_name);
        ::closedir(tasks);
    }
    return sum;
}

// Counts from its making: how long the process's threads, or one of them,
// waited for a processor since.
class HeldUp {
public:
    HeldUp() : m_start(QueuedMs()) {}
    long long Ms() const
    {
        const long long now = QueuedMs();
        return now > m_start ? now - m_start : 0;
    }

private:
    long long m_start;
};

} // namespace testsupport
