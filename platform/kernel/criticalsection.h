// Critical sections: recursive locks of one process, entered and left by the
// same thread. A thread blocked in EnterCriticalSection counts as waiting
// for the virtual clock.
#pragma once

#include "platform/base/export.h"

#include "platform/base/wintypes.h"

namespace platform {
class CriticalSectionImpl;
}

struct CRITICAL_SECTION {
    platform::CriticalSectionImpl* impl;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

ZEL_PLATFORM_API void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount);
ZEL_PLATFORM_API void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
ZEL_PLATFORM_API void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
ZEL_PLATFORM_API void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
