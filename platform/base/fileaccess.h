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
