/*
 * Turns the wall clock, or a given count of seconds, into SYSTEMTIME fields, and copies uname's
 * answer into wide strings. Local times pass through LocalTime, which first brings the time zone
 * up to date; the UTC path needs no zone and skips that. The zone last loaded is shared by all
 * threads and kept under a mutex.
 */
#include "platform/base/sysinfo.h"

#include "platform/base/text.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <ctime>
#include <sys/utsname.h>

namespace platform {
namespace {

void Fill(SYSTEMTIME& out, const std::tm& tm, int milliseconds)
{
    // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    out.wYear = static_cast<WORD>(tm.tm_year + 1900);
    out.wMonth = static_cast<WORD>(tm.tm_mon + 1);
    out.wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    out.wDay = static_cast<WORD>(tm.tm_mday);
    out.wHour = static_cast<WORD>(tm.tm_hour);
    out.wMinute = static_cast<WORD>(tm.tm_min);
    out.wSecond = static_cast<WORD>(tm.tm_sec);
    out.wMilliseconds = static_cast<WORD>(milliseconds);
}

// The current time split into seconds and milliseconds.
void Now(std::time_t& seconds, int& milliseconds)
{
    auto now = std::chrono::system_clock::now();
    // Both parts come from one reading of the clock, so the milliseconds belong to the second they
    // are returned with.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    seconds = static_cast<std::time_t>(ms / 1000);
    milliseconds = static_cast<int>(ms % 1000);
}

// Loads the time zone once, and again only when TZ has changed: reloading
// it for every time stamp (every log line) costs work and races with the
// conversions of other threads.
void LoadZone()
{
    static std::mutex lock;
    static bool loaded = false;
    static std::string zone;
    const char* tz = std::getenv("TZ");
    // The "=" tells a TZ that is set but empty ("=") from one that is not set (an empty string).
    const std::string now = tz ? std::string("=") + tz : std::string();
    std::lock_guard<std::mutex> guard(lock);
    // An unset TZ equals the initial value of zone, so without the flag the first load would be
    // skipped.
    if (loaded && now == zone)
        return;
    ::tzset();
    loaded = true;
    zone = now;
}

void LocalTime(std::time_t seconds, int milliseconds, SYSTEMTIME& local, LONG& utcOffsetMinutes)
{
    // localtime_r need not look at TZ by itself, so this goes first.
    LoadZone();
    std::tm tm{};
    ::localtime_r(&seconds, &tm);
    Fill(local, tm, milliseconds);
    // tm_gmtoff is in seconds east of UTC: 19800 gives 330 minutes.
    utcOffsetMinutes = static_cast<LONG>(tm.tm_gmtoff / 60);
}

} // namespace

void GetLocalTimeWithOffset(SYSTEMTIME& local, LONG& utcOffsetMinutes)
{
    std::time_t seconds;
    int milliseconds;
    Now(seconds, milliseconds);
    LocalTime(seconds, milliseconds, local, utcOffsetMinutes);
}

void LocalTimeAt(LONGLONG utcSeconds, SYSTEMTIME& local, LONG& utcOffsetMinutes)
{
    LocalTime(static_cast<std::time_t>(utcSeconds), 0, local, utcOffsetMinutes);
}

bool QueryOsRelease(OsRelease& release)
{
    struct utsname names {};
    if (::uname(&names) != 0)
        return false;
    release.systemName = FromUtf8(names.sysname);
    release.release = FromUtf8(names.release);
    release.version = FromUtf8(names.version);
    release.machine = FromUtf8(names.machine);
    return true;
}

} // namespace platform

void GetLocalTime(LPSYSTEMTIME time)
{
    LONG offset = 0;
    if (time)
        platform::GetLocalTimeWithOffset(*time, offset);
}

void GetSystemTime(LPSYSTEMTIME time)
{
    if (!time)
        return;
    std::time_t seconds;
    int milliseconds;
    platform::Now(seconds, milliseconds);
    std::tm tm{};
    ::gmtime_r(&seconds, &tm);
    platform::Fill(*time, tm, milliseconds);
}
