// The serial flags a tty offers a user's process, of which the port uses
// one: the driver's low-latency mode. On the common USB serial converters
// it cuts the converter's latency timer to 1 ms, so a reply reaches a read
// as the line carries it, not up to 16 ms later. Tests stand in for the
// driver by overriding the two calls.
#pragma once

namespace platform::serial {

class SerialFlags {
public:
    // The open port's descriptor (kept by the port, not closed here).
    explicit SerialFlags(int fd) : m_fd(fd) {}
    virtual ~SerialFlags() = default;
    SerialFlags(const SerialFlags&) = delete;
    SerialFlags& operator=(const SerialFlags&) = delete;

    // Whether the low-latency mode is on; false where the driver offers no
    // serial flags (a pseudo-terminal).
    virtual bool LowLatency(bool& on);
    // Turns it on or off, the other flags as they are; false where the
    // driver refuses.
    virtual bool SetLowLatency(bool on);

private:
    const int m_fd;
};

} // namespace platform::serial
