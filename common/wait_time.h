#pragma once
// Time-outs given in seconds, of any size, turned into the clock durations and millisecond counts
// that the waits take. The conversion is bounded before it happens: a negative or NaN time-out is
// no wait at all, a huge or infinite one is LONGEST_WAIT, so nothing wraps into a short, negative
// or endless wait and a clock reading plus the result cannot overflow.

#include <algorithm>
#include <chrono>
#include <climits>

namespace velquor {

// About 24.8 days: the most that poll() and Qt's waits take in one call.
inline constexpr std::chrono::milliseconds LONGEST_WAIT{INT_MAX};

// seconds as a duration from 0 to LONGEST_WAIT, rounded up to the next nanosecond so a tiny
// positive time-out still waits.
std::chrono::nanoseconds bounded_wait(double seconds);

// A wait in whole milliseconds as poll() and Qt's waits take it: from 0 to LONGEST_WAIT.
inline int wait_call_milliseconds(std::chrono::milliseconds wait) {
    return static_cast<int>(
        std::clamp(wait, std::chrono::milliseconds::zero(), LONGEST_WAIT).count());
}

}  // namespace velquor
