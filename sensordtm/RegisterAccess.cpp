#include "RegisterAccess.h"

#include <chrono>
#include <ctime>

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

LONG GetLocalTimeSeconds() { return GetLocalTimeSeconds(static_cast<LONGLONG>(std::time(nullptr))); }

LONG GetLocalTimeSeconds(LONGLONG utcSeconds)
{
    using namespace std::chrono;
    std::time_t at = static_cast<std::time_t>(utcSeconds);
    std::tm local{};
    tzset(); // the zone may have changed since the last call
    if (!localtime_r(&at, &local))
        return static_cast<LONG>(utcSeconds);
    const sys_days day = year{local.tm_year + 1900} / month{static_cast<unsigned>(local.tm_mon + 1)} / static_cast<unsigned>(local.tm_mday);
    const LONGLONG seconds = day.time_since_epoch().count() * 86400LL + local.tm_hour * 3600LL + local.tm_min * 60LL + local.tm_sec;
    return static_cast<LONG>(static_cast<DWORD>(seconds));
}
