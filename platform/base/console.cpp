#include "platform/base/console.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

std::atomic<bool> g_stopped{false};
// The terminal's settings from before a hidden line switched its echo off,
// for a stop that comes while the line is read.
termios g_shown{};
std::atomic<bool> g_echoOff{false};

// A signal wakes a poll of its own thread only: the others see the stop
// at their next slice.
constexpr int kSliceMs = 100;

// Until the descriptor has something to read (bytes, its end, an error the
// read then reports); false once the waits stop.
bool WaitReadable(int fd)
{
    for (;;) {
        if (g_stopped.load())
            return false;
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, kSliceMs);
        if (r > 0 || (r < 0 && errno != EINTR))
            return true;
    }
}

void ShowEcho()
{
    if (g_echoOff.load())
        ::tcsetattr(STDIN_FILENO, TCSANOW, &g_shown);
}

} // namespace

void StopInputWaits()
{
    g_stopped.store(true);
    ShowEcho();
}

void ResumeInputWaits() { g_stopped.store(false); }

InputEnd ReadInputLine(const std::string& prompt, bool hidden, std::size_t limit, std::string& line)
{
    line.clear();
    if (g_stopped.load())
        return InputEnd::Stopped;
    const bool terminal = ::isatty(STDIN_FILENO) == 1;
    // The echo goes before the prompt shows: nothing typed at it is seen.
    const bool quiet = terminal && hidden && ::tcgetattr(STDIN_FILENO, &g_shown) == 0;
    if (quiet) {
        g_echoOff.store(true);
        termios without = g_shown;
        without.c_lflag &= static_cast<tcflag_t>(~ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &without);
    }
    if (terminal && !prompt.empty()) {
        std::fputs(prompt.c_str(), stderr);
        std::fflush(stderr);
    }
    // A byte at a time: what follows the line stays for the next reader.
    InputEnd end = InputEnd::End;
    for (;;) {
        if (!WaitReadable(STDIN_FILENO)) {
            end = InputEnd::Stopped;
            break;
        }
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n < 0) {
            end = InputEnd::Failed;
            break;
        }
        if (n == 0 || c == '\n') {
            end = n == 0 && line.empty() ? InputEnd::End : InputEnd::Read;
            break;
        }
        if (line.size() == limit) {
            end = InputEnd::TooLong;
            break;
        }
        line += c;
    }
    // What was typed as the stop came is nobody's answer.
    if (g_stopped.load())
        end = InputEnd::Stopped;
    if (quiet) {
        // Nor does a secret typed ahead reach the shell after us.
        if (end == InputEnd::Stopped)
            ::tcflush(STDIN_FILENO, TCIFLUSH);
        ShowEcho();
        g_echoOff.store(false);
    }
    if (terminal && (quiet || end == InputEnd::Stopped)) {
        std::fputc('\n', stderr);
        std::fflush(stderr);
    }
    if (end != InputEnd::Read)
        line.clear();
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return end;
}

InputEnd ReadSmallFile(const std::string& path, std::size_t limit, std::string& bytes, std::string& reason)
{
    bytes.clear();
    reason.clear();
    if (g_stopped.load())
        return InputEnd::Stopped;
    // Not blocking: the open of a pipe would wait for its writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return InputEnd::Failed;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        reason = std::strerror(errno);
    else if (S_ISDIR(status.st_mode))
        reason = "it is a folder";
    else if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        reason = "it is a device, not a file";
    else if (!S_ISREG(status.st_mode) && !S_ISFIFO(status.st_mode))
        reason = "it is no file";
    if (!reason.empty()) {
        ::close(fd);
        return InputEnd::Failed;
    }
    const bool pipe = S_ISFIFO(status.st_mode);
    InputEnd end = InputEnd::Read;
    char buffer[512];
    while (bytes.size() <= limit) {
        // A pipe's end shows only once a writer has come and gone.
        if (pipe && !WaitReadable(fd)) {
            end = InputEnd::Stopped;
            break;
        }
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, limit + 1 - bytes.size()));
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n < 0) {
            reason = std::strerror(errno);
            end = InputEnd::Failed;
            break;
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (end == InputEnd::Read && bytes.size() > limit)
        end = InputEnd::TooLong;
    if (end != InputEnd::Read)
        bytes.clear();
    return end;
}

bool OutputRoom(std::FILE* stream, int waitMs)
{
    pollfd p{::fileno(stream), POLLOUT, 0};
    return ::poll(&p, 1, waitMs) > 0;
}

} // namespace platform
