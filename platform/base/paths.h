// Where Windows paths live on this system.
//
// The root folder of everything the system writes outside the build is
// $ZELDTM_ROOT, else $XDG_DATA_HOME/zeldtm, else ~/.local/share/zeldtm.
// Mapping a path the code names (MapPath):
//   "C:\Talvoren\x.xml", "c:/Talvoren/x.xml" -> <root>/drive_c/Talvoren/x.xml
//   "\Talvoren\x.xml" (root of the current drive) -> the same, drive C
//   "\\?\C:\..."                                -> as "C:\..."
//   "/home/u/file" (absolute POSIX path)        -> unchanged
//   "Resources\x.xml", ".\log.txt" (relative)   -> beside the module that
//        called the file function (the deliverable's own folder); calls
//        made from inside the layer resolve beside the layer's library,
//        which is the folder of all deliverables.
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

// The POSIX path (UTF-8) for a path the code names; `caller` is an address
// inside the calling module (null: the layer itself). Empty for names that
// cannot be files (devices "\\.\...", empty text).
std::string MapPath(std::wstring_view name, const void* caller = nullptr);

// The folder (UTF-8, trailing slash) of the module that contains `address`.
ZEL_PLATFORM_API std::string ModuleFolderOf(const void* address);

} // namespace platform

// Lexically normalised full path in the form the name was given (drive paths
// keep backslashes; POSIX paths and relative names resolved beside the
// calling module use slashes). `lpFilePart` points at the last component.
ZEL_PLATFORM_API DWORD GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer, LPWSTR* lpFilePart);
// "C:\Windows\system32" of the mapped drive.
UINT GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize);
