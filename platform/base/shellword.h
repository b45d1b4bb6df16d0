// A word of a command line as a shell takes it when pasted: as it is where
// the shell reads nothing else into it, else in single quotes (a quote of
// its own closes them, goes escaped, and opens them again). Every command
// the system advises (a scan to run, a mend of a folder's rights) is
// printed so, and pastes as it reads.
#pragma once

#include "platform/base/export.h"

#include <string>

namespace platform {

ZEL_PLATFORM_API std::wstring ShellWord(const std::wstring& word);
// The same for a word in UTF-8 (a path as the system has it), byte for byte.
ZEL_PLATFORM_API std::string ShellWord(const std::string& word);

} // namespace platform
