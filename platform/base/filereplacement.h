// A file written whole (a picture, a dump, settings, a project, the
// registry, a report): its bytes go to a new file beside it, which replaces
// it only once they are all written and flushed. A write that fails, and a
// process killed on the way, leave the file as it was (or absent); the
// failure leaves nothing else behind, and what a killed process left is
// removed by the next replacement of the same file.
//
// The new file is "<name>.~<process>-<count>.tmp" in the file's folder,
// created new (never opened where something stands) and locked while it is
// written. What a killed writer left is removed only where it is surely the
// system's own, and only a regular file whose lock can be taken (nobody
// writes it any more): below the root folder, the next replacement of any
// file in that folder removes such files of every name (a run killed while
// writing a report of another name leaves nothing for good), and a link at
// such a name; in a folder a person names (a picture, a dump, a project
// outside the root), only those of the file being written, and no link.
// The temporary files earlier versions of a writer left beside its file
// go only where that writer says they were written (Earlier), below the
// root; nothing else.
//
// The file's place is reached as every write reaches it
// (platform/base/writeplace.h): no link is followed below the root. What
// stands at the name must be a file: a folder, a FIFO, a device or a socket
// there is refused with its reason. A symbolic link at the name, or a file
// with another name (a hard link), is replaced as a file is (what the link
// points to, and the other name, keep their bytes), unless the writer
// refuses them (Links::Refused: a file a person named, whose link may be
// meant).
#pragma once

#include "platform/base/export.h"

#include "platform/base/wintypes.h"

#include <cstddef>
#include <memory>
#include <string>

struct stat;

namespace platform {

class WritePlace;

class ZEL_PLATFORM_API FileReplacement {
public:
    // What a link at the name, or a file with another name, comes to.
    enum class Links { Replaced, Refused };
    // The temporary files an earlier version of the writer left beside the
    // file: the registry's "<name>.tmp.<process>", the settings'
    // "<name>.<GUID>.tmp" and "<name>.new.tmp"; none for other writers.
    enum class Earlier { None, Registry, Settings };

    // `path`: a POSIX path (UTF-8; a relative one from the working folder).
    explicit FileReplacement(std::string path, Links links = Links::Replaced, Earlier earlier = Earlier::None);
    // A name as the code names files (platform/base/paths.h), mapped as the
    // file functions map it for the caller.
    explicit FileReplacement(const std::wstring& name, Links links = Links::Replaced, Earlier earlier = Earlier::None);
    // Removes the new file unless it was committed.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Creates the new file, with the permissions of the file it replaces,
    // else `mode` (less the umask); false with the last error set.
    [[nodiscard]] bool Begin(unsigned mode = 0666);
    // Appends the bytes to the new file. The first failure is kept: later
    // writes and the commit fail with it (the last error set).
    [[nodiscard]] bool Write(const void* data, std::size_t size);
    // Flushes the new file to the disk; false with the last error set (the
    // new file removed). For a writer that commits several files together
    // only once each is on the disk.
    [[nodiscard]] bool Flush();
    // Whether the file must outlast a crash of the machine: then it is
    // flushed to the disk before the rename, and its folder after. A file
    // that means nothing after a restart (it holds the clock's ticks, which
    // its reader then drops) is renamed at once: a flush costs
    // milliseconds. A kill leaves either whole.
    enum class Crash { Outlasted, Forgotten };
    // Flushes the new file (as `crash` asks) and renames it over the file;
    // false with the last error set (the new file removed, the file as it
    // was).
    [[nodiscard]] bool Commit(Crash crash = Crash::Outlasted);
    // Removes the new file; the file stays as it was.
    void Abandon();

    // The Win32 error of the first failure; ERROR_SUCCESS while none.
    DWORD Error() const { return m_error; }

private:
    bool Fail(DWORD error);
    void RemoveLeftovers() const;

    DWORD Refusal(const struct stat& st) const;

    std::string m_path;
    Links m_links;
    Earlier m_earlier;
    std::unique_ptr<WritePlace> m_place;
    std::string m_temporary;
    int m_fd = -1;
    DWORD m_error = 0;
};

} // namespace platform
