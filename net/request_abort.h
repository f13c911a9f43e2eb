#pragma once
// Lets another thread end the Ethernet requests of a worker that waits: the stop button, the
// window's close request, a signal to velquor-cli. A request that watches a RequestAbort (its
// name lookup, connect, sends and receives) ends at the latest GRACE after the abort was
// requested, with AbortedError "Solicitud cancelada", whatever time-out it was given. A request
// that completes within the grace completes normally, so a card that answers at once is never
// cut in the middle of its reply.
//
// Watching costs nothing on the way of a reply that comes in time: a wait blocks in slices of at
// most POLL_SLICE and looks at the flag only when a slice runs out with nothing to read.

#include <atomic>
#include <chrono>

#include "common/system_failures.h"

namespace velquor {

inline constexpr char REQUEST_ABORTED[] = "Solicitud cancelada";

class RequestAbort {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds GRACE{250};
    static constexpr std::chrono::milliseconds POLL_SLICE{50};

    // From any thread; the first request sets the cutoff, later ones leave it.
    void request() noexcept;
    // The requests that watch it run to their own time-outs again.
    void withdraw() noexcept;
    bool requested() const noexcept;
    // When the waits must have ended: GRACE after the request, Clock::time_point::max() before.
    Clock::time_point cutoff() const noexcept;

  private:
    static constexpr Clock::rep NOT_REQUESTED = 0;
    std::atomic<Clock::rep> cutoff_{NOT_REQUESTED};
};

// How many milliseconds the next blocking call of a wait may take: up to `deadline`, brought
// forward to the abort's cutoff, and at most POLL_SLICE while an abort is watched, so a request
// made meanwhile is seen. Throws once the wait is over: AbortedError at the cutoff, TimeoutError
// with the wording of `on_deadline` at the deadline.
int request_wait_ms(RequestAbort::Clock::time_point deadline, const RequestAbort* abort,
                    SystemFailure on_deadline = SystemFailure::timed_out);

}  // namespace velquor
