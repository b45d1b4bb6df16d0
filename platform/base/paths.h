// Where Windows paths live on this system.
//
// The root folder of everything the system writes outside the build is
// $ZELDTM_ROOT, else $XDG_DATA_HOME/zeldtm, else ~/.local/share/zeldtm.
// Mapping a path the code names (MapPath):
//   "C:\Talvoren\x.xml", "c:/Talvoren/x.xml" -> <root>/drive_c/Talvoren/x.xml
//   "\Talvoren\x.xml" (root of the current drive) -> the same, drive C
//   "\\?\C:\..."                                -> as "C:\..."
//   "C:\..\x", "C:\a\.\..\..\x"                   -> <root>/drive_c/x: "."
//        goes, ".." stops at the drive's root (as on the system the path
//        comes from), so no drive path leads out of the root
//   "/home/u/file" (absolute POSIX path)        -> unchanged
//   "reports\x.txt", ".\log.txt" (relative)      -> from the current folder,
//        as the system this layer stands in for takes it. Never beside the
//        modules: a folder a person names ("reports") must not put files
//        among the libraries the program loads. A module finds its own
//        files (its Resources folder) by its module folder, which it names.
// Backslashes become slashes; letter case is kept (the file system here
// tells case apart). The drive's folder is created when first needed.
#pragma once

#include "platform/base/export.h"

#include "platform/base/wintypes.h"

#include <string>
#include <string_view>

namespace platform {

// The root folder (UTF-8, no trailing slash), read from the environment on
// every call so tests can point it elsewhere.
ZEL_PLATFORM_API std::string RootFolder();

// The POSIX path (UTF-8) for a path the code names. Empty for names that
// cannot be files (devices "\\.\...", empty text).
std::string MapPath(std::wstring_view name);

// The folder (UTF-8, trailing slash) of the module that contains `address`.
ZEL_PLATFORM_API std::string ModuleFolderOf(const void* address);

} // namespace platform

// Lexically normalised full path in the form the name was given (drive paths
// keep backslashes; POSIX paths and relative names, resolved from the
// current folder, use slashes). `lpFilePart` points at the last component.
ZEL_PLATFORM_API DWORD GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer, LPWSTR* lpFilePart);
// "C:\Windows\system32" of the mapped drive.
UINT GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize);
