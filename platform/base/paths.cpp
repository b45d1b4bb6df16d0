/*
 * Turns Windows-style path text into POSIX paths below a per-user root, and answers the Windows
 * calls for full paths and the system folder. Parse sorts a name by its opening characters,
 * Components resolves "." and ".." on the text alone, and the public functions join the pieces in
 * the form each one returns. The environment and the current folder are read afresh whenever
 * needed, so results can change between calls. MapPath also creates the drive's folder on disk.
 */
#include "platform/base/paths.h"

#include "platform/base/handles.h"
#include "platform/base/text.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <dlfcn.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

enum class PathKind { Empty, Device, Drive, Posix, Relative };

struct ParsedPath {
    PathKind kind = PathKind::Empty;
    wchar_t drive = L'c';
    std::wstring rest; // without the drive or leading separator
};

bool IsSep(wchar_t c) { return c == L'\\' || c == L'/'; }

// The order of the tests matters: a doubled separator must be caught before the single backslash,
// or "\\server\share" would pass for a path on drive C. "C:x" and "C:\x" both give drive c and
// rest "x", as no current folder is kept per drive.
ParsedPath Parse(std::wstring_view s)
{
    ParsedPath p;
    if (s.empty())
        return p;
    if (s.substr(0, 4) == L"\\\\?\\")
        s.remove_prefix(4);
    if (s.size() >= 2 && IsSep(s[0]) && IsSep(s[1])) {
        p.kind = PathKind::Device; // "\\.\COM3", UNC shares: no plain file
        return p;
    }
    if (s.size() >= 2 && s[1] == L':' && ((s[0] >= L'a' && s[0] <= L'z') || (s[0] >= L'A' && s[0] <= L'Z'))) {
        p.kind = PathKind::Drive;
        p.drive = ToLowerChar(s[0]);
        s.remove_prefix(2);
        while (!s.empty() && IsSep(s.front()))
            s.remove_prefix(1);
        p.rest = s;
        return p;
    }
    if (s[0] == L'\\') {
        p.kind = PathKind::Drive;
        while (!s.empty() && IsSep(s.front()))
            s.remove_prefix(1);
        p.rest = s;
        return p;
    }
    // The leading slash stays in the rest here, since MapPath hands it on as the whole path.
    p.kind = s[0] == L'/' ? PathKind::Posix : PathKind::Relative;
    p.rest = s;
    return p;
}

std::wstring Slashes(std::wstring s)
{
    for (auto& c : s)
        if (c == L'\\')
            c = L'/';
    return s;
}

// The root among them: no group or other user may write it, whatever the
// umask lets through (a program that runs what its registry names refuses
// a root they may).
void MakeDirs(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) == 0)
        return;
    // "/a/b" gives mkdir of "/a", then of "/a/b". Results are ignored because parents that exist
    // already fail with EEXIST; a folder that could not be made shows later, when opening
    // something below it fails.
    for (std::size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/')
            ::mkdir(path.substr(0, i).c_str(), 0755);
}

// The current folder; empty when it has no name (it was removed).
std::string CurrentFolder()
{
    char buf[PATH_MAX];
    return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

std::string ExecutablePath()
{
    char buf[PATH_MAX];
    // readlink writes no terminating null, so the text is built from the count it returns.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// Lexical normalisation: components split at either separator, "." dropped,
// ".." removes the one before it (never above the root).
std::vector<std::wstring> Components(std::wstring_view s)
{
    std::vector<std::wstring> parts;
    std::wstring cur;
    auto flush = [&] {
        if (cur.empty() || cur == L".") {
        } else if (cur == L"..") {
            if (!parts.empty())
                parts.pop_back();
        } else {
            parts.push_back(cur);
        }
        cur.clear();
    };
    for (wchar_t c : s) {
        if (IsSep(c))
            flush();
        else
            cur += c;
    }
    flush();
    return parts;
}

} // namespace

std::string RootFolder()
{
    // A variable that is set but empty counts as unset, here and below. This one is the root
    // itself; the others lead to a parent folder.
    if (const char* r = std::getenv("ZELDTM_ROOT"); r && *r)
        return r;
    std::string base;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) {
        base = x;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            struct passwd* pw = ::getpwuid(::getuid());
            home = pw ? pw->pw_dir : "/tmp";
        }
        base = std::string(home) + "/.local/share";
    }
    return base + "/zeldtm";
}

std::string ModuleFolderOf(const void* address)
{
    Dl_info info{};
    std::string file;
    // dladdr may report the main program by the name it was started with, which can be relative,
    // so only an absolute name is taken; otherwise the link in /proc decides.
    if (address && ::dladdr(address, &info) && info.dli_fname && info.dli_fname[0] == '/')
        file = info.dli_fname;
    if (file.empty())
        file = ExecutablePath();
    auto slash = file.rfind('/');
    return slash == std::string::npos ? std::string("./") : file.substr(0, slash + 1);
}

std::string MapPath(std::wstring_view name)
{
    ParsedPath p = Parse(name);
    switch (p.kind) {
    case PathKind::Empty:
    case PathKind::Device:
        return std::string();
    case PathKind::Drive: {
        std::string drive = RootFolder() + "/drive_" + static_cast<char>(p.drive);
        MakeDirs(drive);
        // ".." stops at the drive's root, as on the system the path comes
        // from: no drive path leads out of the root.
        std::string mapped = drive + "/";
        const std::vector<std::wstring> parts = Components(p.rest);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i)
                mapped += '/';
            mapped += ToUtf8(parts[i]);
        }
        // A trailing separator is kept: "C:\a\" ends in "drive_c/a/". Without components the text
        // ends in a slash already.
        if (!parts.empty() && IsSep(p.rest.back()))
            mapped += '/';
        return mapped;
    }
    case PathKind::Posix:
    case PathKind::Relative: // the system resolves it from the current folder
        // Components is not applied, so ".." stays in the text for the system to resolve, links
        // included.
        return ToUtf8(Slashes(p.rest));
    }
    return std::string();
}

std::wstring TypedFolder(std::wstring_view typed)
{
    while (!typed.empty() && std::iswspace(typed.front()))
        typed.remove_prefix(1);
    while (!typed.empty() && std::iswspace(typed.back()))
        typed.remove_suffix(1);
    if (typed.empty())
        return std::wstring();
    const ParsedPath p = Parse(typed);
    if (p.kind == PathKind::Device)
        return std::wstring(typed);
    // Without a drive (relative, or from the root as "\x" and "/x" are on
    // the system the names come from) the drive is C, whose root the rest
    // starts from.
    std::wstring folder = std::wstring(1, ToUpperChar(p.drive)) + L":";
    for (const auto& c : Components(p.rest)) {
        folder += L'\\';
        folder += c;
    }
    // A bare "C:" means the drive's current folder on Windows, so the root needs its backslash.
    if (folder.size() == 2)
        folder += L'\\';
    return folder;
}

} // namespace platform

// Returns the length without the terminating null on success, the size needed including it when
// the buffer is missing or too small, and 0 with the last error set on failure. The name itself is
// not looked up on disk, so it need not exist.
DWORD GetFullPathNameW(LPCWSTR name, DWORD n, LPWSTR buffer, LPWSTR* filePart)
{
    if (filePart)
        *filePart = nullptr;
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    std::wstring_view s(name);
    bool trailing = platform::IsSep(s.back());
    platform::ParsedPath p = platform::Parse(s);
    std::wstring full;
    if (p.kind == platform::PathKind::Device) {
        full = s; // left as given
    } else if (p.kind == platform::PathKind::Drive) {
        full = std::wstring(1, platform::ToUpperChar(p.drive)) + L":";
        for (const auto& c : platform::Components(p.rest))
            full += L"\\" + c;
        // One backslash serves both cases: "C:\" is a bare root with a trailing separator, yet
        // must not end in two.
        if (full.size() == 2 || trailing)
            full += L"\\";
    } else {
        std::wstring base;
        if (p.kind == platform::PathKind::Relative) {
            const std::string current = platform::CurrentFolder();
            if (current.empty()) {
                SetLastError(ERROR_PATH_NOT_FOUND);
                return 0;
            }
            base = platform::FromUtf8(current) + L"/";
        }
        // The current folder is resolved together with the name, so ".." can climb out of it:
        // "..\x" from /home/u gives "/home/x".
        for (const auto& c : platform::Components(base + p.rest))
            full += L"/" + c;
        if (full.empty() || trailing)
            full += L"/";
    }
    auto len = static_cast<DWORD>(full.size());
    if (!buffer || n <= len)
        return len + 1;
    std::memcpy(buffer, full.c_str(), (full.size() + 1) * sizeof(wchar_t));
    // A name that ends in a separator has no last component, and filePart stays null.
    if (filePart && !platform::IsSep(full.back())) {
        auto pos = full.find_last_of(L"\\/");
        *filePart = buffer + (pos == std::wstring::npos ? 0 : pos + 1);
    }
    return len;
}

UINT GetSystemDirectoryW(LPWSTR buffer, UINT size)
{
    static const wchar_t kDir[] = L"C:\\Windows\\system32";
    // This is 19, the null taken off: a size of 19 is answered with 20, a size of 20 gets the text
    // and 19.
    constexpr UINT len = sizeof(kDir) / sizeof(wchar_t) - 1;
    if (!buffer || size <= len)
        return len + 1;
    std::memcpy(buffer, kDir, sizeof(kDir));
    return len;
}
