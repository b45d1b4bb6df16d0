// Files and devices behind handles: CreateFileW, ReadFile, WriteFile; files
// and folders by name: attributes, folders, delete, move, find.
//
// A handle that CreateFileW gives out names a FileObject: a plain file of the
// mapped drive, or a device ("\\.\COM3") opened by the opener registered for
// its name prefix (the serial ports register themselves). Names are mapped
// to POSIX paths as platform/base/paths.h describes.
//
// Writing: an open that may write or create a file, a folder made or
// removed, a file deleted or renamed never follow a symbolic link planted in
// place of a folder below the root (platform/base/writeplace.h): such a
// link is refused with ERROR_CANT_ACCESS_FILE, never gone through. A link
// at the name itself is refused by a write (ERROR_STOPPED_ON_SYMLINK);
// a delete or a rename acts on the link, never on what it points to.
// Callers need not check for links.
//
// Results: every write and flush answers whether it took, and the compiler
// holds each caller to looking ([[nodiscard]]); a file written whole goes
// through platform/base/filereplacement.h.
//
// Kinds: a plain file opened to read or to write must be a regular file; a
// FIFO, a device or a socket at the name is refused at once
// (ERROR_BAD_PIPE, ERROR_BAD_DEV_TYPE, ERROR_BAD_FILE_TYPE), never waited
// on, and an open that may write refuses a file with another name, a hard
// link (ERROR_TOO_MANY_LINKS): platform/base/regularfile.h.
//
// Sharing: the share modes of CreateFileW are enforced between the handles
// of this process (a second open that the first one's share mode excludes
// fails with ERROR_SHARING_VIOLATION, so does deleting or moving a file that
// is open without FILE_SHARE_DELETE); other processes are not held off, as
// POSIX has no mandatory locks.
#pragma once

#include "platform/base/export.h"

#include "platform/base/handles.h"

#include <functional>
#include <string>

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x1u
#define FILE_SHARE_WRITE 0x2u
#define FILE_SHARE_DELETE 0x4u
#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u
#define FILE_ATTRIBUTE_READONLY 0x1u
#define FILE_ATTRIBUTE_HIDDEN 0x2u
#define FILE_ATTRIBUTE_DIRECTORY 0x10u
#define FILE_ATTRIBUTE_ARCHIVE 0x20u
#define FILE_ATTRIBUTE_NORMAL 0x80u
#define FILE_FLAG_OVERLAPPED 0x40000000u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define MOVEFILE_REPLACE_EXISTING 0x1u
#define MOVEFILE_COPY_ALLOWED 0x2u
#define MOVEFILE_WRITE_THROUGH 0x8u

struct SECURITY_ATTRIBUTES;
struct OVERLAPPED;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
using LPOVERLAPPED = OVERLAPPED*;

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
};
using LPWIN32_FIND_DATAW = WIN32_FIND_DATAW*;

namespace platform {

class FileObject : public KernelObject {
public:
    // Both set the thread's last error and return false on failure.
    virtual bool Read(void* buffer, DWORD toRead, DWORD& read) = 0;
    [[nodiscard]] virtual bool Write(const void* buffer, DWORD toWrite, DWORD& written) = 0;
    [[nodiscard]] virtual bool Flush() { return true; }
    // Plain files only; devices answer ERROR_INVALID_FUNCTION.
    virtual bool Size(ULONGLONG& size);
    virtual bool Seek(LONGLONG distance, DWORD method, ULONGLONG& position);
    // Plain files only (fileaccess.h): the lock of the whole file, and
    // cutting it at its position.
    virtual bool Lock(bool exclusive, bool wait);
    virtual bool Unlock();
    virtual bool Truncate();
};

// An opener for names that begin with `prefix` (case-insensitive), such as
// L"\\\\.\\COM". It returns a handle or INVALID_HANDLE_VALUE with the last
// error set.
// Where several prefixes match a name, the longest one's opener opens it.
using DeviceOpener = std::function<HANDLE(const std::wstring& name, DWORD access, DWORD share, DWORD creation, DWORD flags)>;
void RegisterDeviceOpener(const std::wstring& prefix, DeviceOpener opener);

// Opens a plain file (names as paths.h maps them); INVALID_HANDLE_VALUE
// with the last error set on failure.
HANDLE OpenPlainFile(const std::wstring& name, DWORD access, DWORD share, DWORD creation, DWORD flags);

// Writes the bytes as the whole file at `path`, a POSIX path (UTF-8; a
// relative one from the working folder): a new file that replaces the old
// one once whole (platform/base/filereplacement.h); false with the last
// error set when that fails, the old file then as it was.
[[nodiscard]] ZEL_PLATFORM_API bool WriteWholeFile(const std::string& path, const void* data, std::size_t size);

} // namespace platform

ZEL_PLATFORM_API HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
ZEL_PLATFORM_API BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped);
[[nodiscard]] ZEL_PLATFORM_API BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                                            LPOVERLAPPED lpOverlapped);
[[nodiscard]] ZEL_PLATFORM_API BOOL FlushFileBuffers(HANDLE hFile);
ZEL_PLATFORM_API DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
ZEL_PLATFORM_API DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LONG* lpDistanceToMoveHigh, DWORD dwMoveMethod);

// Regular files: FILE_ATTRIBUTE_ARCHIVE (plus READONLY without write
// permission); folders: FILE_ATTRIBUTE_DIRECTORY.
ZEL_PLATFORM_API DWORD GetFileAttributesW(LPCWSTR lpFileName);
ZEL_PLATFORM_API BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
ZEL_PLATFORM_API BOOL RemoveDirectoryW(LPCWSTR lpPathName);
ZEL_PLATFORM_API BOOL DeleteFileW(LPCWSTR lpFileName);
// A rename (atomic on one file system); MOVEFILE_REPLACE_EXISTING replaces
// an existing target, without it an existing target fails with
// ERROR_ALREADY_EXISTS. MOVEFILE_COPY_ALLOWED copies across file systems
// (a new file that replaces the target once whole).
ZEL_PLATFORM_API BOOL MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags);

// The last component may hold the wildcards * and ? (matched ignoring case;
// "*.*" matches every name). Entries come sorted by name, "." and ".."
// included where the system lists them (not in a drive's root).
ZEL_PLATFORM_API HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData);
ZEL_PLATFORM_API BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData);
ZEL_PLATFORM_API BOOL FindClose(HANDLE hFindFile);
