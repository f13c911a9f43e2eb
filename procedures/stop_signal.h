#pragma once
// A flag the UI thread sets to stop a walk. Every pause of a walk is a wait on it, so a stop ends a
// pause at once instead of after it, and its RequestAbort cuts the Ethernet requests that watch it,
// so a stop ends a request that waits as well.

#include <condition_variable>
#include <mutex>

#include "common/wait_time.h"
#include "net/request_abort.h"

namespace velquor {

class StopSignal {
  public:
    // Also requests the abort.
    void set();
    // Also withdraws it.
    void clear();
    bool is_set() const;
    // Waits up to `time`; returns true as soon as the flag is set (at once when it already is),
    // false when the time passed without it.
    bool wait(Seconds time) const;
    // What a request watches to end when the stop comes.
    const RequestAbort& request_abort() const { return abort_; }

  private:
    RequestAbort abort_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool set_ = false;
};

}  // namespace velquor
