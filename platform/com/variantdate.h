// Automation dates: a DATE counts days from 30 December 1899 (midnight),
// its fraction the time of day.
#pragma once

#include "platform/base/export.h"

#include "platform/base/sysinfo.h"

#include <string_view>

// FALSE for a date outside the years 100 to 9999.
ZEL_PLATFORM_API INT VariantTimeToSystemTime(DOUBLE vtime, LPSYSTEMTIME lpSystemTime);
// FALSE for fields out of range. Milliseconds are ignored.
INT SystemTimeToVariantTime(LPSYSTEMTIME lpSystemTime, DOUBLE* pvtime);

namespace platform {

// "yyyy-mm-dd", optionally followed by "T" or a blank and "hh:mm" or
// "hh:mm:ss", and "M/d/yyyy" (English, United States); false for anything
// else.
bool ParseDateText(std::wstring_view text, DATE& value);

} // namespace platform
