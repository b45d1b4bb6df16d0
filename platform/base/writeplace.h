// Where the layer writes, removes or renames a file or makes or removes a
// folder (the layer's own; callers use CreateFileW, CreateDirectoryW,
// DeleteFileW, MoveFileExW, FileReplacement and the registry). The file
// layer's unlink, rename, mkdir and rmdir all go from a place reached here,
// and nothing outside the file layer calls them.
//
// Nothing the system writes can be sent elsewhere by a symbolic link: the
// name's last part is never followed, and below the root folder (RootFolder)
// no folder on the way is followed either, so a link planted in a folder
// the system writes into is refused, never written through. The root
// itself and the folders above it, or those of a path outside the root (a
// project folder or an output file the user names), are followed as the
// owner set them up (a data folder moved to another disk by a link).
// Nor is a file with another name (a hard link) written in place: it could
// be any file of the owner's elsewhere.
#pragma once

#include "platform/base/wintypes.h"

#include <string>

struct stat;

namespace platform {

class WritePlace {
public:
    // Reaches the folder that holds the last part of `path` (a POSIX path).
    explicit WritePlace(const std::string& path);
    ~WritePlace();
    WritePlace(const WritePlace&) = delete;
    WritePlace& operator=(const WritePlace&) = delete;

    // False when the folder could not be reached; Error() says why.
    bool Reached() const { return m_folder >= 0; }
    // The Win32 error of the last failure: ERROR_STOPPED_ON_SYMLINK for a
    // link at the name, ERROR_CANT_ACCESS_FILE for a link in place of a
    // folder below the root, ERROR_PATH_NOT_FOUND for a missing folder.
    DWORD Error() const { return m_error; }

    // What stands at the name, not following a link; false when nothing.
    bool Look(struct stat& st) const;
    // open(2) of the name with `flags` (O_NOFOLLOW added), a regular file
    // only, and one without another name when it may be written
    // (platform/base/regularfile.h): the descriptor, or -1 with Error() set
    // (ERROR_FILE_EXISTS when O_EXCL finds something there).
    int Open(int flags, unsigned mode);
    // mkdir(2) of the name with `mode` (less the umask); false with Error()
    // set (ERROR_ALREADY_EXISTS when something is there, a link too).
    bool MakeFolder(unsigned mode = 0777);
    // Removes the name: a file (or a link itself, never what it points
    // to), or with `folder` an empty folder. False with Error() set.
    bool Remove(bool folder);
    // Renames the name to the name of `to` (in its folder); an existing one
    // is replaced only with `replace`, else ERROR_ALREADY_EXISTS. False with
    // Error() set (ERROR_NOT_SAME_DEVICE across file systems).
    bool RenameTo(const WritePlace& to, bool replace);
    // fsync(2) of the folder, so that a rename in it outlasts a crash.
    bool SyncFolder();

    // Whether the name lies below the root folder, where the system keeps
    // its own files (else in a folder a person names).
    bool BelowRoot() const { return m_belowRoot; }
    // The folder reached (an O_PATH descriptor) and the name in it.
    int Folder() const { return m_folder; }
    const std::string& Name() const { return m_name; }

private:
    // The Win32 error for `error` of a call on the name (or on the folder
    // part `name`), telling a link at it apart.
    DWORD ErrorAt(int folder, const std::string& name, int error, DWORD linkError) const;

    int m_folder = -1;
    std::string m_name;
    bool m_belowRoot = false;
    DWORD m_error = 0;
};

} // namespace platform
