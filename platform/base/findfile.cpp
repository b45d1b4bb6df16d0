// FindFirstFileW / FindNextFileW / FindClose over a folder listing taken
// when the search starts.
#include "platform/base/errors.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// A listing made in full by FindFirstFileW. Only the read position moves after the handle is
// registered, and the lock guards that.
class FindSearch : public KernelObject {
public:
    std::mutex lock;
    std::vector<WIN32_FIND_DATAW> entries;
    std::size_t next = 0;
};

// A FILETIME holds the count in two halves, low first. One second and 250 ns past 1970 gives
// 11644473601 * 10000000 + 2, since the division drops the odd 50 ns.
FILETIME ToFileTime(const struct timespec& ts)
{
    // 100 ns steps since 1601-01-01.
    ULONGLONG t = (static_cast<ULONGLONG>(ts.tv_sec) + 11644473600ull) * 10000000ull + static_cast<ULONGLONG>(ts.tv_nsec) / 100;
    return {static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
}

// Returns false for an entry that cannot be described, and the search then leaves it out. stat
// follows links, so a link shows its target's data and a dangling one is not listed.
bool Fill(const std::string& path, const std::wstring& name, WIN32_FIND_DATAW& data)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || name.size() >= MAX_PATH)
        return false;
    std::memset(&data, 0, sizeof(data));
    if (S_ISDIR(st.st_mode)) {
        data.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    } else {
        data.dwFileAttributes = FILE_ATTRIBUTE_ARCHIVE;
        if (::access(path.c_str(), W_OK) != 0)
            data.dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
        // A size of 0x140000000 bytes gives high 1 and low 0x40000000.
        auto size = static_cast<ULONGLONG>(st.st_size);
        data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
        data.nFileSizeLow = static_cast<DWORD>(size);
    }
    data.ftCreationTime = ToFileTime(st.st_ctim);
    data.ftLastAccessTime = ToFileTime(st.st_atim);
    data.ftLastWriteTime = ToFileTime(st.st_mtim);
    std::memcpy(data.cFileName, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
    return true;
}

// True for the root prefix, one drive character and the closing slash: with the root "/r",
// "/r/drive_c/" matches and "/r/drive_c/x/" is too long. The slash must already be there.
bool IsDriveRoot(const std::string& folder)
{
    std::string root = RootFolder() + "/drive_";
    return folder.size() == root.size() + 2 && folder.compare(0, root.size(), root) == 0 && folder.back() == '/';
}

} // namespace
} // namespace platform

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data)
{
    if (!pattern || !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::wstring p(pattern);
    auto sep = p.find_last_of(L"\\/");
    // With no separator a drive prefix still counts as the folder: "C:*.txt" splits into "C:" and
    // "*.txt", while a plain "*.txt" searches ".".
    std::wstring folderName = sep == std::wstring::npos ? (p.size() >= 2 && p[1] == L':' ? p.substr(0, 2) : L".") : p.substr(0, sep + 1);
    std::wstring mask = sep == std::wstring::npos ? (p.size() >= 2 && p[1] == L':' ? p.substr(2) : p) : p.substr(sep + 1);
    std::string folder = platform::MapPath(folderName);
    if (folder.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    if (folder.back() != '/')
        folder += '/';
    // In Win32 "*.*" means every name, also one without a dot.
    if (mask == L"*.*")
        mask = L"*";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : platform::Win32ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    auto search = std::make_shared<platform::FindSearch>();
    bool driveRoot = platform::IsDriveRoot(folder);
    while (struct dirent* e = ::readdir(dir)) {
        std::string n = e->d_name;
        // On Windows the root of a drive lists no "." or "..", though other folders do.
        if (driveRoot && (n == "." || n == ".."))
            continue;
        std::wstring wn = platform::FromUtf8(n);
        WIN32_FIND_DATAW entry;
        // A pattern that ends in a separator has an empty mask and finds nothing. Fill comes last,
        // so only matching names cost a stat.
        if (!mask.empty() && platform::WildcardMatches(mask, wn) && platform::Fill(folder + n, wn, entry))
            search->entries.push_back(entry);
    }
    ::closedir(dir);
    if (search->entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // readdir promises no order, so the names are sorted without regard to case.
    std::sort(search->entries.begin(), search->entries.end(), [](const WIN32_FIND_DATAW& a, const WIN32_FIND_DATAW& b) {
        return platform::ToLower(a.cFileName) < platform::ToLower(b.cFileName);
    });
    *data = search->entries[0];
    search->next = 1;
    return platform::RegisterHandle(search);
}

// The lock lets threads share one search without getting the same entry twice. Past the end, each
// further call reports ERROR_NO_MORE_FILES again.
BOOL FindNextFileW(HANDLE h, LPWIN32_FIND_DATAW data)
{
    auto search = platform::LookupHandleAs<platform::FindSearch>(h);
    if (!search || !data) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(search->lock);
    if (search->next >= search->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *data = search->entries[search->next++];
    return TRUE;
}

// The type is checked first, so a handle of another kind is refused and stays open.
BOOL FindClose(HANDLE h)
{
    if (!platform::LookupHandleAs<platform::FindSearch>(h) || !platform::CloseRegisteredHandle(h)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
