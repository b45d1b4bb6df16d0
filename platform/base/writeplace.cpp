/*
 * Performs file changes relative to an open descriptor of the parent folder instead of by full
 * path, so renaming a folder on the way after construction does not redirect them. The constructor
 * walks to that folder and leaves m_folder and m_name, or -1 and m_error. The operations first
 * check Reached(), and when it is false they fail with the constructor's error still in place.
 * Later failures overwrite m_error; success does not clear it.
 */
#include "platform/base/writeplace.h"

#include "platform/base/errors.h"
#include "platform/base/paths.h"
#include "platform/base/regularfile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// Empty pieces are dropped, so a//b/ gives a and b, while "." and ".." are kept. The loop runs one
// step past the text to close the last piece.
std::vector<std::string> Parts(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end = 0; end <= text.size(); ++end)
        if (end == text.size() || text[end] == '/') {
            if (end > start)
                parts.push_back(text.substr(start, end - start));
            start = end + 1;
        }
    return parts;
}

bool IsLinkAt(int folder, const std::string& name)
{
    struct stat st;
    return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

} // namespace

WritePlace::WritePlace(const std::string& path)
{
    // Where following stops: below the root, or at the name's own folder.
    const std::string root = RootFolder();
    // With root /data, the path /data/a/b gives the parts a and b, while /database/x has no slash
    // right after the root and is handled as outside it.
    std::string top;
    std::vector<std::string> parts;
    if (!root.empty() && path.size() > root.size() + 1 && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/')
        parts = Parts(path.substr(root.size() + 1));
    // A ".." on the way may lead out of the root: such a path is a person's
    // (a drive path never holds one), followed as given.
    m_belowRoot = !parts.empty() && std::find(parts.begin(), parts.end(), "..") == parts.end();
    if (m_belowRoot) {
        top = root;
    } else {
        parts = Parts(path);
        // One character, not a literal: gcc 12 reports a false -Wrestrict
        // for a literal assigned to a string here (its bug 105329).
        top.assign(1, path.empty() || path[0] != '/' ? '.' : '/');
        if (parts.size() > 1) {
            // Trailing slashes are skipped to find the last part: /mnt/out/log/ gives top /mnt/out
            // and the single part log, so the walk below has no folder left to open.
            const std::size_t slash = path.find_last_of('/', path.find_last_not_of('/'));
            top = slash == 0 ? "/" : path.substr(0, slash);
            parts.erase(parts.begin(), parts.end() - 1);
        }
    }
    if (parts.empty()) {
        m_error = ERROR_PATH_NOT_FOUND;
        return;
    }
    int folder = ::open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        m_error = errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(errno);
        return;
    }
    // Stops before the last part, which stays a name: for a, b, c it opens a and b. Each folder is
    // opened from the one before, which is then closed.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        // O_PATH with O_NOFOLLOW would open a link itself; with O_DIRECTORY
        // that fails, which tells the link apart below.
        const int next = ::openat(folder, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            const int e = errno;
            m_error = ErrorAt(folder, parts[i], e, ERROR_CANT_ACCESS_FILE);
            // A link keeps its own error; a missing folder, or a plain file in its place, becomes
            // path not found.
            if (m_error != ERROR_CANT_ACCESS_FILE && (e == ENOENT || e == ENOTDIR))
                m_error = ERROR_PATH_NOT_FOUND;
            ::close(folder);
            return;
        }
        ::close(folder);
        folder = next;
    }
    // Set only after the whole walk: an early return leaves -1, so the destructor closes nothing.
    m_folder = folder;
    m_name = parts.back();
}

WritePlace::~WritePlace()
{
    if (m_folder >= 0)
        ::close(m_folder);
}

// ELOOP and ENOTDIR can have causes other than a link here, so the name is looked at again before
// linkError is given.
DWORD WritePlace::ErrorAt(int folder, const std::string& name, int error, DWORD linkError) const
{
    if ((error == ELOOP || error == ENOTDIR) && IsLinkAt(folder, name))
        return linkError;
    return Win32ErrorFromErrno(error);
}

bool WritePlace::Look(struct stat& st) const
{
    return Reached() && ::fstatat(m_folder, m_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

int WritePlace::Open(int flags, unsigned mode)
{
    if (!Reached())
        return -1;
    DWORD refused = ERROR_SUCCESS;
    const int fd = OpenRegularFile(m_folder, m_name, flags | O_NOFOLLOW, mode, refused);
    if (fd < 0) {
        const int e = errno;
        // A reason given by OpenRegularFile comes first; the errno is consulted only without one.
        m_error = refused ? refused : e == EEXIST ? ERROR_FILE_EXISTS : ErrorAt(m_folder, m_name, e, ERROR_STOPPED_ON_SYMLINK);
    }
    return fd;
}

bool WritePlace::MakeFolder(unsigned mode)
{
    if (!Reached())
        return false;
    if (::mkdirat(m_folder, m_name.c_str(), mode) == 0)
        return true;
    m_error = Win32ErrorFromErrno(errno);
    return false;
}

bool WritePlace::Remove(bool folder)
{
    if (!Reached())
        return false;
    if (::unlinkat(m_folder, m_name.c_str(), folder ? AT_REMOVEDIR : 0) == 0)
        return true;
    m_error = Win32ErrorFromErrno(errno);
    return false;
}

bool WritePlace::RenameTo(const WritePlace& to, bool replace)
{
    if (!Reached() || !to.Reached()) {
        m_error = Reached() ? to.Error() : m_error;
        return false;
    }
    // With RENAME_NOREPLACE the kernel checks and renames in one step; EINVAL is the answer of a
    // file system that lacks the flag.
    int renamed = ::renameat2(m_folder, m_name.c_str(), to.m_folder, to.m_name.c_str(), replace ? 0 : RENAME_NOREPLACE);
    if (renamed != 0 && errno == EINVAL && !replace) {
        // A file system without no-replace renames: look, then rename.
        struct stat st;
        // EEXIST is set by hand so that the mapping below reports the same error as a refused
        // no-replace rename.
        if (::fstatat(to.m_folder, to.m_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            errno = EEXIST;
        else
            renamed = ::renameat(m_folder, m_name.c_str(), to.m_folder, to.m_name.c_str());
    }
    if (renamed == 0)
        return true;
    m_error = Win32ErrorFromErrno(errno);
    return false;
}

bool WritePlace::SyncFolder()
{
    if (!Reached())
        return false;
    // An O_PATH descriptor cannot be synced: the folder opened to read.
    const int folder = ::openat(m_folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = folder >= 0 && ::fsync(folder) == 0;
    // Taken before the close, which may change errno.
    if (!synced)
        m_error = Win32ErrorFromErrno(errno);
    if (folder >= 0)
        ::close(folder);
    return synced;
}

} // namespace platform
