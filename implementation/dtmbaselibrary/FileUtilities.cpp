#include "FileUtilities.h"

#include "BaseException.h"
#include "IdGenerator.h"

#include "platform/base/errors.h"
#include "platform/base/fileaccess.h"
#include "platform/base/filereplacement.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/base/regularfile.h"

#include <algorithm>

namespace {

bool EndsWith(const std::wstring& text, wchar_t c) { return !text.empty() && text.back() == c; }

// The full path of the module and where its file name starts; false when
// the module is unknown.
bool ModuleFullPath(HMODULE module, std::wstring& full, std::size_t& fileStart)
{
    wchar_t name[MAX_PATH];
    if (GetModuleFileNameW(module, name, MAX_PATH) == 0)
        return false;
    wchar_t buffer[MAX_PATH];
    wchar_t* filePart = nullptr;
    if (GetFullPathNameW(name, MAX_PATH, buffer, &filePart) == 0 || !filePart)
        return false;
    full = buffer;
    fileStart = static_cast<std::size_t>(filePart - buffer);
    return true;
}

} // namespace

bool FileExists(const _bstr_t& path) { return GetFileAttributesW(path.str().c_str()) != INVALID_FILE_ATTRIBUTES; }

DWORD WholeFileRefusal(const _bstr_t& path, std::wstring& reason)
{
    reason.clear();
    const std::wstring name = path.str();
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        reason = CBaseException(L"", L"", error).GetDescription().str();
        return error;
    }
    DWORD high = 0;
    const DWORD low = GetFileSize(file, &high);
    CloseHandle(file);
    const platform::FileKind kind = platform::KindOfFile(name);
    if ((static_cast<std::uint64_t>(high) << 32 | low) <= platform::ReadBoundOf(kind))
        return ERROR_SUCCESS;
    reason = L"it is " + platform::TooLargeText(kind);
    return ERROR_FILE_TOO_LARGE;
}

std::wstring PictureRefusal(const _bstr_t& path)
{
    std::wstring why;
    if (!FileExists(path) || WholeFileRefusal(path, why) == ERROR_SUCCESS)
        return {};
    return path.str() + L" (" + why + L")";
}

std::wstring MissingFileReason(const _bstr_t& path)
{
    // Opened to be written, as the file would be made: nothing is made,
    // and the open meets what stands in the way first.
    HANDLE file = CreateFileW(path.str().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    DWORD error = ERROR_FILE_NOT_FOUND;
    if (file == INVALID_HANDLE_VALUE)
        error = GetLastError();
    else
        CloseHandle(file); // put there meanwhile
    return CBaseException(L"", L"", error).GetDescription().str();
}

_bstr_t CombinePath(const _bstr_t& folder, const _bstr_t& file)
{
    std::wstring result = folder.length() ? folder.str() : std::wstring(L".\\");
    // A folder of this system may end with its own separator, the slash.
    if (!EndsWith(result, L'\\') && !EndsWith(result, L'/'))
        result += L'\\';
    return _bstr_t(result + file.str());
}

_bstr_t CombineSlashPath(const _bstr_t& base, const _bstr_t& tail)
{
    std::wstring result = base.str();
    if (!EndsWith(result, L'/'))
        result += L'/';
    return _bstr_t(result + tail.str());
}

bool CreateFolders(const std::wstring& folder, std::wstring& failed, DWORD& error)
{
    std::wstring path = folder;
    if (!EndsWith(path, L'\\') && !EndsWith(path, L'/'))
        path += L'\\';
    for (std::size_t at = 1; at < path.size(); ++at) {
        if (path[at] != L'\\' && path[at] != L'/')
            continue;
        const std::wstring level = path.substr(0, at + 1);
        // A file, or a link to no folder, where the path needs a folder is
        // said as such, not as a path that is not there. (A link to a
        // folder is refused by what is written through it, naming it.)
        const DWORD attributes = GetFileAttributesW(path.substr(0, at).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            error = attributes & FILE_ATTRIBUTE_REPARSE_POINT ? ERROR_CANT_ACCESS_FILE : ERROR_DIRECTORY;
            failed = level;
            return false;
        }
        if (!CreateDirectoryW(level.c_str(), nullptr)) {
            // The cause is the make's, read before another call replaces it.
            error = GetLastError();
            if (FileExists(_bstr_t(level.c_str())))
                continue; // made meanwhile
            failed = level;
            return false;
        }
    }
    return true;
}

_bstr_t GetModuleFolder(HMODULE module)
{
    std::wstring full;
    std::size_t start = 0;
    if (!ModuleFullPath(module, full, start))
        return _bstr_t(L"");
    return _bstr_t(full.substr(0, start));
}

_bstr_t GetModuleBaseName(HMODULE module)
{
    std::wstring full;
    std::size_t start = 0;
    if (!ModuleFullPath(module, full, start))
        return _bstr_t(L"");
    std::wstring name = full.substr(start);
    std::size_t dot = name.rfind(L'.');
    return _bstr_t(dot == std::wstring::npos ? name : name.substr(0, dot));
}

bool WriteAllBytes(HANDLE file, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return true;
}

namespace {

// True when the file exists and holds exactly the bytes.
bool HoldsBytes(const std::wstring& path, const std::string& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD high = 0;
    const DWORD size = GetFileSize(file, &high);
    bool same = size != INVALID_FILE_SIZE && high == 0 && size == bytes.size();
    // One read more than the bytes: a file that grew meanwhile differs.
    std::string held(bytes.size() + 1, '\0');
    std::size_t done = 0;
    while (same && done < held.size()) {
        DWORD read = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(held.size() - done, 1u << 20));
        if (!ReadFile(file, held.data() + done, chunk, &read, nullptr))
            same = false;
        else if (read == 0)
            break;
        done += read;
    }
    CloseHandle(file);
    return same && done == bytes.size() && held.compare(0, done, bytes) == 0;
}

} // namespace

bool ReplaceFileContents(const std::wstring& target, const std::string& bytes, DWORD& error)
{
    // A file that holds the bytes already is left as it is: writing it again
    // changes nothing but costs a flush to the disk.
    if (HoldsBytes(target, bytes))
        return true;
    platform::FileReplacement file(target, platform::FileReplacement::Links::Replaced, platform::FileReplacement::Earlier::Settings);
    if (file.Begin() && file.Write(bytes.data(), bytes.size()) && file.Commit())
        return true;
    error = file.Error();
    return false;
}
