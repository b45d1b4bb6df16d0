/*
 * Simulates a serial line with a pseudo-terminal: the caller reads and writes the master, while
 * another program opens the slave by its path. The slave's descriptor stays open here too, and the
 * line settings are read back through it. Closing moves that descriptor to a process-wide list,
 * which keeps the number from being reused until LetGoEndedNumbers releases it.
 */
#include "platform/serial/pseudoterminal.h"

#include "platform/serial/waittime.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Far ends of lines whose numbers stay taken: while one is open the kernel
// gives its number to no other pseudo-terminal.
struct HeldNumbers {
    std::mutex lock;
    std::vector<int> ends;
};

HeldNumbers& Held()
{
    static HeldNumbers* held = new HeldNumbers; // used from static destructors
    return *held;
}

void Hold(int farEnd)
{
    auto& held = Held();
    std::lock_guard<std::mutex> guard(held.lock);
    held.ends.push_back(farEnd);
}

} // namespace

PseudoTerminal::~PseudoTerminal()
{
    Close();
}

bool PseudoTerminal::Open()
{
    Close();
    char name[PATH_MAX] = {};
    termios t{};
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    // With VMIN and VTIME both 0, a read on the slave returns at once, even with no data, until
    // its user sets other values.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, B19200);
    cfsetospeed(&t, B19200);
    if (::openpty(&m_master, &m_slave, name, &t, nullptr) != 0) {
        m_master = m_slave = -1;
        return false;
    }
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_path = name;
    return true;
}

void PseudoTerminal::Close()
{
    // Held before the master closes, so there is no moment at which the kernel could reuse the
    // number.
    if (m_slave >= 0)
        Hold(m_slave);
    if (m_master >= 0)
        ::close(m_master);
    m_master = m_slave = -1;
    m_path.clear();
}

int PseudoTerminal::Read(std::uint8_t* buffer, std::size_t capacity, int timeoutMs)
{
    return Read(buffer, capacity, std::chrono::microseconds(1000LL * std::max(timeoutMs, 0)));
}

int PseudoTerminal::Read(std::uint8_t* buffer, std::size_t capacity, std::chrono::microseconds timeout)
{
    if (m_master < 0)
        return -1;
    if (timeout.count() > 0) {
        const timespec wait = serial::WaitTime(timeout);
        pollfd p{m_master, POLLIN, 0};
        int r = ::ppoll(&p, 1, &wait, nullptr);
        if (r < 0 && errno != EINTR)
            return -1;
        // A time-out and an interrupting signal both return 0, so a caller can get 0 before the
        // full time has passed.
        if (r <= 0)
            return 0;
    }
    ssize_t n = ::read(m_master, buffer, capacity);
    // The master is non-blocking: having no data gives 0, and -1 is left for real errors.
    if (n < 0)
        return (errno == EAGAIN || errno == EINTR) ? 0 : -1;
    return static_cast<int>(n);
}

bool PseudoTerminal::Write(const std::uint8_t* data, std::size_t size)
{
    if (m_master < 0)
        return false;
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(m_master, data + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{m_master, POLLOUT, 0};
            // The second is counted anew for each wait, so a slow reader that keeps draining does
            // not fail the call. On false, part of the data may already have been sent.
            if (::poll(&p, 1, 1000) <= 0)
                return false; // nobody drains the line
            continue;
        }
        return false;
    }
    return true;
}

unsigned PseudoTerminal::BaudRate() const
{
    // Settings made through any descriptor of the slave show up here, so this is the rate the
    // program at the other end chose; a rate not listed gives 0.
    termios t{};
    if (m_slave < 0 || ::tcgetattr(m_slave, &t) != 0)
        return 0;
    switch (cfgetospeed(&t)) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 0;
    }
}

bool PseudoTerminal::HoldNumber(const std::string& path)
{
    // O_NOCTTY keeps the terminal from becoming this process's controlling one.
    const int end = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (end < 0)
        return false;
    if (!::isatty(end)) {
        ::close(end);
        return false;
    }
    Hold(end);
    return true;
}

void PseudoTerminal::LetGoEndedNumbers()
{
    auto& held = Held();
    std::lock_guard<std::mutex> guard(held.lock);
    std::vector<int> kept;
    for (int end : held.ends) {
        // A line whose near end closed is hung up.
        pollfd p{end, 0, 0};
        // poll reports POLLHUP even with no events requested, and the zero time-out keeps the lock
        // from being held for a wait.
        if (::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP))
            ::close(end);
        else
            kept.push_back(end);
    }
    held.ends.swap(kept);
}

unsigned PseudoTerminal::CharacterBits() const
{
    termios t{};
    if (m_slave < 0 || ::tcgetattr(m_slave, &t) != 0)
        return 0;
    unsigned data = 8;
    switch (t.c_cflag & CSIZE) {
    case CS5: data = 5; break;
    case CS6: data = 6; break;
    case CS7: data = 7; break;
    default: break;
    }
    // Start bit, data, parity and stop bits: 8 data bits, no parity and one stop bit give 1 + 8 +
    // 0 + 1 = 10; 7 with parity and two stop bits give 11.
    return 1 + data + ((t.c_cflag & PARENB) ? 1 : 0) + ((t.c_cflag & CSTOPB) ? 2 : 1);
}

} // namespace platform
