// Critical sections: recursive locks of one process, entered and left by the
// same thread. A thread blocked in EnterCriticalSection counts as waiting
// for the virtual clock.
#pragma once

#include "platform/base/wintypes.h"

namespace platform {
class CriticalSectionImpl;
}

struct CRITICAL_SECTION {
    platform::CriticalSectionImpl* impl;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount);
void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
