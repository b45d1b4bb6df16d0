// A line typed at the terminal without showing it (a password): echo is
// off while it is read and back on afterwards. Without a terminal on
// standard input the line is read from it as it comes.
#pragma once

#include "platform/base/export.h"

#include <string>

namespace platform {

// The prompt goes to standard error. False at the end of the input before
// any line.
ZEL_PLATFORM_API bool ReadHiddenLine(const std::string& prompt, std::string& line);

} // namespace platform
