// Whether a path is a serial device: a character device that is a terminal,
// the kind the port's open takes for a serial line. A folder, a FIFO, a
// regular file or a character device that is no terminal (/dev/null) is
// none, and keeps no COM number.
#pragma once

#include "platform/base/export.h"

#include <string>
#include <string_view>

namespace platform {

// Empty when `path` (a link followed) is a serial device; else what stands
// there instead, as a person calls it ("a folder", "a FIFO (a named pipe)",
// "a file", "a character device that is no terminal", "nothing").
ZEL_PLATFORM_API std::string NoSerialDevice(const std::string& path);

// Whether the kernel's table of terminal drivers (the text of
// /proc/tty/drivers: name, node, major, minors "a" or "a-b", type) names the
// character device major:minor. A terminal is told by its number, without
// opening it: an open raises a real port's control lines.
ZEL_PLATFORM_API bool TerminalDriverHolds(std::string_view table, unsigned major, unsigned minor);

} // namespace platform
