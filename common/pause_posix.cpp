/*
 * Sleeps through the standard library; pause_until turns its deadline into a remaining time and
 * goes through pause_for, so bounded_wait applies to both.
 */
#include <thread>

#include "common/pause.h"
#include "common/wait_time.h"

namespace velquor {

void pause_for(std::chrono::nanoseconds time) {
    std::this_thread::sleep_for(bounded_wait(time));
}

void pause_until(std::chrono::steady_clock::time_point deadline) {
    pause_for(deadline - std::chrono::steady_clock::now());
}

}  // namespace velquor
