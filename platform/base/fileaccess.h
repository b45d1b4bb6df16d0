// File access and attribute values beyond the common ones of files.h.
#pragma once

#include "platform/base/files.h"

// An access right of CreateFileW. Without GENERIC_WRITE: every write goes to
// the end of the file in one step, so writers of one file (in any process)
// never overwrite each other.
#define FILE_APPEND_DATA 0x4u

// What GetFileAttributesW answers for anything that is neither a regular
// file nor a folder (a device, a pipe, a socket).
#define FILE_ATTRIBUTE_DEVICE 0x40u

// What GetFileAttributesW adds when the name's last part is a symbolic
// link (beside the attributes of what it points to, if anything).
#define FILE_ATTRIBUTE_REPARSE_POINT 0x400u

// A flag of CreateFileW for an open that only reads: a name whose last part
// is a symbolic link is not followed; the open fails
// (ERROR_STOPPED_ON_SYMLINK). An open that may write or create never
// follows one (platform/base/writeplace.h); with CREATE_NEW a link in the
// way is a file that exists.
#define FILE_FLAG_OPEN_REPARSE_POINT 0x00200000u

// LockFileEx flags.
#define LOCKFILE_FAIL_IMMEDIATELY 0x1u
#define LOCKFILE_EXCLUSIVE_LOCK 0x2u

// A lock on a plain file that other handles (in this process or another)
// honour: an exclusive one excludes every other lock, a shared one every
// exclusive one. The range is not looked at: the file is locked whole,
// which is how this system's callers lock. Without LOCKFILE_FAIL_IMMEDIATELY
// the call waits; with it a file locked by another handle fails with
// ERROR_LOCK_VIOLATION. Closing the handle lets the lock go.
ZEL_PLATFORM_API BOOL LockFileEx(HANDLE hFile, DWORD dwFlags, DWORD dwReserved, DWORD nNumberOfBytesToLockLow,
                                 DWORD nNumberOfBytesToLockHigh, LPOVERLAPPED lpOverlapped);
ZEL_PLATFORM_API BOOL UnlockFileEx(HANDLE hFile, DWORD dwReserved, DWORD nNumberOfBytesToUnlockLow, DWORD nNumberOfBytesToUnlockHigh,
                                   LPOVERLAPPED lpOverlapped);
// Cuts the file at its current position.
[[nodiscard]] ZEL_PLATFORM_API BOOL SetEndOfFile(HANDLE hFile);
