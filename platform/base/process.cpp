#include "platform/base/process.h"

#include <cerrno>
#include <chrono>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

long long LeftMs(Clock::time_point deadline)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
}

// Forks and executes; the child's standard output goes to the write end of
// a new pipe whose read end is returned, its standard error to that pipe too
// (Errors::Merged), to a pipe of its own (Errors::Apart, `errorEnd`) or to
// ours (Errors::Shared). With `endWithParent` the kernel ends the child
// (SIGTERM) when the thread that started it goes, however it goes.
enum class Errors { Shared, Merged, Apart };

int Spawn(const std::vector<std::string>& argv, Errors errors, int& readEnd, int* errorEnd = nullptr, bool endWithParent = false)
{
    if (argv.empty())
        return -1;
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    int errFds[2] = {-1, -1};
    if (errors == Errors::Apart && ::pipe2(errFds, O_CLOEXEC) != 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return -1;
    }
    int devnull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here on. A parent that went
        // before the request was made is not waited for.
        if (endWithParent && (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent))
            ::_exit(127);
        if (devnull >= 0)
            ::dup2(devnull, 0);
        ::dup2(fds[1], 1);
        if (errors == Errors::Merged)
            ::dup2(fds[1], 2);
        else if (errors == Errors::Apart)
            ::dup2(errFds[1], 2);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    if (devnull >= 0)
        ::close(devnull);
    ::close(fds[1]);
    if (errFds[1] >= 0)
        ::close(errFds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        if (errFds[0] >= 0)
            ::close(errFds[0]);
        return -1;
    }
    readEnd = fds[0];
    if (errorEnd)
        *errorEnd = errFds[0];
    return pid;
}

int ExitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// Waits for the child until the deadline; -1 when it has not ended. The
// peak of its resident memory goes to `peakKb` and the processor time it
// took to `cpuMs` (when given) once it has.
int WaitUntil(int pid, Clock::time_point deadline, int& status, long* peakKb = nullptr, long long* cpuMs = nullptr)
{
    for (;;) {
        struct rusage usage {};
        int r = ::wait4(pid, &status, WNOHANG, &usage);
        if (r == pid && peakKb)
            *peakKb = usage.ru_maxrss;
        if (r == pid && cpuMs)
            *cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000LL + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
        if (r == pid)
            return pid;
        if (r < 0 && errno != EINTR)
            return pid; // already collected or not ours
        if (LeftMs(deadline) <= 0)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A "Vm...:" figure (KiB) of /proc/<process>/status, or -1.
long StatusKb(const std::string& process, const std::string& field)
{
    std::ifstream status("/proc/" + process + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, field.size() + 1, field + ":") == 0)
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    return -1;
}

// Whether the child runs its own program yet (not still our copy).
bool Executed(int pid)
{
    struct stat own {}, its {};
    return ::stat("/proc/self/exe", &own) == 0 && ::stat(("/proc/" + std::to_string(pid) + "/exe").c_str(), &its) == 0 &&
           (own.st_dev != its.st_dev || own.st_ino != its.st_ino);
}

} // namespace

unsigned GuardStandardStreams()
{
    unsigned closed = 0;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        closed |= 1u << fd;
        // The lowest free number is this one.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != fd && opened >= 0) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
    return closed;
}

int RunProcess(const std::vector<std::string>& argv, int timeoutMs, std::string* output)
{
    return RunProcess(argv, timeoutMs, output, nullptr);
}

int RunProcess(const std::vector<std::string>& argv, int timeoutMs, std::string* output, std::string* errors)
{
    int out = -1;
    int err = -1;
    int pid = Spawn(argv, errors ? Errors::Apart : Errors::Merged, out, &err);
    if (pid < 0)
        return kProcessNotStarted;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool timedOut = false;
    char buffer[4096];
    // Both pipes to their ends, so a child filling one never blocks.
    std::vector<std::pair<int, std::string*>> open{{out, output}};
    if (err >= 0)
        open.emplace_back(err, errors);
    while (!open.empty()) {
        long long left = LeftMs(deadline);
        if (left <= 0) {
            timedOut = true;
            break;
        }
        std::vector<pollfd> polled;
        for (const auto& o : open)
            polled.push_back({o.first, POLLIN, 0});
        int r = ::poll(polled.data(), polled.size(), static_cast<int>(std::min(left, 1000LL)));
        if (r <= 0)
            continue;
        for (std::size_t i = polled.size(); i-- > 0;) {
            if (!polled[i].revents)
                continue;
            ssize_t n = ::read(open[i].first, buffer, sizeof buffer);
            if (n > 0) {
                if (open[i].second)
                    open[i].second->append(buffer, static_cast<std::size_t>(n));
            } else if (!(n < 0 && errno == EINTR)) {
                ::close(open[i].first); // end of that stream
                open.erase(open.begin() + static_cast<long>(i));
            }
        }
    }
    for (const auto& o : open)
        ::close(o.first);
    int status = 0;
    if (timedOut || WaitUntil(pid, deadline, status) < 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return kProcessTimedOut;
    }
    return ExitCodeOf(status);
}

ChildProcess::~ChildProcess()
{
    Stop();
}

bool ChildProcess::Start(const std::vector<std::string>& argv, bool errorsToo)
{
    Stop();
    m_peakKb = -1;
    m_cpuMs = -1;
    m_sampledKb = -1;
    m_forkedFromKb = StatusKb("self", "VmRSS");
    m_pid = Spawn(argv, errorsToo ? Errors::Merged : Errors::Shared, m_out, nullptr, true);
    return m_pid > 0;
}

void ChildProcess::SamplePeak()
{
    if (m_pid > 0 && Executed(m_pid))
        m_sampledKb = std::max(m_sampledKb, StatusKb(std::to_string(m_pid), "VmHWM"));
}

bool ChildProcess::Signal(int signal) { return m_pid > 0 && ::kill(m_pid, signal) == 0; }

int ChildProcess::Wait(int timeoutMs)
{
    if (m_pid <= 0)
        return -1;
    int status = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int ended = -1;
    long peakKb = -1;
    do {
        SamplePeak();
        ended = WaitUntil(m_pid, std::min(deadline, Clock::now() + std::chrono::milliseconds(5)), status, &peakKb, &m_cpuMs);
    } while (ended < 0 && Clock::now() < deadline);
    if (ended < 0)
        return kProcessTimedOut;
    // The kernel's figure is the program's own when it is above what the
    // copy it started as held (a margin for what we took meanwhile); else
    // the program held less, and what it was seen holding is the figure.
    constexpr long kMarginKb = 4096;
    m_peakKb = peakKb > m_forkedFromKb + kMarginKb || m_sampledKb < 0 ? peakKb : m_sampledKb;
    m_pid = -1;
    return ExitCodeOf(status);
}

bool ChildProcess::ReadLine(std::string& line, int timeoutMs)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        auto eol = m_pending.find('\n');
        if (eol != std::string::npos) {
            line = m_pending.substr(0, eol);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            m_pending.erase(0, eol + 1);
            return true;
        }
        if (m_out < 0)
            return false;
        long long left = LeftMs(deadline);
        if (left <= 0)
            return false;
        // Short waits: the program's memory is looked at meanwhile.
        SamplePeak();
        pollfd p{m_out, POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(std::min(left, 10LL)));
        if ((r < 0 && errno == EINTR) || (r == 0 && LeftMs(deadline) > 0))
            continue;
        if (r <= 0)
            return false;
        char buffer[1024];
        ssize_t n = ::read(m_out, buffer, sizeof buffer);
        if (n > 0)
            m_pending.append(buffer, static_cast<std::size_t>(n));
        else if (!(n < 0 && errno == EINTR)) {
            ::close(m_out);
            m_out = -1;
        }
    }
}

int ChildProcess::Stop()
{
    int code = -1;
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        if (WaitUntil(m_pid, Clock::now() + std::chrono::seconds(1), status) < 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
        }
        code = ExitCodeOf(status);
        m_pid = -1;
    }
    if (m_out >= 0) {
        ::close(m_out);
        m_out = -1;
    }
    m_pending.clear();
    return code;
}

bool ChildProcess::Running()
{
    if (m_pid <= 0)
        return false;
    int status = 0;
    int r = ::waitpid(m_pid, &status, WNOHANG);
    if (r == m_pid) {
        m_pid = -1;
        return false;
    }
    return true;
}

} // namespace platform
