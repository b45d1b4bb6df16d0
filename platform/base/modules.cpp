/*
 * Answers the Win32 module calls through the dynamic loader. A load tries the built-in modules,
 * then for a bare name the libraries already in memory, then looks for a file. A data-file request
 * ends there with a made-up handle, while a code load must pass the folder check before dlopen.
 * Made-up handles and the permitted folder live in one locked table, and real handles are load
 * addresses that dladdr can confirm. The text of a load failure is kept per thread beside the last
 * error.
 */
#include "platform/base/modules.h"

#include "platform/base/errors.h"
#include "platform/base/handles.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"

#include <cerrno>
#include <climits>
#include <cwctype>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

struct DataModule {
    std::string path;
};

struct BuiltinModule {
    std::wstring name; // lower case, without ".dll"
    std::map<std::string, FARPROC> procedures;
};

// The lock guards all the fields. It is not recursive, so a function that takes it must not be
// called with it held.
struct ModuleTable {
    std::mutex lock;
    std::map<std::uintptr_t, DataModule> dataFiles;
    // One counter serves data files and built-ins. It is raised by 0x10 before use, so the first
    // handle is 0x22 for a data file or 0x26 for a built-in, and the low four bits stay free for
    // the mark.
    std::uintptr_t nextData = 0x10;
    std::map<std::uintptr_t, BuiltinModule> builtins;
    // The real path (with its trailing slash) of the one folder code loads
    // from; empty: any.
    std::string codeFolder;
};

ModuleTable& Table()
{
    // Never deleted, so calls made while static destructors run at exit still find a live table.
    static ModuleTable* table = new ModuleTable;
    return *table;
}

thread_local std::wstring t_loadError;

// Only its address matters: it lies in the library this is compiled into, and Locate uses it to
// find that library's folder.
const char kAnchor = 0;

// stat follows links, so a link to a regular file counts; a folder with a library's name does not.
bool FileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The suffix must be given in lower case, as only the characters of s are lowered.
bool EndsWithIgnoreCase(const std::string& s, const char* suffix)
{
    std::size_t n = std::strlen(suffix);
    if (s.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i])
            return false;
    return true;
}

// The file names a module name may stand for.
std::vector<std::string> Candidates(const std::string& path)
{
    // The name as given comes first, so an existing ".dll" file wins. "/a/Foo.DLL" also yields
    // "/a/Foo.so", with the case of the stem kept.
    std::vector<std::string> out{path};
    if (EndsWithIgnoreCase(path, ".dll"))
        out.push_back(path.substr(0, path.size() - 4) + ".so");
    return out;
}

std::string BaseName(const std::string& path)
{
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Cuts at the last dot only: "x.so.1" becomes "x.so".
std::string Stem(const std::string& name)
{
    auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string ExecutablePath()
{
    char buf[PATH_MAX];
    // readlink writes no terminator, so the string is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

struct LoadedObject {
    HMODULE module;
    std::string path;
};

// Lists the program and its shared libraries in the loader's order, with the program first;
// GetModuleHandleExW relies on that for a null name. Objects whose base address cannot be found
// are left out.
std::vector<LoadedObject> LoadedObjects()
{
    std::vector<LoadedObject> out;
    dl_iterate_phdr(
        [](struct dl_phdr_info* info, size_t, void* data) -> int {
            for (int i = 0; i < info->dlpi_phnum; ++i)
                if (info->dlpi_phdr[i].p_type == PT_LOAD) {
                    // An address inside a loaded segment is used because dlpi_addr alone is only
                    // an offset, and is 0 for a program linked at a fixed address.
                    auto* where = reinterpret_cast<const void*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
                    HMODULE m = ModuleFromAddress(where);
                    // The program is listed without a name; the kernel's vDSO
                    // under a bare one (no file: skipped).
                    const char* name = info->dlpi_name ? info->dlpi_name : "";
                    if (*name && *name != '/')
                        break;
                    std::string path = *name ? std::string(name) : ExecutablePath();
                    if (m)
                        static_cast<std::vector<LoadedObject>*>(data)->push_back({m, path});
                    // One loaded segment is enough to identify the object, so each is listed at
                    // most once.
                    break;
                }
            return 0;
        },
        &out);
    return out;
}

// Compares without case, first the full file names, then the stems. For a loaded "Foo.so", "foo"
// and "FOO.DLL" match, but "foo.ocx" does not, although its stem is the same.
bool SameModuleName(const std::string& loadedPath, const std::string& wanted)
{
    std::wstring have = ToLower(FromUtf8(BaseName(loadedPath)));
    std::wstring want = ToLower(FromUtf8(wanted));
    if (have == want)
        return true;
    std::wstring haveStem = ToLower(FromUtf8(Stem(BaseName(loadedPath))));
    std::wstring wantStem = want.find(L'.') == std::wstring::npos ? want : ToLower(FromUtf8(Stem(wanted)));
    bool wantHasExt = want.find(L'.') != std::wstring::npos;
    // "X" and "X.dll" both name X.so.
    return haveStem == wantStem && (!wantHasExt || EndsWithIgnoreCase(wanted, ".dll"));
}

// A path is compared as exact text, case included, in both its ".dll" and ".so" forms; links are
// not resolved. A bare name goes through SameModuleName. The first match in load order wins.
HMODULE FindLoaded(const std::string& nameOrPath)
{
    bool isPath = nameOrPath.find('/') != std::string::npos;
    for (const auto& o : LoadedObjects()) {
        if (isPath) {
            for (const auto& c : Candidates(nameOrPath))
                if (o.path == c)
                    return o.module;
        } else if (SameModuleName(o.path, nameOrPath)) {
            return o.module;
        }
    }
    return nullptr;
}

HMODULE Open(const std::string& path)
{
    ::dlerror();
    // RTLD_NOW makes a missing symbol fail here, where it can be reported, and not at a later
    // call.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        const char* why = ::dlerror();
        t_loadError = FromUtf8(why ? why : "cannot load");
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    struct link_map* map = nullptr;
    HMODULE module = nullptr;
    // l_ld points at the library's dynamic section, which lies inside its mapping, so dladdr turns
    // it into the same base address the other functions use as the HMODULE.
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map)
        module = ModuleFromAddress(map->l_ld);
    if (!module) {
        t_loadError = L"loaded, but its load address is unknown";
        SetLastError(ERROR_BAD_EXE_FORMAT);
    }
    return module; // the handle itself is dropped: the library stays loaded
}

// The file to load for a name, or empty.
std::string Locate(const std::wstring& name, const void* caller)
{
    // Bare names are mapped too, but only to reject those MapPath has no answer for; the search
    // below uses the name itself.
    std::string mapped = MapPath(name);
    if (mapped.empty())
        return std::string();
    // A colon also makes a name a path, so "C:x.dll" is not searched for in the folders.
    bool bare = name.find_first_of(L"\\/:") == std::wstring::npos;
    std::vector<std::string> folders;
    if (bare) {
        auto exe = ExecutablePath();
        folders.push_back(exe.substr(0, exe.rfind('/') + 1));
        folders.push_back(ModuleFolderOf(&kAnchor));
        folders.push_back(ModuleFolderOf(caller));
    } else {
        // The empty folder makes the loop below test the mapped path as it is.
        folders.push_back(std::string());
    }
    std::string file = bare ? ToUtf8(name) : mapped;
    // Both file names are tried in one folder before the next, so a ".so" beside the program is
    // taken before a ".dll" beside the caller.
    for (const auto& folder : folders)
        for (const auto& c : Candidates(folder + file))
            if (FileExists(c))
                return c;
    return std::string();
}

// The file to open for `path`: its real path, when code may load from
// there; else empty, and the last error and t_loadError say why.
std::string CodeFile(const std::string& path)
{
    std::string folder;
    {
        auto& t = Table();
        std::lock_guard<std::mutex> guard(t.lock);
        // Copied under the lock, so the file system work below runs without it.
        folder = t.codeFolder;
    }
    if (folder.empty())
        return path;
    // The real path is the one opened: what was looked at is what loads.
    char real[PATH_MAX];
    if (!::realpath(path.c_str(), real)) {
        t_loadError = FromUtf8(path + ": " + std::strerror(errno));
        SetLastError(ERROR_MOD_NOT_FOUND);
        return std::string();
    }
    const std::string file = real;
    // The folder ends in a slash, so "/opt/app/" does not match "/opt/app2/x.so". The second test
    // refuses subfolders: in "/opt/app/sub/x.so" a slash follows at position 12, past the 9
    // characters of the folder.
    if (file.compare(0, folder.size(), folder) != 0 || file.find('/', folder.size()) != std::string::npos) {
        t_loadError = FromUtf8("the library " + path + (file == path ? "" : " (" + file + ")") + " lies outside " +
                               folder.substr(0, folder.size() - 1) + ", the only folder this program loads code from");
        SetLastError(ERROR_ACCESS_DENIED);
        return std::string();
    }
    return file;
}

// Registration and lookup both use this key, so "COMCTL32.DLL" and "comctl32" meet. A name that is
// only ".dll" is kept, since cutting it would leave an empty key.
std::wstring BuiltinKey(std::wstring name)
{
    for (auto& c : name)
        c = static_cast<wchar_t>(std::towlower(c));
    if (name.size() > 4 && name.compare(name.size() - 4, 4, L".dll") == 0)
        name.resize(name.size() - 4);
    return name;
}

// A built-in module by name, or null.
HMODULE FindBuiltin(const std::wstring& name)
{
    auto& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    std::wstring key = BuiltinKey(name);
    for (const auto& [value, module] : t.builtins)
        if (module.name == key)
            return reinterpret_cast<HMODULE>(value);
    return nullptr;
}

// The caller must hold the table's lock, and may use the returned pointer only while it does:
// registering the name again replaces the procedures in place.
const BuiltinModule* BuiltinLocked(HMODULE module)
{
    auto& t = Table();
    auto it = t.builtins.find(reinterpret_cast<std::uintptr_t>(module));
    return it == t.builtins.end() ? nullptr : &it->second;
}

// The caller is an address in the calling module, used to search that module's folder. On failure
// the result is null and both the last error and t_loadError are set.
HMODULE Load(LPCWSTR name, DWORD flags, const void* caller)
{
    // Built-ins come before any file, so a file of the same name does not replace one, whatever
    // the flags.
    if (name && *name)
        if (HMODULE builtin = FindBuiltin(name))
            return builtin;
    t_loadError.clear();
    if (!name || !*name) {
        t_loadError = L"no module name";
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::wstring wname(name);
    bool bare = wname.find_first_of(L"\\/:") == std::wstring::npos;
    bool dataFile = flags & (LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE);
    // A data-file request skips this match, because it needs a handle that names a file and not a
    // load address.
    if (bare && !dataFile)
        if (HMODULE loaded = FindLoaded(ToUtf8(wname)))
            return loaded;
    std::string path = Locate(wname, caller);
    if (path.empty()) {
        t_loadError = L"file not found";
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    if (dataFile) {
        auto& t = Table();
        std::lock_guard<std::mutex> guard(t.lock);
        // Data-file handles have a low bit set, so they never look like a
        // load address.
        std::uintptr_t value = (t.nextData += 0x10) | 0x2;
        // Each request gets a handle of its own, even for a file already in the table.
        t.dataFiles[value] = {path};
        return reinterpret_cast<HMODULE>(value);
    }
    // An empty result means CodeFile has already set the error and its text.
    const std::string file = CodeFile(path);
    return file.empty() ? nullptr : Open(file);
}

// Writes the path only when it returns true.
bool IsDataModule(HMODULE module, std::string* path = nullptr)
{
    auto& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.dataFiles.find(reinterpret_cast<std::uintptr_t>(module));
    if (it == t.dataFiles.end())
        return false;
    if (path)
        *path = it->second.path;
    return true;
}

} // namespace

void LoadCodeOnlyFrom(const std::string& folder)
{
    char real[PATH_MAX];
    // A folder that cannot be resolved is kept as given. CodeFile compares real paths, so the
    // folder is resolved here in the same way.
    std::string path = ::realpath(folder.c_str(), real) ? std::string(real) : folder;
    // CodeFile's prefix test depends on this slash.
    if (path.empty() || path.back() != '/')
        path += '/';
    auto& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    t.codeFolder = path;
}

HMODULE RegisterBuiltinModule(const std::wstring& name, const std::map<std::string, FARPROC>& procedures)
{
    // FindBuiltin takes and releases the lock itself, so it must run before the lock is taken
    // here. The existing handle is kept, so callers that hold it see the new procedures.
    if (HMODULE existing = FindBuiltin(name)) {
        auto& t = Table();
        std::lock_guard<std::mutex> guard(t.lock);
        t.builtins[reinterpret_cast<std::uintptr_t>(existing)].procedures = procedures;
        return existing;
    }
    auto& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    // Like data files, never a load address: the low bits 0x6.
    std::uintptr_t value = (t.nextData += 0x10) | 0x6;
    t.builtins[value] = {BuiltinKey(name), procedures};
    return reinterpret_cast<HMODULE>(value);
}

HMODULE ModuleFromAddress(const void* address)
{
    Dl_info info{};
    if (!address || !::dladdr(address, &info) || !info.dli_fbase)
        return nullptr;
    return static_cast<HMODULE>(info.dli_fbase);
}

// A null module means the program. Data files are looked up before dladdr, as their handles are
// not addresses. The result is empty for a built-in or an unknown handle.
std::string ModulePath(HMODULE module)
{
    std::string path;
    if (!module)
        return ExecutablePath();
    if (IsDataModule(module, &path))
        return path;
    Dl_info info{};
    // Only the base address itself is a module handle; another address inside the library is
    // refused.
    if (!::dladdr(reinterpret_cast<const void*>(module), &info) || info.dli_fbase != module)
        return std::string();
    // Libraries are loaded by absolute path; only the program itself may be
    // listed under the relative name it was started by.
    if (info.dli_fname && info.dli_fname[0] == '/')
        return info.dli_fname;
    return ExecutablePath();
}

std::wstring LastLoadError() { return t_loadError; }

} // namespace platform

HMODULE LoadLibraryW(LPCWSTR name)
{
    // The return address has to be read in the exported function; inside Load it would point into
    // this library instead of the caller.
    return platform::Load(name, 0, __builtin_return_address(0));
}

// The file handle is ignored, and only the three data-file flags change what is done.
HMODULE LoadLibraryExW(LPCWSTR name, HANDLE, DWORD flags)
{
    return platform::Load(name, flags, __builtin_return_address(0));
}

BOOL FreeLibrary(HMODULE module)
{
    if (!module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE; // libraries stay loaded for the life of the process
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name)
{
    {
        // The block ends the lock before IsDataModule below, which takes the same lock and would
        // otherwise deadlock.
        auto& t = platform::Table();
        std::lock_guard<std::mutex> guard(t.lock);
        if (const auto* builtin = platform::BuiltinLocked(module)) {
            auto it = name ? builtin->procedures.find(name) : builtin->procedures.end();
            if (it == builtin->procedures.end()) {
                SetLastError(ERROR_PROC_NOT_FOUND);
                return nullptr;
            }
            return it->second;
        }
    }
    if (!name || platform::IsDataModule(module)) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    std::string path = platform::ModulePath(module);
    // RTLD_NOLOAD yields a handle only for a library already in memory, so a lookup loads nothing.
    // A null module searches the program and its global symbols, and the ownership test below is
    // then skipped.
    void* handle = module ? ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD) : ::dlopen(nullptr, RTLD_NOW);
    void* symbol = handle ? ::dlsym(handle, name) : nullptr;
    if (handle)
        ::dlclose(handle); // only drops the reference NOLOAD added
    // dlsym also searches the library's dependencies; only the module's own
    // symbols count.
    if (symbol && module && platform::ModuleFromAddress(symbol) != module)
        symbol = nullptr;
    if (!symbol) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

// Returns the length without the terminator, so a full copy gives less than size, and a result
// equal to size means truncation.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size)
{
    std::string path = platform::ModulePath(module);
    if (path.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    std::wstring w = platform::FromUtf8(path);
    if (!buffer || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Equal lengths are too long as well, because the terminator needs a place: 10 characters with
    // size 10 copy 9 and return 10.
    if (w.size() >= size) {
        // Truncated and terminated, as the system does.
        std::memcpy(buffer, w.data(), (size - 1) * sizeof(wchar_t));
        buffer[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(buffer, w.c_str(), (w.size() + 1) * sizeof(wchar_t));
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(w.size());
}

// Failure leaves the result null, with the last error set by GetModuleHandleExW.
HMODULE GetModuleHandleW(LPCWSTR name)
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, name, &module);
    return module;
}

BOOL GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* out)
{
    if (!out) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *out = nullptr;
    // With this flag the name is really an address, so this case must come before any that reads
    // it as text.
    if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
        *out = platform::ModuleFromAddress(reinterpret_cast<const void*>(name));
    } else if (!name) {
        auto objects = platform::LoadedObjects();
        if (!objects.empty())
            *out = objects.front().module; // the program comes first
    } else if (HMODULE builtin = platform::FindBuiltin(name)) {
        *out = builtin;
    } else {
        // Only modules already loaded are searched here; nothing is opened.
        std::wstring w(name);
        bool bare = w.find_first_of(L"\\/:") == std::wstring::npos;
        *out = platform::FindLoaded(bare ? platform::ToUtf8(w) : platform::MapPath(w));
    }
    if (!*out) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}
