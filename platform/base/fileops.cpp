// Files and folders by name: attributes, folders, delete, move.
#include "platform/base/errors.h"
#include "platform/base/fileaccess.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/base/plainfile.h"
#include "platform/base/writeplace.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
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

// Into `to`, created new: a leftover there is removed first, and a link
// put there after that makes the copy fail instead of writing where it
// points. The Win32 error, ERROR_SUCCESS when copied.
DWORD CopyContents(const std::string& from, const std::string& to)
{
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return platform::Win32ErrorFromErrno(errno);
    struct stat st;
    ::fstat(in, &st);
    ::unlink(to.c_str());
    platform::WritePlace place(to);
    int out = place.Open(O_WRONLY | O_CREAT | O_EXCL, st.st_mode & 0777);
    if (out < 0) {
        ::close(in);
        return place.Error();
    }
    char buf[65536];
    int error = 0;
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof(buf));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n == 0 ? 0 : errno;
            break;
        }
        if (::write(out, buf, static_cast<std::size_t>(n)) != n) {
            error = errno ? errno : EIO;
            break;
        }
    }
    if (::fsync(out) != 0 && !error)
        error = errno;
    ::close(in);
    if (::close(out) != 0 && !error)
        error = errno;
    return platform::Win32ErrorFromErrno(error);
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
    std::string path = Map(name);
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (::rmdir(path.c_str()) != 0)
        return Fail(errno == ENOTDIR ? ENOTDIR : errno, path);
    return TRUE;
}

BOOL DeleteFileW(LPCWSTR name)
{
    std::string path = Map(name);
    struct stat st;
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (::stat(path.c_str(), &st) != 0)
        return Fail(errno, path);
    if (S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (platform::PlainFile::OpenWithoutShareDelete(path)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    if (::unlink(path.c_str()) != 0)
        return Fail(errno, path);
    return TRUE;
}

BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags)
{
    std::string source = Map(from);
    std::string target = Map(to);
    struct stat st;
    if (source.empty() || target.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (::stat(source.c_str(), &st) != 0)
        return Fail(errno, source);
    if (platform::PlainFile::OpenWithoutShareDelete(source)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    struct stat existing;
    if (::lstat(target.c_str(), &existing) == 0) {
        if (!(flags & MOVEFILE_REPLACE_EXISTING) || S_ISDIR(existing.st_mode)) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
        if (platform::PlainFile::OpenWithoutShareDelete(target)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    // Without MOVEFILE_REPLACE_EXISTING a target that appears meanwhile is
    // still not replaced.
    int renamed = (flags & MOVEFILE_REPLACE_EXISTING) ? ::rename(source.c_str(), target.c_str())
                                                       : ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    if (renamed != 0 && errno == EINVAL && !(flags & MOVEFILE_REPLACE_EXISTING))
        renamed = ::rename(source.c_str(), target.c_str()); // file system without no-replace renames
    if (renamed != 0) {
        int e = errno;
        if (e == EEXIST) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
        if (e != EXDEV)
            return Fail(e, target);
        if (!(flags & MOVEFILE_COPY_ALLOWED) || S_ISDIR(st.st_mode)) {
            SetLastError(ERROR_NOT_SAME_DEVICE);
            return FALSE;
        }
        // Across file systems: copy beside the target, then rename into place.
        std::string temp = target + ".moving";
        if (const DWORD copyError = CopyContents(source, temp)) {
            ::unlink(temp.c_str());
            SetLastError(copyError);
            return FALSE;
        }
        if (::rename(temp.c_str(), target.c_str()) != 0) {
            int renameError = errno;
            ::unlink(temp.c_str());
            return Fail(renameError, target);
        }
        ::unlink(source.c_str());
    }
    if (flags & MOVEFILE_WRITE_THROUGH) {
        auto slash = target.rfind('/');
        int dir = ::open(slash == std::string::npos ? "." : target.substr(0, slash + 1).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    return TRUE;
}

namespace platform {

bool WriteWholeFile(const std::string& path, const void* data, std::size_t size)
{
    WritePlace place(path);
    struct stat st;
    if (place.Look(st) && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    const int fd = place.Open(O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) {
        SetLastError(place.Error());
        return false;
    }
    const auto* bytes = static_cast<const char*>(data);
    int error = 0;
    for (std::size_t done = 0; done < size && !error;) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n == 0 || errno != EINTR)
            error = n == 0 ? ENOSPC : errno;
    }
    if (::close(fd) != 0 && !error)
        error = errno;
    if (error) {
        SetLastErrorFromErrno(error);
        return false;
    }
    return true;
}

} // namespace platform
