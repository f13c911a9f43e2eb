/*
 * Turns an abort requested on one thread into an earlier end for the waits of another. The only
 * shared state is an atomic cutoff time, with NOT_REQUESTED standing for none. A waiting thread
 * calls request_wait_ms before each blocking call and gets either the length of the next slice or
 * the exception that ends the wait.
 */
#include "net/request_abort.h"

#include <algorithm>

#include "common/errors.h"
#include "common/wait_time.h"

namespace velquor {

void RequestAbort::request() noexcept {
    const Clock::rep cutoff = (Clock::now() + GRACE).time_since_epoch().count();
    Clock::rep expected = NOT_REQUESTED;
    // Swaps only while nothing is requested, so a second request 200 ms later can't stretch the
    // grace.
    cutoff_.compare_exchange_strong(expected, cutoff);
}

void RequestAbort::withdraw() noexcept {
    cutoff_.store(NOT_REQUESTED);
}

bool RequestAbort::requested() const noexcept {
    return cutoff_.load() != NOT_REQUESTED;
}

RequestAbort::Clock::time_point RequestAbort::cutoff() const noexcept {
    const Clock::rep cutoff = cutoff_.load();
    if (cutoff == NOT_REQUESTED) {
        return Clock::time_point::max();
    }
    return Clock::time_point(Clock::duration(cutoff));
}

int request_wait_ms(RequestAbort::Clock::time_point deadline, const RequestAbort* abort,
                    SystemFailure on_deadline) {
    const auto cutoff = abort != nullptr ? abort->cutoff() : RequestAbort::Clock::time_point::max();
    const auto end = std::min(deadline, cutoff);
    const auto now = RequestAbort::Clock::now();
    if (now >= end) {
        // On a tie the time-out wins. Without an abort the cutoff is max(), so this branch isn't
        // reached.
        if (cutoff < deadline) {
            throw AbortedError(REQUEST_ABORTED);
        }
        throw TimeoutError(system_failure_text(on_deadline));
    }
    auto left = end - now;
    if (abort != nullptr) {
        // With 300 ms left, a watched wait gets 50 and an unwatched one 300.
        left = std::min<RequestAbort::Clock::duration>(left, RequestAbort::POLL_SLICE);
    }
    // Rounded up, so a wait with less than a millisecond left still blocks until its end.
    return wait_call_milliseconds(left);
}

}  // namespace velquor
