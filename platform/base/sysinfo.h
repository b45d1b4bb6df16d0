// Calendar time and the running operating system.
//
// Calendar time is the system's wall clock (not the layer's Clock, which
// serves waits and tick counts).
#pragma once

#include "platform/base/export.h"

#include "platform/base/wintypes.h"

#include <string>

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
using LPSYSTEMTIME = SYSTEMTIME*;

ZEL_PLATFORM_API void GetLocalTime(LPSYSTEMTIME lpSystemTime);
void GetSystemTime(LPSYSTEMTIME lpSystemTime);

namespace platform {

// The local time and, for the same instant, its offset from UTC in minutes
// (east of Greenwich positive; summer time included).
ZEL_PLATFORM_API void GetLocalTimeWithOffset(SYSTEMTIME& local, LONG& utcOffsetMinutes);
// The same for a moment given in seconds since 1970 (UTC).
ZEL_PLATFORM_API void LocalTimeAt(LONGLONG utcSeconds, SYSTEMTIME& local, LONG& utcOffsetMinutes);

// The running system as uname reports it.
struct OsRelease {
    std::wstring systemName; // "Linux"
    std::wstring release;    // "6.1.0-13-amd64"
    std::wstring version;    // "#1 SMP PREEMPT_DYNAMIC Debian 6.1.55-1 (2023-09-29)"
    std::wstring machine;    // "x86_64"
};
ZEL_PLATFORM_API bool QueryOsRelease(OsRelease& release);

} // namespace platform
