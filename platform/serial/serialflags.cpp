#include "platform/serial/serialflags.h"

#include <linux/serial.h>
#include <sys/ioctl.h>

namespace platform::serial {

bool SerialFlags::LowLatency(bool& on)
{
    serial_struct flags{};
    if (::ioctl(m_fd, TIOCGSERIAL, &flags) != 0)
        return false;
    on = (flags.flags & ASYNC_LOW_LATENCY) != 0;
    return true;
}

bool SerialFlags::SetLowLatency(bool on)
{
    // The block as the driver gave it, one flag changed: a user's process
    // may change only such flags.
    serial_struct flags{};
    if (::ioctl(m_fd, TIOCGSERIAL, &flags) != 0)
        return false;
    if (on)
        flags.flags |= ASYNC_LOW_LATENCY;
    else
        flags.flags &= ~ASYNC_LOW_LATENCY;
    return ::ioctl(m_fd, TIOCSSERIAL, &flags) == 0;
}

} // namespace platform::serial
