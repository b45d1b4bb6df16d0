#include "platform/base/filereplacement.h"

#include "platform/base/errors.h"
#include "platform/base/paths.h"
#include "platform/base/plainfile.h"
#include "platform/base/regularfile.h"
#include "platform/base/writeplace.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool AllDigits(const std::string& text, std::size_t from, std::size_t to)
{
    return to > from && text.find_first_not_of("0123456789", from) >= to;
}

// A temporary file of this layer, "<name>.~<process>-<count>.tmp": of the
// file `name`, or of any file of the folder when `name` is empty.
bool IsTemporary(const std::string& name, const std::string& entry)
{
    const std::size_t mark = entry.rfind(".~");
    if (mark == std::string::npos || !EndsWith(entry, ".tmp"))
        return false;
    if (!name.empty() && (mark != name.size() || entry.compare(0, mark, name) != 0))
        return false;
    const std::size_t dash = entry.find('-', mark);
    const std::size_t end = entry.size() - 4;
    return dash != std::string::npos && dash < end && AllDigits(entry, mark + 2, dash) && AllDigits(entry, dash + 1, end);
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in hexadecimal digits.
bool IsGuid(const std::string& text)
{
    if (text.size() != 38 || text.front() != '{' || text.back() != '}')
        return false;
    for (std::size_t i = 1; i + 1 < text.size(); ++i)
        if (i == 9 || i == 14 || i == 19 || i == 24 ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

// One that an earlier version of the file's writer left beside the file
// `name`: the registry's "<name>.tmp.<process>", the settings'
// "<name>.<GUID>.tmp" (or "<name>.new.tmp").
bool IsEarlierTemporaryOf(FileReplacement::Earlier earlier, const std::string& name, const std::string& entry)
{
    if (earlier == FileReplacement::Earlier::None || entry.size() <= name.size() + 5 || entry.compare(0, name.size(), name) != 0 ||
        entry[name.size()] != '.')
        return false;
    const std::string rest = entry.substr(name.size() + 1);
    if (earlier == FileReplacement::Earlier::Registry)
        return rest.compare(0, 4, "tmp.") == 0 && AllDigits(rest, 4, rest.size());
    return EndsWith(rest, ".tmp") && (rest == "new.tmp" || IsGuid(rest.substr(0, rest.size() - 4)));
}

} // namespace

FileReplacement::FileReplacement(std::string path, Links links, Earlier earlier)
    : m_path(std::move(path)), m_links(links), m_earlier(earlier)
{
}

FileReplacement::FileReplacement(const std::wstring& name, Links links, Earlier earlier)
    : m_path(MapPath(name)), m_links(links), m_earlier(earlier)
{
}

DWORD FileReplacement::Refusal(const struct stat& st) const
{
    if (S_ISLNK(st.st_mode))
        return m_links == Links::Refused ? ERROR_STOPPED_ON_SYMLINK : ERROR_SUCCESS;
    if (const DWORD refused = RefusalOf(st, m_links == Links::Refused))
        return refused;
    // As a rename over a file that this process holds open without
    // FILE_SHARE_DELETE is refused.
    return PlainFile::OpenWithoutShareDelete(st.st_dev, st.st_ino) ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
}

FileReplacement::~FileReplacement() { Abandon(); }

bool FileReplacement::Fail(DWORD error)
{
    if (!m_error)
        m_error = error;
    // Nothing half written stays behind.
    Abandon();
    SetLastError(m_error);
    return false;
}

void FileReplacement::RemoveLeftovers() const
{
    const int folder = m_place->Folder();
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!dir) {
        if (listing >= 0)
            ::close(listing);
        return;
    }
    // Below the root every temporary file of this layer's shape is one of
    // the system's own (a run killed while writing a report of another name
    // leaves nothing for good); in a folder a person names only those of
    // this file are, whatever else looks like them.
    const bool own = m_place->BelowRoot();
    std::vector<std::string> found;
    while (const dirent* entry = ::readdir(dir))
        if (IsTemporary(own ? std::string() : m_place->Name(), entry->d_name) ||
            (own && IsEarlierTemporaryOf(m_earlier, m_place->Name(), entry->d_name)))
            found.push_back(entry->d_name);
    ::closedir(dir);
    for (const std::string& name : found) {
        // A link there is none of a writer's (they are created new): below
        // the root it goes itself, in a person's folder it stays. Only a
        // regular file is opened (a device's open may act), and it is
        // removed only while its lock is held here: its writer is gone, and
        // none can take it up meanwhile.
        struct stat named;
        if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISLNK(named.st_mode) && own)
            ::unlinkat(folder, name.c_str(), 0);
        if (!S_ISREG(named.st_mode))
            continue;
        const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
            ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            ::unlinkat(folder, name.c_str(), 0);
        ::close(fd);
    }
}

bool FileReplacement::Begin(unsigned mode)
{
    Abandon();
    m_error = ERROR_SUCCESS;
    m_place = std::make_unique<WritePlace>(m_path);
    if (!m_place->Reached())
        return Fail(m_place->Error());
    struct stat st;
    const bool stands = m_place->Look(st);
    if (stands)
        if (const DWORD refused = Refusal(st))
            return Fail(refused);
    // A file keeps its permissions (a link's are none).
    const bool keepsMode = stands && S_ISREG(st.st_mode);
    if (keepsMode)
        mode = st.st_mode & 07777;
    RemoveLeftovers();
    static std::atomic<unsigned> count{0};
    const int folder = m_place->Folder();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temporary = m_place->Name() + ".~" + std::to_string(::getpid()) + "-" + std::to_string(++count) + ".tmp";
        const int fd = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno == EEXIST)
            continue; // a dead run's of the same number
        if (fd < 0)
            return Fail(Win32ErrorFromErrno(errno));
        // Locked before anything is written. A sweep of another replacement
        // may have taken it between its creation and the lock, and removed
        // it: then another name.
        struct stat own;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &own) != 0 || own.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        // The permissions of the file replaced, whatever the umask narrows.
        if (keepsMode)
            ::fchmod(fd, mode);
        m_fd = fd;
        m_temporary = temporary;
        return true;
    }
    return Fail(ERROR_FILE_EXISTS);
}

bool FileReplacement::Write(const void* data, std::size_t size)
{
    if (m_error || m_fd < 0)
        return Fail(m_error ? m_error : ERROR_INVALID_HANDLE);
    const auto* bytes = static_cast<const char*>(data);
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(m_fd, bytes + done, size - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n == 0)
            return Fail(ERROR_DISK_FULL);
        else if (errno != EINTR)
            return Fail(Win32ErrorFromErrno(errno));
    }
    return true;
}

bool FileReplacement::Flush()
{
    if (m_error || m_fd < 0)
        return Fail(m_error ? m_error : ERROR_INVALID_HANDLE);
    if (::fsync(m_fd) != 0)
        return Fail(Win32ErrorFromErrno(errno));
    return true;
}

bool FileReplacement::Commit(Crash crash)
{
    if (m_error || m_fd < 0)
        return Fail(m_error ? m_error : ERROR_INVALID_HANDLE);
    if (crash == Crash::Outlasted && !Flush())
        return false;
    // Something put at the name meanwhile is looked at as at the start.
    struct stat st;
    if (m_place->Look(st))
        if (const DWORD refused = Refusal(st))
            return Fail(refused);
    const int folder = m_place->Folder();
    if (::renameat(folder, m_temporary.c_str(), folder, m_place->Name().c_str()) != 0)
        return Fail(Win32ErrorFromErrno(errno));
    m_temporary.clear();
    // The rename itself outlasts a crash once the folder is flushed; the
    // file is whole under its name either way.
    if (crash == Crash::Outlasted)
        m_place->SyncFolder();
    ::close(m_fd);
    m_fd = -1;
    return true;
}

void FileReplacement::Abandon()
{
    // Removed while still locked, so no sweep takes a file being removed.
    if (!m_temporary.empty() && m_place)
        ::unlinkat(m_place->Folder(), m_temporary.c_str(), 0);
    m_temporary.clear();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

} // namespace platform
