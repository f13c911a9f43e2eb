#pragma once
// How long the program waits, from the value a setting holds to the call that blocks.
//
// Every time that is set, by the technician or by the program, is a `Seconds`: a std::chrono
// duration with a real count of seconds. A settings record's time-out or pause, a client's
// time-out, a fixed wait between attempts and a character's time on the line are all Seconds, so a
// name ending in `_s` always reads in seconds and a time shorter than a millisecond keeps its size.
// A typed field holds whole milliseconds; the rule that validates it gives a
// std::chrono::milliseconds, which becomes Seconds without any hand-written factor.
//
// A wait runs on the steady clock, and two functions lead there, both bounded before any
// conversion: bounded_wait() is the one way from a time to the clock (a deadline, a sleep, a
// condition wait), wait_call_milliseconds() the one way to the whole milliseconds that poll() and
// Qt's waits take. A negative or NaN time is no wait at all and a huge or infinite one is
// LONGEST_WAIT, so nothing wraps into a short, negative or endless wait and a clock reading plus
// the result cannot overflow.

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <ratio>

namespace velquor {

using Seconds = std::chrono::duration<double>;

// About 24.8 days: the most that poll() and Qt's waits take in one call.
inline constexpr std::chrono::milliseconds LONGEST_WAIT{INT_MAX};

// `wait` as a clock duration from 0 to LONGEST_WAIT, rounded up to the next nanosecond so a tiny
// positive wait still waits.
template <class Rep, class Period>
constexpr std::chrono::nanoseconds bounded_wait(std::chrono::duration<Rep, Period> wait) {
    using Wait = std::chrono::duration<Rep, Period>;
    static_assert(std::ratio_greater_equal_v<Period, std::nano>,
                  "a unit finer than the clock's cannot hold LONGEST_WAIT");
    // NaN fails every comparison, so it is no wait too.
    if (!(wait > Wait::zero())) {
        return std::chrono::nanoseconds::zero();
    }
    // Compared in the wait's own unit, where LONGEST_WAIT rounds down (a huge wait brought to
    // nanoseconds first would overflow): anything beyond it is at least one unit more.
    if (wait > std::chrono::duration_cast<Wait>(LONGEST_WAIT)) {
        return LONGEST_WAIT;
    }
    // Rounding a real count up may still step past LONGEST_WAIT by a nanosecond.
    return std::min<std::chrono::nanoseconds>(std::chrono::ceil<std::chrono::nanoseconds>(wait),
                                              LONGEST_WAIT);
}

// A wait in the whole milliseconds that poll() and Qt's waits take: 0 to INT_MAX, rounded up so a
// wait shorter than a millisecond still blocks, and never -1, which Qt reads as "forever".
template <class Rep, class Period>
constexpr int wait_call_milliseconds(std::chrono::duration<Rep, Period> wait) {
    return static_cast<int>(
        std::chrono::ceil<std::chrono::milliseconds>(bounded_wait(wait)).count());
}

// A time in the whole milliseconds a technician types and reads (log texts, walk reports), a half
// rounding away from zero. Only for times that validation has bounded: a wait takes bounded_wait.
inline std::int64_t whole_milliseconds(Seconds time) {
    return std::llround(std::chrono::duration<double, std::milli>(time).count());
}

}  // namespace velquor
