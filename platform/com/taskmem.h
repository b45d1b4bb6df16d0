// The task allocator: memory handed across module boundaries (ProgID and
// GUID texts, ...). Free what these functions return with CoTaskMemFree.
#pragma once

#include "platform/base/export.h"

#include "platform/base/wintypes.h"

LPVOID CoTaskMemAlloc(SIZE_T cb);
LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
ZEL_PLATFORM_API void CoTaskMemFree(LPVOID pv);
