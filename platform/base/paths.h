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
//        as the system this layer stands in for takes it (the files a
//        command line names). Never beside the modules: a module finds its
//        own files (its Resources folder) by its module folder, which it
//        names. A folder a person types for the system to write into goes
//        through TypedFolder first, which makes it a drive path.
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

// A folder a person types for the system to write into (a page's field, a
// folder kept in the settings), as the drive path it stands for:
//   "  C:\Data\  "       -> "C:\Data" (the blanks around it dropped)
//   "   ", ""            -> "" (no folder: the caller's default, as an empty
//                           field)
//   "traces", ".\traces", "\traces", "/traces"
//                        -> "C:\traces": a name without a drive is taken
//                           below the root of drive C, never from the
//                           current folder
//   "C:\..\x"            -> "C:\x" (".." stops at the drive's root)
// A name that is no folder on a drive ("\\server\share") is left as it is;
// writing there fails as it does for any such name.
ZEL_PLATFORM_API std::wstring TypedFolder(std::wstring_view typed);

// The folder (UTF-8, trailing slash) of the module that contains `address`.
ZEL_PLATFORM_API std::string ModuleFolderOf(const void* address);

} // namespace platform

// Lexically normalised full path in the form the name was given (drive paths
// keep backslashes; POSIX paths and relative names, resolved from the
// current folder, use slashes). `lpFilePart` points at the last component.
ZEL_PLATFORM_API DWORD GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer, LPWSTR* lpFilePart);
// "C:\Windows\system32" of the mapped drive.
UINT GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize);
