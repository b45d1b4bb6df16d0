// The one open of the layer for a file the system reads or writes for
// itself (the layer's own; callers use CreateFileW, the registry, ...).
//
// Such a file must be a regular file: a FIFO, a device or a socket at its
// name is refused with its own reason, never waited on (the open does not
// block: a FIFO's would wait for its other end for ever). A file opened to
// write that has another name (a hard link) is refused as well: writing it
// in place would change the file under that other name, outside the
// folders the system writes into. Files a person names to be read as they
// come (a password file that is a pipe) and the serial ports are opened
// elsewhere.
//
// Every file the system reads has the bound of its kind: a file larger than
// its kind can be (far above anything the system itself writes of it) is
// refused as damaged by its size, before it is read, so that no file can
// hold a command up or fill its memory.
#pragma once

#include "platform/base/export.h"
#include "platform/base/wintypes.h"

#include <cstdint>
#include <string>
#include <string_view>

struct stat;

namespace platform {

// What a file the system reads holds; the table of their bounds is in
// regularfile.cpp.
enum class FileKind {
    Settings,        // the settings document (TalvorenSettings.xml)
    ProjectIndex,    // a project's index (project.xml)
    DataSet,         // a DTM's data set in a project
    Registry,        // the registry file: the classes one build registers
    LanguageList,    // a module's language list, its texts merged in
    ModuleDocument,  // a module's own document (sensor list, shipped settings)
    OperatorLevels,  // the operator-level file (talvoren.xml)
    Picture,         // a picture or an icon the pages show
    OwedAnswers,     // the answers a serial port still owes (COMn.owed)
    Document,        // any other XML document read from a file
};

// The most bytes a file of the kind holds.
ZEL_PLATFORM_API std::uint64_t ReadBoundOf(FileKind kind);
// The kind of a file by its name, as the system names its files (the last
// part of `path`, either separator, any case): Document for any other.
// For readers that are handed a name, such as the XML layer's load.
ZEL_PLATFORM_API FileKind KindOfFile(std::wstring_view path);
// Why a larger file is refused: "larger than 64 KB, more than a settings
// file holds".
ZEL_PLATFORM_API std::wstring TooLargeText(FileKind kind);
// Why a file of this kind (as stat(2) found it) is not opened, to write
// with `writes`; ERROR_SUCCESS for a regular file (and for a link, whose
// refusal is the caller's).
DWORD RefusalOf(const struct stat& st, bool writes);

// open(2) of `name`, relative to the folder descriptor `folder` (or
// AT_FDCWD), with `flags` and `mode`; O_NONBLOCK (for the open only),
// O_NOCTTY and O_CLOEXEC are added. What is there is looked at before it is
// opened and again once it is: a folder is refused with
// ERROR_ACCESS_DENIED, a FIFO with ERROR_BAD_PIPE, a device with
// ERROR_BAD_DEV_TYPE, a socket with ERROR_BAD_FILE_TYPE and, for an open
// that may write, a file of more than one link with ERROR_TOO_MANY_LINKS.
// O_TRUNC cuts the file only once it passed. The descriptor; -1 with
// `refused` set to the refusal, or to 0 with errno set when the open
// itself failed.
int OpenRegularFile(int folder, const std::string& name, int flags, unsigned mode, DWORD& refused);

// The whole file at `path` (links followed) into `bytes` when it holds at
// most `limit` bytes; false with the Win32 error in `error`
// (ERROR_FILE_TOO_LARGE for a larger one, which is not read).
bool ReadRegularFile(const std::string& path, std::uint64_t limit, std::string& bytes, DWORD& error);

// The rest of the open file `fd` into `bytes`, at most `limit` bytes; false
// with the Win32 error in `error` (ERROR_FILE_TOO_LARGE when there is more).
bool ReadToEnd(int fd, std::uint64_t limit, std::string& bytes, DWORD& error);

} // namespace platform
