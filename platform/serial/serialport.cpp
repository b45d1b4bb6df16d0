/*
 * Drives a terminal device as a Win32 serial port. Opening a COM name goes from OpenComName
 * through the port map to SerialPort::Open, which claims the device, remembers its settings, makes
 * it raw and registers a handle. The Comm functions at the end turn that handle back into a device
 * and call its methods. Read and Write work on a non-blocking descriptor and share WaitFor, which
 * notices a close or a program stop between short waits. The destructor puts the remembered
 * settings back and frees the path for the next open.
 */
#include "platform/serial/serialport.h"

#include "platform/serial/portmap.h"
#include "platform/serial/serialflags.h"
#include "platform/serial/waittime.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace platform::serial {
namespace {

using Clock = std::chrono::steady_clock;

// Set once the program stops: every wait gives up.
std::atomic<bool> g_waitsAborted{false};

// Devices open in this process. The kernel's exclusive mode does not hold
// for a privileged process, so our own table keeps a second open out.
struct OpenDevices {
    std::mutex lock;
    // Paths as realpath resolves them, so a link and the device it points to count as one entry.
    std::set<std::string> paths;
};

// The table is never deleted, so a port destroyed while the program exits still finds it.
OpenDevices& Devices()
{
    static OpenDevices* devices = new OpenDevices;
    return *devices;
}

struct Rate {
    DWORD value;
    speed_t code;
};

// The rates SetCommState accepts.
constexpr Rate kRates[] = {
    {1200, B1200}, {2400, B2400}, {4800, B4800}, {9600, B9600},
    {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
};

// Leaves `code` untouched when the rate is not in the table.
bool RateCode(DWORD value, speed_t& code)
{
    for (const auto& r : kRates)
        if (r.value == value) {
            code = r.code;
            return true;
        }
    return false;
}

// Gives 0 for a speed outside the table, such as one another program left on the line.
DWORD RateValue(speed_t code)
{
    for (const auto& r : kRates)
        if (r.code == code)
            return r.value;
    return 0;
}

// A line without any processing: what a Windows COM port always is.
void MakeRaw(termios& t)
{
    // cfmakeraw also sets 8 data bits without parity, so SetState puts its own size and parity in
    // after MakeRaw, not before.
    cfmakeraw(&t);
    // CLOCAL keeps a missing carrier signal from blocking or hanging up the line; CREAD turns the
    // receiver on.
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~CRTSCTS;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    // With no minimum a read of an empty line returns 0 instead of EAGAIN,
    // which could not be told from a hang-up. Waits are ours (poll).
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

BYTE ByteSizeOf(const termios& t)
{
    switch (t.c_cflag & CSIZE) {
    case CS5: return 5;
    case CS6: return 6;
    case CS7: return 7;
    default: return 8;
    }
}

// NOPARITY .. SPACEPARITY
BYTE ParityOf(const termios& t)
{
    if (!(t.c_cflag & PARENB))
        return NOPARITY;
    // CMSPAR turns the parity bit into a constant: with PARODD it is always 1 (mark), without it
    // always 0 (space).
    if (t.c_cflag & CMSPAR)
        return (t.c_cflag & PARODD) ? MARKPARITY : SPACEPARITY;
    return (t.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
}

// What of the line `wanted` the device did not keep (`kept`), in words
// ("it keeps no even parity"); empty when it kept all of it.
std::string Unkept(const termios& wanted, const termios& kept)
{
    // tcsetattr reports success when it could make any one of the changes, so only a comparison
    // with what the device reads back shows a setting that was dropped.
    if (cfgetospeed(&wanted) != cfgetospeed(&kept) || cfgetispeed(&wanted) != cfgetispeed(&kept))
        return "it keeps no rate of " + std::to_string(RateValue(cfgetospeed(&wanted))) + " bit/s";
    if ((wanted.c_cflag & CSIZE) != (kept.c_cflag & CSIZE))
        return "it keeps no " + std::to_string(ByteSizeOf(wanted)) + " data bits";
    const tcflag_t parity = PARENB | PARODD | CMSPAR;
    if ((wanted.c_cflag & parity) != (kept.c_cflag & parity) || (wanted.c_iflag & INPCK) != (kept.c_iflag & INPCK)) {
        static const char* const kNames[] = {"", "odd", "even", "mark", "space"}; // NOPARITY .. SPACEPARITY
        const BYTE asked = ParityOf(wanted);
        return asked == NOPARITY ? "it keeps no line without parity" : std::string("it keeps no ") + kNames[asked] + " parity";
    }
    if ((wanted.c_cflag & CSTOPB) != (kept.c_cflag & CSTOPB))
        return (wanted.c_cflag & CSTOPB) ? "it keeps no 2 stop bits" : "it keeps no 1 stop bit";
    // MakeRaw asks for CLOCAL and CREAD and against CRTSCTS; a device that changes any of the
    // three is refused here.
    const tcflag_t rest = CRTSCTS | CLOCAL | CREAD;
    if ((wanted.c_cflag & rest) != (kept.c_cflag & rest))
        return "it keeps no line without flow control";
    return {};
}

long long ElapsedMs(Clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

} // namespace

// The settings the device had before this port changed them, kept for the destructor to restore.
struct SerialPort::Found {
    termios settings;
};

// Takes over the open descriptor, which the destructor closes, and lowers the latency at once.
SerialPort::SerialPort(int fd, std::string path, std::unique_ptr<PortLatency> latency, std::unique_ptr<Found> found)
    : m_fd(fd), m_path(std::move(path)), m_latency(std::move(latency)), m_found(std::move(found))
{
    m_latency->Lower();
}

// Steps run from the least to the most binding: resolve the path, look in our own table, open,
// check for a terminal, lock, and only then change settings. Each failure closes what was opened,
// fills `reason` if the caller gave one and sets the last error.
HANDLE SerialPort::Open(const std::string& devicePath, std::string* reason, const LatencyOf& latency)
{
    auto because = [reason](const std::string& text) {
        if (reason)
            *reason = text;
    };
    char* resolved = ::realpath(devicePath.c_str(), nullptr);
    if (!resolved) {
        because(std::strerror(errno));
        SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::string path(resolved);
    std::free(resolved);

    auto& devices = Devices();
    // Held until the function returns, so the look into the table and the later insert are one
    // step and two threads cannot both open the same device.
    std::lock_guard<std::mutex> guard(devices.lock);
    if (devices.paths.count(path)) {
        because("this program has it open already");
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // O_NONBLOCK keeps the open from waiting for a carrier and makes an empty read return EAGAIN,
    // on which Read relies. O_NOCTTY keeps the line from becoming the program's controlling
    // terminal.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        because(std::strerror(errno));
        // EBUSY is what a device in exclusive mode answers to another open, hence access denied.
        // ENXIO and ENODEV mean that the path exists but no device stands behind it, which counts
        // as not found.
        switch (errno) {
        case EACCES:
        case EPERM:
        case EBUSY:
            SetLastError(ERROR_ACCESS_DENIED);
            break;
        case ENOENT:
        case ENXIO:
        case ENODEV:
            SetLastError(ERROR_FILE_NOT_FOUND);
            break;
        default:
            SetLastError(ERROR_GEN_FAILURE);
        }
        return INVALID_HANDLE_VALUE;
    }
    termios t{};
    if (!::isatty(fd) || ::tcgetattr(fd, &t) != 0) {
        because(std::string("it is no serial line (") + std::strerror(errno) + ")");
        ::close(fd);
        SetLastError(ERROR_FILE_NOT_FOUND); // not a serial line
        return INVALID_HANDLE_VALUE;
    }
    // Another process of ours holding the port keeps its lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
        because(std::string("another program has it open (") + std::strerror(errno) + ")");
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // The copy must be taken before MakeRaw changes t, or the destructor would restore the raw
    // settings instead of the found ones.
    auto found = std::make_unique<Found>(Found{t});
    MakeRaw(t);
    if (::tcsetattr(fd, TCSANOW, &t) != 0) {
        because(std::strerror(errno));
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        SetLastError(ERROR_GEN_FAILURE);
        return INVALID_HANDLE_VALUE;
    }
    // Entered only after every step on the device has succeeded, so the failure returns above have
    // nothing to take out of the table.
    devices.paths.insert(path);
    // The last part of the path: for "/dev/ttyUSB0" the last slash is at 4, so the name starts at
    // 5 and is "ttyUSB0".
    const std::string name = path.substr(path.find_last_of('/') + 1);
    // A caller's `latency` function builds the latency object when one is given; otherwise the
    // default one works on the driver's flags through the same descriptor.
    return RegisterHandle(std::shared_ptr<SerialPort>(
        new SerialPort(fd, path, latency ? latency(name, fd) : std::make_unique<PortLatency>(name, std::make_unique<SerialFlags>(fd)),
                       std::move(found))));
}

SerialPort::~SerialPort()
{
    m_latency.reset(); // its flag back while the port is still open
    ::tcsetattr(m_fd, TCSANOW, &m_found->settings);
    ::ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);
    auto& devices = Devices();
    // The path leaves the table only after the descriptor is closed. Otherwise an open from
    // another thread could pass the table and then meet this port's own lock.
    std::lock_guard<std::mutex> guard(devices.lock);
    devices.paths.erase(m_path);
}

// Only raises the flag, which a running wait sees at its next slice. The descriptor is closed in
// the destructor, so a call that still holds the port never works on a number that was closed and
// given to another file.
void SerialPort::OnClose()
{
    m_closed = true;
}

// Returns false so that a failing method can set the error and leave in one statement.
bool SerialPort::Fail(DWORD error)
{
    SetLastError(error);
    return false;
}

bool SerialPort::CheckOpen()
{
    return m_closed ? Fail(ERROR_INVALID_HANDLE) : true;
}

// Hands out a copy, so a transfer keeps one consistent set of time-outs even if SetTimeouts runs
// in the meantime.
COMMTIMEOUTS SerialPort::Timeouts()
{
    std::lock_guard<std::mutex> guard(m_timeoutsLock);
    return m_timeouts;
}

void AbortWaits() { g_waitsAborted.store(true); }

bool WaitsAborted() { return g_waitsAborted.load(); }

void ResumeWaits() { g_waitsAborted.store(false); }

// Waits until the line is ready for `events`. A negative time-out means no limit, and 0 gives
// TimedOut without polling. Closed stands for both a closed port and an aborted wait; a failed
// poll counts as HungUp.
SerialPort::Wait SerialPort::WaitFor(short events, long long timeoutMs)
{
    // Waits in slices so that a close from another thread, or a program
    // that stops, ends the wait.
    const long long kSliceMs = 100;
    auto start = Clock::now();
    for (;;) {
        if (m_closed || g_waitsAborted.load())
            return Wait::Closed;
        long long slice = kSliceMs;
        if (timeoutMs >= 0) {
            // Measured from the start each time, so slices and interrupted polls do not lengthen
            // the wait. With a time-out of 250 ms an idle line is polled for about 100, 100 and 50
            // ms.
            long long left = timeoutMs - ElapsedMs(start);
            if (left <= 0)
                return Wait::TimedOut;
            slice = std::min(slice, left);
        }
        pollfd p{m_fd, events, 0};
        int r = ::poll(&p, 1, static_cast<int>(slice));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return Wait::HungUp;
        }
        if (r == 0)
            continue;
        // Checked before the hang-up flags, so bytes that arrived before the other side left can
        // still be read.
        if (p.revents & events)
            return Wait::Ready;
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
            return Wait::HungUp;
    }
}

// Reads first and waits only when the line is empty, until `toRead` bytes came, a time-out passed
// or the line failed. A time-out is a success with the bytes so far, perhaps none.
bool SerialPort::Read(void* buffer, DWORD toRead, DWORD& read)
{
    read = 0;
    if (!CheckOpen())
        return false;
    if (toRead == 0)
        return true;
    if (!buffer)
        return Fail(ERROR_INVALID_PARAMETER);
    const COMMTIMEOUTS t = Timeouts();
    // MAXDWORD, 0, 0: return at once with what is there.
    const bool immediate = t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 &&
                           t.ReadTotalTimeoutConstant == 0;
    // MAXDWORD, MAXDWORD, C: return as soon as anything came, or after C.
    const bool anyByte = t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == MAXDWORD &&
                         t.ReadTotalTimeoutConstant != 0 && t.ReadTotalTimeoutConstant != MAXDWORD;
    // With a multiplier of 10, a constant of 100 and 8 bytes asked for, the total is 10 * 8 + 100
    // = 180 ms. In the any-byte case the multiplier is only a marker, so the constant alone
    // counts.
    long long total = -1; // no total time-out: wait for all bytes
    if (anyByte)
        total = t.ReadTotalTimeoutConstant;
    else if (!immediate && (t.ReadTotalTimeoutMultiplier != 0 || t.ReadTotalTimeoutConstant != 0))
        total = static_cast<long long>(t.ReadTotalTimeoutMultiplier) * toRead + t.ReadTotalTimeoutConstant;
    // The longest allowed gap between bytes, or -1 when there is no such limit.
    const long long interval =
        (t.ReadIntervalTimeout == 0 || t.ReadIntervalTimeout == MAXDWORD) ? -1 : t.ReadIntervalTimeout;

    auto* out = static_cast<unsigned char*>(buffer);
    auto start = Clock::now();
    bool hungUp = false;
    while (read < toRead) {
        ssize_t r = ::read(m_fd, out + read, toRead - read);
        if (r > 0) {
            read += static_cast<DWORD>(r);
            if (immediate || anyByte)
                break;
            continue;
        }
        // An empty line gives EAGAIN here, since VMIN is 1 and the descriptor does not block, so 0
        // bytes or EIO means the other end is gone.
        if (r == 0 || errno == EIO) {
            hungUp = true;
            break;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return Fail(ERROR_READ_FAULT);
        // EAGAIN has just shown that nothing more is there, and an immediate read does not wait
        // for it.
        if (immediate)
            break;
        // Clamped at 0 because a negative wait would mean no limit to WaitFor.
        long long wait = total < 0 ? -1 : std::max(0LL, total - ElapsedMs(start));
        // The gap limit counts only once a first byte has come. With 300 ms of the total left and
        // an interval of 20, the wait is 20 ms, and it starts anew after each arrival.
        if (interval >= 0 && read > 0)
            wait = wait < 0 ? interval : std::min(wait, interval);
        Wait w = WaitFor(POLLIN, wait);
        if (w == Wait::TimedOut)
            break;
        // A close or a stop fails the read even when some bytes were already taken; `read` still
        // holds their count.
        if (w == Wait::Closed)
            return Fail(ERROR_OPERATION_ABORTED);
        if (w == Wait::HungUp) {
            hungUp = true;
            break;
        }
    }
    // Bytes received before the hang-up are delivered as a success; the next read, finding none,
    // reports the lost line.
    if (!hungUp || read > 0)
        return true;
    // The other side of the line has gone. Fail, but only once the read's
    // own time-out has passed, so a caller that reads in a loop until its
    // deadline does not spin.
    if (total > 0) {
        // Sleeps in steps of at most 100 ms so that a close or a stop cuts the pause short. A
        // total of 250 ms gives about 100, 100 and 50. Without a total time-out the failure comes
        // at once.
        while (!m_closed && !g_waitsAborted.load()) {
            long long left = total - ElapsedMs(start);
            if (left <= 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, 100LL)));
        }
    }
    return Fail(g_waitsAborted.load() ? ERROR_OPERATION_ABORTED : ERROR_DEVICE_NOT_CONNECTED);
}

// Hands the device as much as its buffer takes, waits for room and goes on from there. `written`
// is kept up to date, so it is right on a time-out or failure too.
bool SerialPort::Write(const void* buffer, DWORD toWrite, DWORD& written)
{
    written = 0;
    if (!CheckOpen())
        return false;
    if (toWrite == 0)
        return true;
    if (!buffer)
        return Fail(ERROR_INVALID_PARAMETER);
    const COMMTIMEOUTS t = Timeouts();
    // Multiplier and constant both 0 mean no limit. Otherwise the total grows with the size: 2 ms
    // a byte and a constant of 50 give 2 * 100 + 50 = 250 ms for 100 bytes.
    long long total = -1;
    if (t.WriteTotalTimeoutMultiplier != 0 || t.WriteTotalTimeoutConstant != 0)
        total = static_cast<long long>(t.WriteTotalTimeoutMultiplier) * toWrite + t.WriteTotalTimeoutConstant;
    auto* in = static_cast<const unsigned char*>(buffer);
    auto start = Clock::now();
    while (written < toWrite) {
        ssize_t r = ::write(m_fd, in + written, toWrite - written);
        if (r > 0) {
            written += static_cast<DWORD>(r);
            continue;
        }
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 && errno == EIO)
            return Fail(ERROR_DEVICE_NOT_CONNECTED);
        if (r < 0 && errno != EAGAIN)
            return Fail(ERROR_WRITE_FAULT);
        // The limit covers the whole write, not each wait: what earlier rounds used up is taken
        // off.
        long long wait = total < 0 ? -1 : std::max(0LL, total - ElapsedMs(start));
        Wait w = WaitFor(POLLOUT, wait);
        if (w == Wait::TimedOut)
            return true; // as the system does: success with fewer bytes written
        if (w == Wait::Closed)
            return Fail(ERROR_OPERATION_ABORTED);
        if (w == Wait::HungUp)
            return Fail(ERROR_DEVICE_NOT_CONNECTED);
    }
    // Synchronous: the frame is on the line before the call returns, so a
    // purge that follows cannot cut it.
    ::tcdrain(m_fd);
    return true;
}

// Blocks until the driver has sent its output; no time-out applies.
bool SerialPort::Flush()
{
    if (!CheckOpen())
        return false;
    ::tcdrain(m_fd);
    return true;
}

// Reads the settings from the device itself, so it shows what the line really has, not what was
// last asked for.
bool SerialPort::GetState(DCB& dcb)
{
    if (!CheckOpen())
        return false;
    termios t{};
    if (::tcgetattr(m_fd, &t) != 0)
        return Fail(ERROR_GEN_FAILURE);
    // Clears the block first, so that no field keeps a value of the caller's.
    dcb = DCB{};
    dcb.DCBlength = sizeof(DCB);
    dcb.BaudRate = RateValue(cfgetospeed(&t));
    dcb.fBinary = 1;
    dcb.fParity = (t.c_iflag & INPCK) ? 1 : 0;
    dcb.ByteSize = ByteSizeOf(t);
    dcb.Parity = ParityOf(t);
    dcb.StopBits = (t.c_cflag & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;
    int lines = 0;
    // DTR and RTS are no part of termios; the driver reports their present state through this
    // call.
    if (::ioctl(m_fd, TIOCMGET, &lines) == 0) {
        dcb.fDtrControl = (lines & TIOCM_DTR) ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
        dcb.fRtsControl = (lines & TIOCM_RTS) ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
    } else {
        dcb.fDtrControl = DTR_CONTROL_ENABLE; // a line without modem signals
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
    }
    return true;
}

// For callers that need only the last error, not the reason in words.
bool SerialPort::SetState(const DCB& dcb)
{
    std::string ignored;
    return SetState(dcb, ignored);
}

// Checks the whole block before touching the device, then applies it, reads it back and restores
// the old settings if anything was not kept. On a closed port it fails with an empty `reason`.
bool SerialPort::SetState(const DCB& dcb, std::string& reason)
{
    reason.clear();
    if (!CheckOpen())
        return false;
    speed_t rate = 0;
    // The first check that fails gives the reason. The data bits must be checked here because they
    // index a table of four sizes below.
    if (!RateCode(dcb.BaudRate, rate))
        reason = "it takes no rate of " + std::to_string(dcb.BaudRate) + " bit/s, only 1200 to 115200";
    else if (dcb.ByteSize < 5 || dcb.ByteSize > 8)
        reason = "it takes no " + std::to_string(dcb.ByteSize) + " data bits, only 5 to 8";
    else if (dcb.Parity > SPACEPARITY)
        reason = "it takes no parity numbered " + std::to_string(dcb.Parity);
    else if (dcb.StopBits == ONE5STOPBITS)
        reason = "it takes no 1.5 stop bits, only 1 or 2";
    else if (dcb.StopBits != ONESTOPBIT && dcb.StopBits != TWOSTOPBITS)
        reason = "it takes no stop bits numbered " + std::to_string(dcb.StopBits);
    else if (!dcb.fBinary || dcb.fDtrControl > DTR_CONTROL_ENABLE || dcb.fRtsControl > RTS_CONTROL_ENABLE)
        reason = "it takes no text mode and no handshake";
    if (!reason.empty())
        return Fail(ERROR_INVALID_PARAMETER);
    // Kept as the way back for both failures below.
    termios before{};
    if (::tcgetattr(m_fd, &before) != 0) {
        reason = std::strerror(errno);
        return Fail(ERROR_GEN_FAILURE);
    }
    termios t = before;
    MakeRaw(t);
    // Clears the old size, parity and stop bits, because the lines below only add flags; a 2 stop
    // bit setting would otherwise outlive a change to 1.
    t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR);
    static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    // 5 to 8 data bits map to index 0 to 3: 7 gives 7 - 5 = 2, which is CS7.
    t.c_cflag |= kSizes[dcb.ByteSize - 5];
    switch (dcb.Parity) {
    case ODDPARITY: t.c_cflag |= PARENB | PARODD; break;
    case EVENPARITY: t.c_cflag |= PARENB; break;
    case MARKPARITY: t.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case SPACEPARITY: t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
    }
    if (dcb.StopBits == TWOSTOPBITS)
        t.c_cflag |= CSTOPB;
    if (dcb.fParity && dcb.Parity != NOPARITY)
        t.c_iflag |= INPCK;
    // Both directions get the same rate; Unkept compares both.
    cfsetispeed(&t, rate);
    cfsetospeed(&t, rate);
    // What the device holds afterwards, read back because a successful tcsetattr does not prove
    // that it took everything.
    termios after{};
    if (::tcsetattr(m_fd, TCSANOW, &t) != 0 || ::tcgetattr(m_fd, &after) != 0) {
        reason = std::string("it refuses them (") + std::strerror(errno) + ")";
        ::tcsetattr(m_fd, TCSANOW, &before); // all or nothing
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if (reason = Unkept(t, after); !reason.empty()) {
        // A pseudo-terminal, say, keeps no parity.
        ::tcsetattr(m_fd, TCSANOW, &before);
        return Fail(ERROR_INVALID_PARAMETER);
    }
    // A line without modem signals (a pseudo-terminal) has nothing to set.
    int dtr = TIOCM_DTR, rts = TIOCM_RTS;
    ::ioctl(m_fd, dcb.fDtrControl == DTR_CONTROL_ENABLE ? TIOCMBIS : TIOCMBIC, &dtr);
    ::ioctl(m_fd, dcb.fRtsControl == RTS_CONTROL_ENABLE ? TIOCMBIS : TIOCMBIC, &rts);
    return true;
}

bool SerialPort::GetTimeouts(COMMTIMEOUTS& timeouts)
{
    if (!CheckOpen())
        return false;
    timeouts = Timeouts();
    return true;
}

// A refused block leaves the old time-outs in force. A transfer already running goes on with the
// copy it took at its start.
bool SerialPort::SetTimeouts(const COMMTIMEOUTS& timeouts)
{
    if (!CheckOpen())
        return false;
    // Both MAXDWORD with a constant of MAXDWORD has no meaning.
    if (timeouts.ReadIntervalTimeout == MAXDWORD && timeouts.ReadTotalTimeoutMultiplier == MAXDWORD &&
        timeouts.ReadTotalTimeoutConstant == MAXDWORD)
        return Fail(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::mutex> guard(m_timeoutsLock);
    m_timeouts = timeouts;
    return true;
}

bool SerialPort::Purge(DWORD flags)
{
    if (!CheckOpen())
        return false;
    // An unknown flag fails the call before any input is dropped.
    if (flags & ~(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR))
        return Fail(ERROR_INVALID_PARAMETER);
    // Writes are synchronous (drained before WriteFile returns), so there is
    // never output of ours to clear. Flushing output anyway would, on a
    // pseudo-terminal, drop bytes already handed to the other end.
    if (flags & PURGE_RXCLEAR)
        ::tcflush(m_fd, TCIFLUSH);
    return true;
}

bool SerialPort::Describe(LineSettings& s)
{
    if (!CheckOpen())
        return false;
    termios t{};
    if (::tcgetattr(m_fd, &t) != 0)
        return Fail(ERROR_GEN_FAILURE);
    s = LineSettings{};
    s.baudRate = RateValue(cfgetospeed(&t));
    s.byteSize = ByteSizeOf(t);
    // Mark parity, for example, is 3 and picks 'M'.
    s.parity = "NOEMS"[ParityOf(t)]; // indexed by NOPARITY .. SPACEPARITY
    s.stopBits = (t.c_cflag & CSTOPB) ? 2 : 1;
    // Raw means that none of these flags is set: one that edits, echoes, translates or strips
    // characters, or makes signals of them, is enough to say no.
    s.raw = !(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) && !(t.c_oflag & OPOST) &&
            !(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IGNBRK | BRKINT | PARMRK));
    s.receiverOn = t.c_cflag & CREAD;
    s.ignoresModemLines = t.c_cflag & CLOCAL;
    s.hardwareFlowControl = t.c_cflag & CRTSCTS;
    s.softwareFlowControl = t.c_iflag & (IXON | IXOFF);
    int excl = 0;
    // Where the driver or kernel does not answer this call, the line is reported as not exclusive.
    s.exclusive = ::ioctl(m_fd, TIOCGEXCL, &excl) == 0 && excl != 0;
    return true;
}

// Polls with ppoll, whose time-out is finer than the milliseconds of poll, and leaves the bytes
// for a later Read.
bool SerialPort::InputWithin(long long microseconds)
{
    if (!CheckOpen())
        return false;
    // A fixed end point, so slices and signals that interrupt the poll do not lengthen the wait.
    const auto end = Clock::now() + std::chrono::microseconds(microseconds);
    for (;;) {
        if (m_closed || g_waitsAborted.load())
            return false;
        // In slices, so that a close or a stop ends the wait.
        const auto left = std::min<Clock::duration>(std::max<Clock::duration>(end - Clock::now(), Clock::duration::zero()),
                                                     std::chrono::milliseconds(100));
        const timespec wait = WaitTime(left);
        pollfd p{m_fd, POLLIN, 0};
        const int r = ::ppoll(&p, 1, &wait, nullptr);
        if (r < 0 && errno == EINTR)
            continue;
        // A hang-up or error without input also ends the poll and gives false at once, before the
        // time has passed.
        if (r != 0)
            return r > 0 && (p.revents & POLLIN);
        // Checked after the poll, so a wait of 0 microseconds still looks at the line once.
        if (Clock::now() >= end)
            return false;
    }
}

// The device number behind the descriptor tells a pseudo-terminal apart, whatever its path; other
// lines are asked through the latency object.
DWORD SerialPort::InputLatency()
{
    struct stat device {};
    if (::fstat(m_fd, &device) != 0)
        return kDefaultLatencyMicroseconds;
    // The pseudo-terminals' devices: the other end's bytes are there as it
    // writes them.
    if (major(device.st_rdev) >= 136 && major(device.st_rdev) <= 143)
        return 0;
    return m_latency->Microseconds();
}

DWORD SerialPort::OutputPending()
{
    // The driver's count of bytes in its output queue. A closed port sets the last error, while a
    // failed count just gives 0.
    int queued = 0;
    if (!CheckOpen() || ::ioctl(m_fd, TIOCOUTQ, &queued) != 0 || queued < 0)
        return 0;
    return static_cast<DWORD>(queued);
}

namespace {

// Accepts only a SerialPort, for calls that go beyond the CommDevice interface; DeviceOf below
// takes any CommDevice. The shared pointer keeps the port alive during the call.
std::shared_ptr<SerialPort> PortOf(HANDLE h)
{
    auto p = LookupHandleAs<SerialPort>(h);
    if (!p)
        SetLastError(ERROR_INVALID_HANDLE);
    return p;
}

} // namespace

bool DescribeLineSettings(HANDLE port, LineSettings& settings)
{
    auto p = PortOf(port);
    return p && p->Describe(settings);
}

bool InputWithin(HANDLE port, DWORD microseconds)
{
    auto p = PortOf(port);
    return p && p->InputWithin(microseconds);
}

DWORD InputLatency(HANDLE port)
{
    auto p = PortOf(port);
    return p ? p->InputLatency() : SerialPort::kDefaultLatencyMicroseconds;
}

DWORD OutputPending(HANDLE port)
{
    auto p = PortOf(port);
    return p ? p->OutputPending() : 0;
}

std::string DevicePathOf(HANDLE port)
{
    // Looks the handle up directly instead of through PortOf, so an empty answer does not set
    // ERROR_INVALID_HANDLE here.
    auto p = LookupHandleAs<SerialPort>(port);
    return p ? p->DevicePath() : std::string();
}

// Tries the device for real: it opens the port, applies the line if one is given and closes it
// again. The text comes from whichever of Open and SetState failed.
std::string OpenProblem(const std::string& devicePath, const DCB* line)
{
    std::string reason;
    HANDLE port = SerialPort::Open(devicePath, &reason);
    if (port == INVALID_HANDLE_VALUE)
        return reason.empty() ? "it cannot be opened" : reason;
    if (line) {
        // As a caller applies them: the line as it is, with those four.
        DCB dcb{};
        // This pointer ends with the block, before CloseHandle, so nothing here keeps the port
        // open beyond that call.
        auto p = PortOf(port);
        if (p && p->GetState(dcb)) {
            dcb.BaudRate = line->BaudRate;
            dcb.ByteSize = line->ByteSize;
            dcb.Parity = line->Parity;
            dcb.StopBits = line->StopBits;
            // The result is not needed: `reason` is cleared on entry and filled when the line is
            // refused.
            p->SetState(dcb, reason);
        }
    }
    CloseHandle(port);
    return reason;
}

namespace {

// Called for names that begin like a COM port. A real port name must ask for an existing device
// and synchronous use, and the port map must know its number; access and share mode matter only to
// a plain file.
HANDLE OpenComName(const std::wstring& name, DWORD access, DWORD share, DWORD creation, DWORD flags)
{
    unsigned n = ParseComPortName(name);
    if (n == 0) {
        // "COMMENTS.TXT" is a plain file; "\\.\" names nothing else here.
        if (name.compare(0, 4, L"\\\\.\\") == 0) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        return OpenPlainFile(name, access, share, creation, flags);
    }
    if (creation != OPEN_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (flags & FILE_FLAG_OVERLAPPED) {
        SetLastError(ERROR_NOT_SUPPORTED); // ports here are synchronous only
        return INVALID_HANDLE_VALUE;
    }
    auto path = ResolveComPort(n);
    if (!path) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return SerialPort::Open(*path);
}

// Its constructor runs while the program's static objects are set up, so both spellings of a COM
// name lead to OpenComName without a call from elsewhere.
struct Registrar {
    Registrar()
    {
        RegisterDeviceOpener(L"\\\\.\\COM", OpenComName);
        RegisterDeviceOpener(L"COM", OpenComName);
    }
} g_registrar;

// The device behind a handle the Comm functions were handed.
std::shared_ptr<CommDevice> DeviceOf(HANDLE h)
{
    auto p = LookupHandleAs<CommDevice>(h);
    if (!p)
        SetLastError(ERROR_INVALID_HANDLE);
    return p;
}

// Runs a device call on the block a Comm function was handed; a missing
// block is an invalid parameter.
template <class Block, class Arg>
BOOL WithBlock(HANDLE h, Block* block, bool (CommDevice::*call)(Arg))
{
    // The handle is checked before the block, so a call with both wrong reports the invalid
    // handle.
    auto p = DeviceOf(h);
    if (!p)
        return FALSE;
    if (!block) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return ((*p).*call)(*block) ? TRUE : FALSE;
}

} // namespace
} // namespace platform::serial

using platform::serial::CommDevice;
using platform::serial::DeviceOf;
using platform::serial::WithBlock;

BOOL GetCommState(HANDLE hFile, LPDCB lpDCB)
{
    return WithBlock(hFile, lpDCB, &CommDevice::GetState);
}

BOOL SetCommState(HANDLE hFile, LPDCB lpDCB)
{
    return WithBlock(hFile, lpDCB, &CommDevice::SetState);
}

BOOL GetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts)
{
    return WithBlock(hFile, lpCommTimeouts, &CommDevice::GetTimeouts);
}

BOOL SetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts)
{
    return WithBlock(hFile, lpCommTimeouts, &CommDevice::SetTimeouts);
}

// Takes flags instead of a block, so it looks the device up itself rather than through WithBlock.
BOOL PurgeComm(HANDLE hFile, DWORD dwFlags)
{
    auto p = DeviceOf(hFile);
    if (!p)
        return FALSE;
    return p->Purge(dwFlags) ? TRUE : FALSE;
}
