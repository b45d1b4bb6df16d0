// Error texts and debug output: FormatMessageW for the codes the layer sets,
// the errno -> Win32 error mapping, OutputDebugStringW.
#pragma once

#include "platform/base/export.h"

#include "platform/base/handles.h"

#include <functional>
#include <string>

#define ERROR_BAD_FORMAT 11L
#define ERROR_NOT_SAME_DEVICE 17L
#define ERROR_WRITE_PROTECT 19L
#define ERROR_HANDLE_DISK_FULL 39L
#define ERROR_DISK_FULL 112L
#define ERROR_NEGATIVE_SEEK 131L
#define ERROR_BUSY 170L
#define ERROR_LOCK_VIOLATION 33L
#define ERROR_CANT_RESOLVE_FILENAME 1921L
// A symbolic link where the layer writes (platform/base/writeplace.h): at
// the name itself, and in place of a folder on the way.
#define ERROR_STOPPED_ON_SYMLINK 681L
#define ERROR_CANT_ACCESS_FILE 1920L
// What else the layer refuses to open as a file of the system's own
// (platform/base/regularfile.h): a FIFO, a device, a socket, and, to be
// changed in place, a file with another name (a hard link); and a file
// larger than its reader's bound.
#define ERROR_BAD_PIPE 230L
#define ERROR_BAD_DEV_TYPE 66L
#define ERROR_BAD_FILE_TYPE 222L
#define ERROR_TOO_MANY_LINKS 1142L
#define ERROR_FILE_TOO_LARGE 223L
// A write past the largest size a file may have here (the process's file
// size limit, or the file system's).
#define ERROR_FILE_SYSTEM_LIMITATION 665L
#define ERROR_BAD_EXE_FORMAT 193L
#define ERROR_FILENAME_EXCED_RANGE 206L
#define ERROR_DIRECTORY 267L
#define ERROR_MR_MID_NOT_FOUND 317L

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100u
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200u
#define FORMAT_MESSAGE_FROM_STRING 0x00000400u
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800u
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000u
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FFu

#define LMEM_FIXED 0x0u
#define LMEM_ZEROINIT 0x40u
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

// Only FORMAT_MESSAGE_FROM_SYSTEM is served: the texts of the Win32 errors
// and HRESULTs the layer reports, each ending with "\r\n" as the system's
// do. Inserts are never expanded. With FORMAT_MESSAGE_ALLOCATE_BUFFER the
// buffer argument receives a LocalAlloc'ed text (free with LocalFree). An
// unknown code gives 0 and ERROR_MR_MID_NOT_FOUND.
DWORD FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPWSTR lpBuffer, DWORD nSize, void* Arguments);

HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes);
HLOCAL LocalFree(HLOCAL hMem);

// Writes the text to stderr (UTF-8) unless a test installed a hook.
ZEL_PLATFORM_API void OutputDebugStringW(LPCWSTR lpOutputString);

namespace platform {

// The Win32 error that stands for a POSIX errno value.
DWORD Win32ErrorFromErrno(int error);
// SetLastError(Win32ErrorFromErrno(error)); returns the Win32 code.
DWORD SetLastErrorFromErrno(int error);

// The system text of a Win32 error or HRESULT without the trailing line
// break; empty when there is none.
ZEL_PLATFORM_API std::wstring Win32MessageText(DWORD code);

// Replaces where OutputDebugStringW writes; returns the previous hook. A
// null hook restores stderr.
using DebugOutputHook = std::function<void(const std::wstring&)>;
DebugOutputHook SetDebugOutputHook(DebugOutputHook hook);

// One line to stderr, prefixed with "zeldtm: ": the layer's own reports
// (damaged registry, missing library, ...).
void LogError(const std::wstring& text);

} // namespace platform
