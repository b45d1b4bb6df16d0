#include "platform/base/regularfile.h"

#include "platform/base/errors.h"
#include "platform/base/text.h"

#include <cerrno>
#include <fcntl.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::uint64_t kKB = 1024;
constexpr std::uint64_t kMB = 1024 * kKB;

// The bound of each kind: a small multiple of the largest file of the kind
// the system writes (or ships), so that a sound file never meets it and a
// file just under it still loads in a moment (some milliseconds). The names
// are those the system gives its files ('*' stands for any text).
struct Bound {
    FileKind kind;
    std::uint64_t bytes;
    const wchar_t* holds;
    const wchar_t* names[3];
};

const Bound kBounds[] = {
    // 2.3 KB as written at first; some 16 KB with every path at its longest.
    {FileKind::Settings, 64 * kKB, L"a settings file", {L"TalvorenSettings.xml"}},
    // 130 bytes a DTM: a full bus (247 sensors on one line) some 32 KB,
    // twice that with long system tags.
    {FileKind::ProjectIndex, 256 * kKB, L"a project index", {L"project.xml"}},
    // 3.1 KB a sensor's, 1.9 KB the link's; some 8 KB with long texts.
    {FileKind::DataSet, 64 * kKB, L"a data set", {L"*.dataset"}},
    // 20 KB: what one build registers.
    {FileKind::Registry, 128 * kKB, L"a registry", {L"registry.txt"}},
    // 172 KB: English, its texts merged in.
    {FileKind::LanguageList, 1 * kMB, L"a language list", {L"LanguageList*.xml", L"Language_*.xml"}},
    // 1.8 KB the largest.
    {FileKind::ModuleDocument, 16 * kKB, L"a module's own document", {L"SensorList.xml", L"CommDTMSettings.xml", L"SensorDTMSettings.xml"}},
    // A few levels of a few lines each.
    {FileKind::OperatorLevels, 16 * kKB, L"an operator-level file", {L"talvoren.xml"}},
    // 9 KB the largest shipped.
    {FileKind::Picture, 64 * kKB, L"a picture", {L"*.bmp", L"*.ico"}},
    // A line of some 40 bytes for each of a bus's 247 addresses.
    {FileKind::OwedAnswers, 64 * kKB, L"a port's owed answers", {L"*.owed"}},
    // 5 KB the largest schema; the bound of any XML document read by name
    // that the table does not name.
    {FileKind::Document, 1 * kMB, L"a document of the system", {}},
};

const Bound& BoundOf(FileKind kind)
{
    for (const Bound& bound : kBounds)
        if (bound.kind == kind)
            return bound;
    return kBounds[std::size(kBounds) - 1];
}

std::wstring SizeText(std::uint64_t bytes)
{
    if (bytes % kMB == 0)
        return std::to_wstring(bytes / kMB) + L" MB";
    if (bytes % kKB == 0)
        return std::to_wstring(bytes / kKB) + L" KB";
    return std::to_wstring(bytes) + L" bytes";
}

} // namespace

DWORD RefusalOf(const struct stat& st, bool writes)
{
    if (S_ISREG(st.st_mode))
        return writes && st.st_nlink > 1 ? ERROR_TOO_MANY_LINKS : ERROR_SUCCESS;
    if (S_ISDIR(st.st_mode))
        return ERROR_ACCESS_DENIED;
    if (S_ISFIFO(st.st_mode))
        return ERROR_BAD_PIPE;
    if (S_ISSOCK(st.st_mode))
        return ERROR_BAD_FILE_TYPE;
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return ERROR_BAD_DEV_TYPE;
    return ERROR_SUCCESS; // a link the open is told not to follow: its own error
}

namespace {

// What stands at the name, as the open would find it.
DWORD RefusalAt(int folder, const std::string& name, int flags, bool writes)
{
    struct stat st;
    if (::fstatat(folder, name.c_str(), &st, (flags & O_NOFOLLOW) ? AT_SYMLINK_NOFOLLOW : 0) != 0)
        return ERROR_SUCCESS;
    return RefusalOf(st, writes);
}

} // namespace

std::uint64_t ReadBoundOf(FileKind kind) { return BoundOf(kind).bytes; }

FileKind KindOfFile(std::wstring_view path)
{
    const std::size_t slash = path.find_last_of(L"\\/");
    const std::wstring_view name = slash == std::wstring_view::npos ? path : path.substr(slash + 1);
    for (const Bound& bound : kBounds)
        for (const wchar_t* pattern : bound.names)
            if (pattern && WildcardMatches(pattern, name))
                return bound.kind;
    return FileKind::Document;
}

std::wstring TooLargeText(FileKind kind)
{
    const Bound& bound = BoundOf(kind);
    return L"larger than " + SizeText(bound.bytes) + L", more than " + bound.holds + L" holds";
}

int OpenRegularFile(int folder, const std::string& name, int flags, unsigned mode, DWORD& refused)
{
    refused = ERROR_SUCCESS;
    const bool writes = (flags & O_ACCMODE) != O_RDONLY;
    // A new file's open finds nothing to look at (or fails as it must).
    const bool creates = (flags & O_CREAT) && (flags & O_EXCL);
    // Refused before it is opened where that can be told: the open of some
    // devices does something by itself.
    if (!creates && (refused = RefusalAt(folder, name, flags, writes)) != ERROR_SUCCESS)
        return -1;
    const int fd = ::openat(folder, name.c_str(), (flags & ~O_TRUNC) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) {
        // A FIFO without a reader or a socket fails to open for writing:
        // say what it is rather than why the open failed.
        const int error = errno;
        if (!creates)
            refused = RefusalAt(folder, name, flags, false);
        errno = error;
        return -1;
    }
    // Something else may have been put there meanwhile.
    struct stat st;
    if (::fstat(fd, &st) != 0 || (refused = RefusalOf(st, writes)) != ERROR_SUCCESS) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    int error = 0;
    if (!(flags & O_NONBLOCK)) {
        const int now = ::fcntl(fd, F_GETFL);
        if (now < 0 || ::fcntl(fd, F_SETFL, now & ~O_NONBLOCK) != 0)
            error = errno;
    }
    if (!error && (flags & O_TRUNC) && writes && st.st_size > 0 && ::ftruncate(fd, 0) != 0)
        error = errno;
    if (error) {
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool ReadToEnd(int fd, std::uint64_t limit, std::string& bytes, DWORD& error)
{
    error = ERROR_SUCCESS;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = Win32ErrorFromErrno(errno);
            return false;
        }
        if (n == 0)
            return true;
        if (bytes.size() + static_cast<std::size_t>(n) > limit) { // grew while it was read
            error = ERROR_FILE_TOO_LARGE;
            return false;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

bool ReadRegularFile(const std::string& path, std::uint64_t limit, std::string& bytes, DWORD& error)
{
    bytes.clear();
    const int fd = OpenRegularFile(AT_FDCWD, path, O_RDONLY, 0, error);
    if (fd < 0) {
        if (!error)
            error = Win32ErrorFromErrno(errno);
        return false;
    }
    struct stat st;
    bool read = false;
    if (::fstat(fd, &st) != 0)
        error = Win32ErrorFromErrno(errno);
    else if (static_cast<std::uint64_t>(st.st_size) > limit)
        error = ERROR_FILE_TOO_LARGE; // not read: the bound keeps it out of memory
    else {
        bytes.reserve(static_cast<std::size_t>(st.st_size));
        read = ReadToEnd(fd, limit, bytes, error);
    }
    ::close(fd);
    if (!read)
        bytes.clear();
    return read;
}

} // namespace platform
