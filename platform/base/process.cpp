#include "platform/base/process.h"

#include <cerrno>
#include <chrono>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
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
// peak of its resident memory goes to `peakKb` (when given) once it has.
int WaitUntil(int pid, Clock::time_point deadline, int& status, long* peakKb = nullptr)
{
    for (;;) {
        struct rusage usage {};
        int r = ::wait4(pid, &status, WNOHANG, &usage);
        if (r == pid && peakKb)
            *peakKb = usage.ru_maxrss;
        if (r == pid)
            return pid;
        if (r < 0 && errno != EINTR)
            return pid; // already collected or not ours
        if (LeftMs(deadline) <= 0)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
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
    m_pid = Spawn(argv, errorsToo ? Errors::Merged : Errors::Shared, m_out, nullptr, true);
    return m_pid > 0;
}

bool ChildProcess::Signal(int signal) { return m_pid > 0 && ::kill(m_pid, signal) == 0; }

int ChildProcess::Wait(int timeoutMs)
{
    if (m_pid <= 0)
        return -1;
    int status = 0;
    if (WaitUntil(m_pid, Clock::now() + std::chrono::milliseconds(timeoutMs), status, &m_peakKb) < 0)
        return kProcessTimedOut;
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
        pollfd p{m_out, POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR)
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
