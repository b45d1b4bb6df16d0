// Who may change a file or folder whose content decides what code a
// program runs (the root folder of the system's files, its registry): only
// the running user and root may, as a login's own files for ssh.
#pragma once

#include "platform/base/export.h"

#include <string>

namespace platform {

// Whether another user could change `path`: its owner is neither the
// running user nor root, or its group or other users may write it.
// `problem` then says which ("belongs to user nobody", "can be written by
// other users (mode 777)") and `mend` the command that takes it back
// ("chown root <path>", "chmod go-w <path>"). False when nobody else can,
// or when it is not there.
ZEL_PLATFORM_API bool OthersMayChange(const std::string& path, std::string& problem, std::string& mend);

} // namespace platform
