#pragma once
// Sleeping the calling thread for a time that may be shorter than a millisecond.
//
// std::this_thread::sleep_for is not that everywhere: MinGW's run-time library turns a sleep into
// whole milliseconds by cutting off the rest, so a sleep under 1 ms returns at once and a paced
// poll (the reply scans' pause, a wire-time wait) becomes a busy loop. These functions sleep at
// least the time asked for on every platform: on POSIX systems they are the standard sleeps, on
// Windows a waitable timer in the system's 100 ns units, or whole milliseconds rounded up where
// no such timer can be made.

#include <chrono>

namespace velquor {

// Sleeps at least `time`; a time of zero or less returns at once. Bounded by LONGEST_WAIT
// (common/wait_time.h), like every wait.
void pause_for(std::chrono::nanoseconds time);

// Sleeps until `deadline` on the steady clock has passed; a deadline in the past returns at once.
void pause_until(std::chrono::steady_clock::time_point deadline);

}  // namespace velquor
