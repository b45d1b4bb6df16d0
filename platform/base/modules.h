// Loaded modules: LoadLibraryW, GetProcAddress, GetModuleFileNameW,
// GetModuleHandleExW and the instance handle of the calling module.
//
// An HMODULE is the load address of a shared library (or of the program).
// Libraries are loaded with RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE and are
// never unloaded: FreeLibrary only answers TRUE. Module file names are POSIX
// paths. A name ending in ".dll" that does not exist is looked for with
// ".so" in its place, so a Windows module name finds our build of it; a bare
// name (no folder) is first matched against the modules already loaded, then
// looked for beside the program, beside the layer's library and beside the
// calling module.
#pragma once

#include "platform/base/export.h"

#include "platform/base/wintypes.h"

#include <map>
#include <string>

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x1u
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x2u
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x4u

#define DONT_RESOLVE_DLL_REFERENCES 0x1u
#define LOAD_LIBRARY_AS_DATAFILE 0x2u
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x8u
#define LOAD_LIBRARY_AS_IMAGE_RESOURCE 0x20u
#define LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE 0x40u

ZEL_PLATFORM_API HMODULE LoadLibraryW(LPCWSTR lpLibFileName);
// The data-file flags only find the file (no code is loaded); the handle
// then names the file for GetModuleFileNameW and has no procedures.
ZEL_PLATFORM_API HMODULE LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
ZEL_PLATFORM_API BOOL FreeLibrary(HMODULE hLibModule);
ZEL_PLATFORM_API FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
// Null module: the program's own file.
ZEL_PLATFORM_API DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
ZEL_PLATFORM_API HMODULE GetModuleHandleW(LPCWSTR lpModuleName);
ZEL_PLATFORM_API BOOL GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE* phModule);

namespace platform {

// The module that contains an address; null when none does.
ZEL_PLATFORM_API HMODULE ModuleFromAddress(const void* address);

// The full path of a module (UTF-8); empty when unknown.
std::string ModulePath(HMODULE module);

// Why the last LoadLibraryW / LoadLibraryExW of this thread failed (the
// loader's own words), for log lines and the frame's failure lines.
ZEL_PLATFORM_API std::wstring LastLoadError();

// From now on this process loads code (a library, not a data file) only
// from `folder`: a library whose real path lies elsewhere is refused before
// it is opened, with ERROR_ACCESS_DENIED (LastLoadError names it). For a
// program that runs no code but what was built with it; the layer's own
// loads and those of the modules it loaded are held to it alike.
ZEL_PLATFORM_API void LoadCodeOnlyFrom(const std::string& folder);

// A module the layer provides itself (a system library the code names, such
// as "comctl32.dll"): LoadLibraryW and GetModuleHandleW find it by name
// (with or without ".dll", any case), GetProcAddress answers from
// `procedures`. Returns its handle; registering a name again replaces the
// procedures.
HMODULE RegisterBuiltinModule(const std::wstring& name, const std::map<std::string, FARPROC>& procedures);

// The instance handle of the module this is compiled into: each deliverable
// gets its own copy (hidden), so it names the deliverable's own library.
[[gnu::visibility("hidden")]] inline HINSTANCE ThisModuleInstance()
{
    return ModuleFromAddress(reinterpret_cast<const void*>(&ThisModuleInstance));
}

} // namespace platform
