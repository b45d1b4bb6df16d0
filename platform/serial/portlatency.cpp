/*
 * Reads the latency timer afresh from sysfs on each query and switches the driver's low-latency
 * flag, with m_lowered recording whether this object turned it on.
 */
#include "platform/serial/portlatency.h"

#include "platform/serial/serialflags.h"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace platform::serial {

PortLatency::PortLatency(std::string deviceName, std::unique_ptr<SerialFlags> flags, std::string sysfsRoot)
    : m_timerPath(sysfsRoot + "/class/tty/" + deviceName + "/device/latency_timer"), m_flags(std::move(flags))
{
}

PortLatency::~PortLatency() { Restore(); }

bool PortLatency::TimerMs(unsigned long& ms) const
{
    const int fd = ::open(m_timerPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[16] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    char* end = nullptr;
    ms = n > 0 ? std::strtoul(text, &end, 10) : 0;
    // Text "16\n" gives 16; a failed read, text without a number or a value from 1000 up counts as
    // no timer.
    return n > 0 && end != text && ms < 1000;
}

void PortLatency::Lower()
{
    // A line without a timer (a native port) has nothing the mode would
    // cut, and its flags stay as they are.
    unsigned long ms = 0;
    bool on = false;
    // A mode that is already on leaves m_lowered false, so Restore does not turn off what was set
    // elsewhere.
    if (m_lowered || !m_flags || !TimerMs(ms) || !m_flags->LowLatency(on) || on)
        return;
    m_lowered = m_flags->SetLowLatency(true);
}

DWORD PortLatency::Microseconds() const
{
    unsigned long ms = 0;
    return TimerMs(ms) ? static_cast<DWORD>(ms * 1000) : kDefaultMicroseconds;
}

void PortLatency::Restore()
{
    if (!m_lowered)
        return;
    m_lowered = false;
    static_cast<void>(m_flags->SetLowLatency(false));
}

} // namespace platform::serial
