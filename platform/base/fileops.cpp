// Files and folders by name: attributes, folders, delete, move.
#include "platform/base/errors.h"
#include "platform/base/fileaccess.h"
#include "platform/base/filereplacement.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/base/plainfile.h"
#include "platform/base/regularfile.h"
#include "platform/base/writeplace.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool ParentExists(const std::string& path)
{
    auto slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return true;
    struct stat st;
    return ::stat(path.substr(0, slash).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ENOENT says "file" or "path" depending on whether the folder exists.
BOOL Fail(int error, const std::string& path)
{
    if (error == ENOENT && !ParentExists(path))
        SetLastError(ERROR_PATH_NOT_FOUND);
    else
        platform::SetLastErrorFromErrno(error);
    return FALSE;
}

std::string Map(LPCWSTR name)
{
    return name ? platform::MapPath(name) : std::string();
}

// The place of a name the code gives, reached as a write reaches it; false
// with the last error set when it cannot be.
bool Reach(std::optional<platform::WritePlace>& place, LPCWSTR name)
{
    std::string path = Map(name);
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    place.emplace(path);
    if (!place->Reached()) {
        SetLastError(place->Error());
        return false;
    }
    return true;
}

// What stands at the place, not following a link; false with the last
// error set when nothing does.
bool Look(const platform::WritePlace& place, struct stat& st)
{
    if (place.Look(st))
        return true;
    platform::SetLastErrorFromErrno(errno);
    return false;
}

// The file at `from` as a new file at `to`, which replaces what is there
// only once it is whole: a copy across file systems. The Win32 error,
// ERROR_SUCCESS when copied.
DWORD CopyContents(const platform::WritePlace& from, const std::string& to)
{
    DWORD refused = ERROR_SUCCESS;
    const int in = platform::OpenRegularFile(from.Folder(), from.Name(), O_RDONLY | O_NOFOLLOW, 0, refused);
    if (in < 0)
        return refused ? refused : platform::Win32ErrorFromErrno(errno);
    platform::FileReplacement out(to);
    bool copied = out.Begin();
    char buf[65536];
    while (copied) {
        const ssize_t n = ::read(in, buf, sizeof(buf));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            out.Abandon();
            ::close(in);
            return platform::Win32ErrorFromErrno(errno);
        }
        if (n == 0)
            break;
        copied = out.Write(buf, static_cast<std::size_t>(n));
    }
    ::close(in);
    return copied && out.Commit() ? ERROR_SUCCESS : out.Error();
}

} // namespace

DWORD GetFileAttributesW(LPCWSTR name)
{
    std::string path = Map(name);
    struct stat st;
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    // A link says so, even when it leads nowhere.
    struct stat link;
    const DWORD linked = ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) ? FILE_ATTRIBUTE_REPARSE_POINT : 0;
    if (::stat(path.c_str(), &st) != 0) {
        if (linked)
            return linked;
        Fail(errno, path);
        return INVALID_FILE_ATTRIBUTES;
    }
    if (S_ISDIR(st.st_mode))
        return FILE_ATTRIBUTE_DIRECTORY | linked;
    if (!S_ISREG(st.st_mode))
        return FILE_ATTRIBUTE_DEVICE | linked;
    DWORD attributes = FILE_ATTRIBUTE_ARCHIVE | linked;
    if (::access(path.c_str(), W_OK) != 0)
        attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes;
}

BOOL CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES)
{
    std::string path = Map(name);
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    platform::WritePlace place(path);
    if (!place.MakeFolder()) {
        SetLastError(place.Error());
        return FALSE;
    }
    return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR name)
{
    std::optional<platform::WritePlace> place;
    if (!Reach(place, name))
        return FALSE;
    if (!place->Remove(true)) {
        SetLastError(place->Error());
        return FALSE;
    }
    return TRUE;
}

BOOL DeleteFileW(LPCWSTR name)
{
    std::optional<platform::WritePlace> place;
    struct stat st;
    if (!Reach(place, name) || !Look(*place, st))
        return FALSE;
    if (S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (platform::PlainFile::OpenWithoutShareDelete(st.st_dev, st.st_ino)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    // A link at the name is removed itself; what it points to stays.
    if (!place->Remove(false)) {
        SetLastError(place->Error());
        return FALSE;
    }
    return TRUE;
}

BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags)
{
    std::optional<platform::WritePlace> source, target;
    const bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
    struct stat st;
    if (!Reach(source, from) || !Look(*source, st) || !Reach(target, to))
        return FALSE;
    if (platform::PlainFile::OpenWithoutShareDelete(st.st_dev, st.st_ino)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    struct stat existing;
    if (target->Look(existing)) {
        if (!replace || S_ISDIR(existing.st_mode)) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
        if (platform::PlainFile::OpenWithoutShareDelete(existing.st_dev, existing.st_ino)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    // Without MOVEFILE_REPLACE_EXISTING a target that appears meanwhile is
    // still not replaced.
    if (!source->RenameTo(*target, replace)) {
        const DWORD error = source->Error();
        if (error != ERROR_NOT_SAME_DEVICE) {
            SetLastError(error);
            return FALSE;
        }
        if (!(flags & MOVEFILE_COPY_ALLOWED) || !S_ISREG(st.st_mode)) {
            SetLastError(ERROR_NOT_SAME_DEVICE);
            return FALSE;
        }
        // Across file systems: a copy replaces the target once whole, then
        // the source goes.
        if (const DWORD copyError = CopyContents(*source, Map(to))) {
            SetLastError(copyError);
            return FALSE;
        }
        if (!source->Remove(false)) {
            SetLastError(source->Error());
            return FALSE;
        }
    }
    if (flags & MOVEFILE_WRITE_THROUGH)
        target->SyncFolder();
    return TRUE;
}

namespace platform {

bool WriteWholeFile(const std::string& path, const void* data, std::size_t size)
{
    // Its files are those a person names (a picture, a dump): a link there
    // may be meant, and is refused rather than replaced.
    FileReplacement file(path, FileReplacement::Links::Refused);
    return file.Begin() && file.Write(data, size) && file.Commit();
}

} // namespace platform
