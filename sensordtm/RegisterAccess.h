// Free functions of the sensor's register vocabulary: operator levels and
// the PC time as the sensor clock expects it.
#pragma once

#include "platform/com/bstr.h"

// The sensor's access mask of an operator level letter: "U" 0x3, "A" 0xC,
// "S" 0x30, "D" 0xC0, "H" 0x300; any other text (compared exactly) 0x3.
ULONG OperatorLevelToMask(const _bstr_t& level);

// The PC's current local date and time as seconds since 1970-01-01 00:00:00,
// counted as though the local wall-clock time were universal time (the
// time-zone offset is not removed): at 12:00:00 local time on 24 September
// 2015 it is 1443096000 in every time zone.
LONG GetLocalTimeSeconds();
// The same for the moment utcSeconds (seconds since 1970 in universal time).
LONG GetLocalTimeSeconds(LONGLONG utcSeconds);
