// How much later than the line carried them a USB serial converter hands a
// port's bytes on: its latency timer, the time it waits before it sends a
// part-filled buffer, as its driver reports it among the device's
// attributes (<sysfs>/class/tty/<name>/device/latency_timer, in
// milliseconds; 16 by default on the common converters).
//
// While the port is open the driver's low-latency mode is on where the
// port has such a timer and the driver offers the mode (its serial flags):
// it cuts the timer to 1 ms, so every exchange waits the line's own gaps
// and little more. The flag goes back as it was when the port closes;
// where the driver refuses it, the port stays as it was.
#pragma once

#include "platform/base/wintypes.h"

#include <memory>
#include <string>

namespace platform::serial {

class SerialFlags;

class PortLatency {
public:
    // A line whose latency nobody reports: a millisecond.
    static constexpr DWORD kDefaultMicroseconds = 1000;

    // `deviceName`: the device's name in /dev ("ttyUSB0").
    PortLatency(std::string deviceName, std::unique_ptr<SerialFlags> flags, std::string sysfsRoot = "/sys");
    // Restores the flag.
    ~PortLatency();
    PortLatency(const PortLatency&) = delete;
    PortLatency& operator=(const PortLatency&) = delete;

    // Turns the low-latency mode on where the port reports a latency timer
    // and the driver offers the mode, off now.
    void Lower();
    // The latency the port reports now, in microseconds; the default where
    // it reports none.
    DWORD Microseconds() const;
    // The mode as Lower found it.
    void Restore();

private:
    // The timer's milliseconds; false where the port reports none.
    bool TimerMs(unsigned long& ms) const;

    const std::string m_timerPath;
    const std::unique_ptr<SerialFlags> m_flags;
    // Lower turned the mode on.
    bool m_lowered = false;
};

} // namespace platform::serial
