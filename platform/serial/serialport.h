// A COM port opened on a termios device: the FileObject behind a serial
// port handle.
#pragma once

#include "platform/serial/commdevice.h"
#include "platform/serial/portlatency.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace platform::serial {

class SerialPort : public CommDevice {
public:
    // The latency of the device named so in /dev ("ttyUSB0"), open as `fd`:
    // where the port finds its converter's timer and driver. Tests stand in
    // for a converter's driver with one of their own.
    using LatencyOf = std::function<std::unique_ptr<PortLatency>(const std::string& deviceName, int fd)>;

    // Opens the device exclusively, the converter's low-latency mode on
    // while it is open (`latency`: none for the system's driver);
    // INVALID_HANDLE_VALUE with the last error set (ERROR_FILE_NOT_FOUND,
    // ERROR_ACCESS_DENIED) on failure, and the system's own reason in
    // `reason` when it is given.
    static HANDLE Open(const std::string& devicePath, std::string* reason = nullptr, const LatencyOf& latency = {});

    ~SerialPort() override;

    bool Read(void* buffer, DWORD toRead, DWORD& read) override;
    [[nodiscard]] bool Write(const void* buffer, DWORD toWrite, DWORD& written) override;
    [[nodiscard]] bool Flush() override;
    void OnClose() override;

    bool GetState(DCB& dcb) override;
    bool SetState(const DCB& dcb) override;
    // The same, with why the port does not take the block in words ("it
    // takes no 1.5 stop bits, only 1 or 2") when it fails for that.
    bool SetState(const DCB& dcb, std::string& reason);
    bool GetTimeouts(COMMTIMEOUTS& timeouts) override;
    bool SetTimeouts(const COMMTIMEOUTS& timeouts) override;
    bool Purge(DWORD flags) override;
    bool Describe(LineSettings& settings);
    // See InputWithin and InputLatency in serial.h.
    static constexpr DWORD kDefaultLatencyMicroseconds = PortLatency::kDefaultMicroseconds;
    bool InputWithin(long long microseconds);
    DWORD InputLatency();
    // See OutputPending in serial.h.
    DWORD OutputPending();
    const std::string& DevicePath() const { return m_path; }

private:
    // The line's settings as the port found them.
    struct Found;
    SerialPort(int fd, std::string path, std::unique_ptr<PortLatency> latency, std::unique_ptr<Found> found);
    bool Fail(DWORD error);
    bool CheckOpen();
    COMMTIMEOUTS Timeouts();
    enum class Wait { Ready, TimedOut, HungUp, Closed };
    // Waits until the port can be read (or written); timeoutMs < 0 waits
    // without limit. The wait notices a CloseHandle from another thread.
    Wait WaitFor(short events, long long timeoutMs);

    // The descriptor is closed only by the destructor, which runs once no
    // call uses the object any more; OnClose only makes waits give up.
    const int m_fd;
    const std::string m_path;
    // A USB converter's timer, lowered while the port is open.
    std::unique_ptr<PortLatency> m_latency;
    // Put back at the close: a device is left as it was found. A path kept
    // for a line that is gone may name another program's terminal now
    // (the kernel gives a pseudo-terminal's number again), and the port
    // list opens every port it keeps.
    std::unique_ptr<Found> m_found;
    std::atomic<bool> m_closed{false};
    std::mutex m_timeoutsLock;
    COMMTIMEOUTS m_timeouts{};
};

} // namespace platform::serial
