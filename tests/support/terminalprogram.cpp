#include "tests/support/terminalprogram.h"

#include "platform/base/process.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace zeltest {

namespace {

using Clock = std::chrono::steady_clock;

long long LeftMs(Clock::time_point deadline)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
}

} // namespace

TerminalProgram::~TerminalProgram()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
}

bool TerminalProgram::Start(const std::vector<std::string>& argv)
{
    if (argv.empty() || m_pid > 0)
        return false;
    // A terminal as a fresh login has it: the line discipline's defaults.
    if (::openpty(&m_master, &m_slave, nullptr, nullptr, nullptr) != 0)
        return false;
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    if (const char* name = ::ttyname(m_slave))
        m_path = name;
    // Locked as our serial layer locks a port it holds: no serial open of
    // ours takes it and makes it a raw line (a port kept for a line that
    // ended, in any root on this machine, whose number the kernel gave to
    // this terminal). Its exclusive mode would not stop a privileged one.
    if (::flock(m_slave, LOCK_EX | LOCK_NB) != 0)
        return false;
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    m_pid = ::fork();
    if (m_pid < 0)
        return false;
    if (m_pid == 0) {
        // A session of its own, whose controlling terminal this is: Ctrl-C
        // reaches it as at a shell's prompt.
        ::setsid();
        // The signals a terminal sends act as they do for a person's
        // program, also where the tests run with them ignored.
        for (int signal : {SIGINT, SIGQUIT, SIGHUP, SIGTERM})
            ::signal(signal, SIG_DFL);
        ::ioctl(m_slave, TIOCSCTTY, 0);
        ::dup2(m_slave, STDIN_FILENO);
        ::dup2(m_slave, STDOUT_FILENO);
        ::dup2(m_slave, STDERR_FILENO);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    return true;
}

void TerminalProgram::Drain(int timeoutMs)
{
    pollfd p{m_master, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0)
        return;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            return;
        m_output.append(buffer, static_cast<std::size_t>(n));
    }
}

bool TerminalProgram::WaitFor(const std::string& text, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_output.find(text) == std::string::npos) {
        const long long left = LeftMs(deadline);
        if (left <= 0)
            return false;
        Drain(static_cast<int>(std::min(left, 100LL)));
    }
    return true;
}

bool TerminalProgram::Type(const std::string& keys)
{
    return ::write(m_master, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
}

bool TerminalProgram::Signal(int signal) { return m_pid > 0 && ::kill(m_pid, signal) == 0; }

void TerminalProgram::HangUp()
{
    // Its last master end closed, the kernel hangs the terminal up and
    // sends its session SIGHUP.
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}

int TerminalProgram::Wait(int timeoutMs)
{
    if (m_pid <= 0)
        return -1;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(m_pid, &status, WNOHANG);
        if (ended == m_pid) {
            m_pid = -1;
            Drain(0);
            if (WIFEXITED(status))
                return WEXITSTATUS(status);
            return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
        }
        if (LeftMs(deadline) <= 0)
            return platform::kProcessTimedOut;
        // What it prints meanwhile is read, so it never waits for us.
        Drain(10);
    }
}

bool TerminalProgram::Echoes() const
{
    termios settings{};
    return m_slave >= 0 && ::tcgetattr(m_slave, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
}

} // namespace zeltest
