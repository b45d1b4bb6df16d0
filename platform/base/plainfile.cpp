/*
 * Opens files under Windows rules on top of POSIX descriptors. OpenPlainFile maps the name, opens
 * it, asks the share table whether the other opens in this process allow it, and only then empties
 * the file if asked and puts a PlainFile behind a handle. The constructor enters the open in that
 * table and OnClose takes it out, so the table lists the opens still in force. Methods that fail
 * return false and leave the reason in the last error.
 */
#include "platform/base/plainfile.h"

#include "platform/base/errors.h"
#include "platform/base/fileaccess.h"
#include "platform/base/paths.h"
#include "platform/base/regularfile.h"
#include "platform/base/writeplace.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// The pointer only identifies the entry for OnClose; nothing is read through it.
struct OpenEntry {
    const PlainFile* file;
    DWORD access;
    DWORD share;
};

// Keyed by device and inode, so two names of one file, such as hard links, meet under the same
// rules.
struct ShareTable {
    std::mutex lock;
    std::map<std::pair<unsigned long long, unsigned long long>, std::vector<OpenEntry>> files;
};

// The table is never destroyed, so a PlainFile that goes during program exit still finds a live
// mutex and map.
ShareTable& Shares()
{
    static ShareTable* table = new ShareTable;
    return *table;
}

// Sharing must hold both ways: each earlier open must share what the new one wants, and the new
// one must share what each earlier one has. With a writer open that shares everything, a reader
// sharing only FILE_SHARE_READ passes the first test and fails the second. FILE_SHARE_DELETE is
// not weighed here; OpenWithoutShareDelete answers for it.
bool Allows(const std::vector<OpenEntry>& opens, DWORD access, DWORD share)
{
    bool wantRead = access & GENERIC_READ;
    bool wantWrite = access & GENERIC_WRITE;
    for (const auto& e : opens) {
        if ((wantRead && !(e.share & FILE_SHARE_READ)) || (wantWrite && !(e.share & FILE_SHARE_WRITE)))
            return false;
        if (((e.access & GENERIC_READ) && !(share & FILE_SHARE_READ)) || ((e.access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE)))
            return false;
    }
    return true;
}

bool IsLink(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A name without a slash lies in the current folder and "/x" in the root, so both count as having
// a parent.
bool ParentExists(const std::string& path)
{
    auto slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return true;
    struct stat st;
    return ::stat(path.substr(0, slash).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

PlainFile::PlainFile(int fd, DWORD access, DWORD share, unsigned long long device, unsigned long long inode)
    : m_fd(fd), m_device(device), m_inode(inode)
{
    auto& t = Shares();
    std::lock_guard<std::mutex> guard(t.lock);
    t.files[{device, inode}].push_back({this, access, share});
}

PlainFile::~PlainFile()
{
    // The entry must go while the descriptor still holds the inode: after the close, the number of
    // a deleted file may pass to a new one, which would then meet a stale entry.
    OnClose();
    ::close(m_fd);
}

// Ends the sharing claim but leaves the descriptor open until the object is destroyed. The
// destructor calls this again, and m_registered makes the second call do nothing.
void PlainFile::OnClose()
{
    auto& t = Shares();
    std::lock_guard<std::mutex> guard(t.lock);
    if (!m_registered)
        return;
    m_registered = false;
    auto it = t.files.find({m_device, m_inode});
    if (it == t.files.end())
        return;
    auto& v = it->second;
    for (auto e = v.begin(); e != v.end(); ++e)
        if (e->file == this) {
            v.erase(e);
            break;
        }
    if (v.empty())
        t.files.erase(it);
}

bool PlainFile::SharingAllows(unsigned long long device, unsigned long long inode, DWORD access, DWORD share)
{
    auto& t = Shares();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.files.find({device, inode});
    return it == t.files.end() || Allows(it->second, access, share);
}

bool PlainFile::OpenWithoutShareDelete(unsigned long long device, unsigned long long inode)
{
    auto& t = Shares();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.files.find({device, inode});
    if (it == t.files.end())
        return false;
    for (const auto& e : it->second)
        if (!(e.share & FILE_SHARE_DELETE))
            return true;
    return false;
}

// Loops until the count is met, since one read may return less. With 60 bytes left and 100 asked,
// it returns true with read at 60; at the end of the file, true with 0.
bool PlainFile::Read(void* buffer, DWORD toRead, DWORD& read)
{
    read = 0;
    auto* p = static_cast<char*>(buffer);
    while (read < toRead) {
        ssize_t n = ::read(m_fd, p + read, toRead - read);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            SetLastErrorFromErrno(errno);
            return false;
        }
        if (n == 0)
            break; // end of file: success with what was read
        read += static_cast<DWORD>(n);
    }
    return true;
}

bool PlainFile::Write(const void* buffer, DWORD toWrite, DWORD& written)
{
    written = 0;
    const auto* p = static_cast<const char*>(buffer);
    while (written < toWrite) {
        ssize_t n = ::write(m_fd, p + written, toWrite - written);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes is taken as a full disk; retrying it could loop forever.
        if (n <= 0) {
            SetLastErrorFromErrno(n < 0 ? errno : ENOSPC);
            return false;
        }
        written += static_cast<DWORD>(n);
    }
    return true;
}

bool PlainFile::Flush()
{
    if (::fsync(m_fd) != 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    return true;
}

bool PlainFile::Size(ULONGLONG& size)
{
    struct stat st;
    if (::fstat(m_fd, &st) != 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    size = static_cast<ULONGLONG>(st.st_size);
    return true;
}

// In a file of 10 bytes, -4 from FILE_END gives position 6, while -11 fails with
// ERROR_NEGATIVE_SEEK. Going past the end is allowed and does not change the size. On failure
// position is left untouched.
bool PlainFile::Seek(LONGLONG distance, DWORD method, ULONGLONG& position)
{
    int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
    if (whence < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    off_t r = ::lseek(m_fd, static_cast<off_t>(distance), whence);
    if (r < 0) {
        SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : Win32ErrorFromErrno(errno));
        return false;
    }
    position = static_cast<ULONGLONG>(r);
    return true;
}

// flock covers the whole file, is advisory, and belongs to this open, so two opens within one
// process can block each other. It is separate from the share table. An interrupted call is
// repeated only when waiting was asked for.
bool PlainFile::Lock(bool exclusive, bool wait)
{
    for (;;) {
        if (::flock(m_fd, (exclusive ? LOCK_EX : LOCK_SH) | (wait ? 0 : LOCK_NB)) == 0)
            return true;
        if (errno == EINTR && wait)
            continue;
        SetLastError(errno == EWOULDBLOCK ? ERROR_LOCK_VIOLATION : Win32ErrorFromErrno(errno));
        return false;
    }
}

bool PlainFile::Unlock()
{
    if (::flock(m_fd, LOCK_UN) == 0)
        return true;
    SetLastErrorFromErrno(errno);
    return false;
}

// Sets the size to the current position, so Seek comes first. A position past the end extends the
// file with zeros.
bool PlainFile::Truncate()
{
    const off_t at = ::lseek(m_fd, 0, SEEK_CUR);
    if (at >= 0 && ::ftruncate(m_fd, at) == 0)
        return true;
    SetLastErrorFromErrno(errno);
    return false;
}

HANDLE OpenPlainFile(const std::wstring& name, DWORD access, DWORD share, DWORD creation, DWORD attributes)
{
    // With O_APPEND each write lands at the end of the file, whatever Seek set before.
    const bool appendOnly = (access & FILE_APPEND_DATA) && !(access & GENERIC_WRITE);
    if (appendOnly)
        access |= GENERIC_WRITE; // writing, as far as sharing and truncation go

    std::string path = MapPath(name);
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // The range test relies on the creation values running consecutively from CREATE_NEW to
    // TRUNCATE_EXISTING.
    if (creation < CREATE_NEW || creation > TRUNCATE_EXISTING || (creation == TRUNCATE_EXISTING && !(access & GENERIC_WRITE))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    int mode = (access & GENERIC_WRITE) ? ((access & GENERIC_READ) ? O_RDWR : O_WRONLY) : O_RDONLY;
    int flags = mode | (appendOnly ? O_APPEND : 0);
    // The two remaining values add no flag, so a missing file makes the open fail.
    if (creation == CREATE_NEW)
        flags |= O_CREAT | O_EXCL;
    else if (creation == CREATE_ALWAYS || creation == OPEN_ALWAYS)
        flags |= O_CREAT;
    // What may write or create goes where the name says, never where a link
    // planted in its way points (writeplace.h); a read follows links unless
    // asked not to.
    const bool writes = (access & GENERIC_WRITE) || creation != OPEN_EXISTING;
    // Filled only when writing or creating; below, its presence decides both how the file is
    // opened and where the error comes from.
    std::optional<WritePlace> place;
    struct stat before;
    bool existed;
    if (writes) {
        place.emplace(path);
        if (!place->Reached()) {
            SetLastError(place->Error());
            return INVALID_HANDLE_VALUE;
        }
        existed = place->Look(before);
    } else {
        existed = ::stat(path.c_str(), &before) == 0;
    }
    if (existed && S_ISDIR(before.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (attributes & FILE_FLAG_OPEN_REPARSE_POINT)
        flags |= O_NOFOLLOW;
    DWORD refused = ERROR_SUCCESS;
    int fd = place ? place->Open(flags, 0666) : OpenRegularFile(AT_FDCWD, path, flags, 0666, refused);
    if (fd < 0) {
        // Kept at once, because IsLink and ParentExists make system calls that can change errno.
        int e = errno;
        if (place)
            SetLastError(place->Error());
        else if (refused)
            SetLastError(refused);
        else if (e == ELOOP && (flags & O_NOFOLLOW) && IsLink(path))
            SetLastError(ERROR_STOPPED_ON_SYMLINK);
        else if (e == ENOENT && !ParentExists(path))
            SetLastError(ERROR_PATH_NOT_FOUND);
        else
            SetLastErrorFromErrno(e);
        return INVALID_HANDLE_VALUE;
    }
    // The identity is taken from the descriptor, as the name may have come to mean another file
    // since the look above, or the file may have just been created.
    struct stat st;
    ::fstat(fd, &st);
    // Sharing is checked before anything is truncated.
    if (!PlainFile::SharingAllows(st.st_dev, st.st_ino, access, share)) {
        ::close(fd);
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    if ((creation == CREATE_ALWAYS || creation == TRUNCATE_EXISTING) && st.st_size > 0 && ::ftruncate(fd, 0) != 0) {
        int e = errno;
        ::close(fd);
        SetLastErrorFromErrno(e);
        return INVALID_HANDLE_VALUE;
    }
    // From here the PlainFile owns the descriptor, and its constructor enters the open in the
    // share table.
    HANDLE h = RegisterHandle(std::make_shared<PlainFile>(fd, access, share, st.st_dev, st.st_ino));
    // Opening an existing file where one could have been created says so.
    SetLastError(existed && (creation == CREATE_ALWAYS || creation == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

} // namespace platform
