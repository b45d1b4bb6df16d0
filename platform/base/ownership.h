// Who may change a file or folder whose content decides what code a
// program runs (the root folder of the system's files, its registry): only
// the running user and root may, as a login's own files for ssh.
//
// The place is looked at itself: a symbolic link is never taken for what it
// leads to, and no mend suggested acts on a link's target (a registry
// folder linked to /dev/null must not get "chmod go-w" advice, which would
// change /dev/null).
#pragma once

#include "platform/base/export.h"

#include <string>

namespace platform {

enum class PlaceTrouble {
    None,
    // Another user could change it: `problem` says how ("belongs to user
    // nobody", "can be written by other users (mode 777)"), `mend` is the
    // command that takes it back ("chown root <path>", "chmod go-w <path>").
    OthersMayChange,
    // It is not the kind of place it must be: a link where none is
    // followed, or something other than a folder where a folder belongs.
    // `problem` says what stands there; `mend`, when not empty, removes the
    // link itself.
    NotItsKind,
};

// What a file of this mode (st_mode) is, as a person calls it: "a folder",
// "a file", "a FIFO (a named pipe)", "a socket", "a device".
ZEL_PLATFORM_API const char* KindName(unsigned mode);

// What is wrong with `path`, a folder when `folder`, else a file. A link
// there is refused unless `linkFollowed` (the root folder, which its owner
// may keep elsewhere): then what it leads to is looked at, and a mend
// names that place itself. A file is only looked at when it is a regular
// one: whoever reads it refuses any other kind with its own reason.
// None when nothing is there.
ZEL_PLATFORM_API PlaceTrouble CheckPlace(const std::string& path, bool folder, bool linkFollowed, std::string& problem, std::string& mend);

} // namespace platform
