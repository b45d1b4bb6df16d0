/*
 * Maps an operator level letter to its access mask and expresses local wall-clock time as a count
 * of seconds; both time functions share one conversion and differ only in the moment they ask for.
 */
#include "RegisterAccess.h"

#include "platform/base/sysinfo.h"

#include <chrono>

ULONG OperatorLevelToMask(const _bstr_t& level)
{
    const std::wstring letter = level.str();
    if (letter == L"A")
        return 0xC;
    if (letter == L"S")
        return 0x30;
    if (letter == L"D")
        return 0xC0;
    if (letter == L"H")
        return 0x300;
    return 0x3;
}

namespace {

// The wall-clock time read as if it were UTC, in seconds since 1970 (32 bits).
LONG WallClockSeconds(const SYSTEMTIME& local)
{
    using namespace std::chrono;
    const sys_days date = year{local.wYear} / month{local.wMonth} / day{local.wDay};
    const LONGLONG seconds = date.time_since_epoch().count() * 86400LL + local.wHour * 3600LL + local.wMinute * 60LL + local.wSecond;
    // Keeps the low 32 bits: from 2038-01-19 03:14:08 the LONG is negative, but read as ULONG it
    // is still the right count.
    return static_cast<LONG>(static_cast<DWORD>(seconds));
}

} // namespace

LONG GetLocalTimeSeconds()
{
    SYSTEMTIME local;
    LONG offset = 0;
    platform::GetLocalTimeWithOffset(local, offset);
    return WallClockSeconds(local);
}

LONG GetLocalTimeSeconds(LONGLONG utcSeconds)
{
    SYSTEMTIME local;
    LONG offset = 0;
    platform::LocalTimeAt(utcSeconds, local, offset);
    return WallClockSeconds(local);
}
