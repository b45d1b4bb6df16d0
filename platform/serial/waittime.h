// A wait of the serial layer as ppoll takes it, to the nanosecond: the
// line's waits are fractions of a character, finer than poll's milliseconds.
#pragma once

#include <chrono>
#include <ctime>

namespace platform::serial {

inline timespec WaitTime(std::chrono::nanoseconds wait)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
    return timespec{static_cast<time_t>(seconds.count()), static_cast<long>((wait - seconds).count())};
}

} // namespace platform::serial
