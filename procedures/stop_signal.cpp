/*
 * Guards a stop flag with a mutex and raises or withdraws an abort request along with it.
 */
#include "procedures/stop_signal.h"

#include "common/wait_time.h"

#include <chrono>

namespace velquor {

void StopSignal::set() {
    {
        std::lock_guard lock(mutex_);
        set_ = true;
    }
    abort_.request();
    changed_.notify_all();
}

void StopSignal::clear() {
    std::lock_guard lock(mutex_);
    set_ = false;
    abort_.withdraw();
}

bool StopSignal::is_set() const {
    std::lock_guard lock(mutex_);
    return set_;
}

bool StopSignal::wait(Seconds time) const {
    std::unique_lock lock(mutex_);
    const auto wait = bounded_wait(time);
    if (wait == wait.zero()) {
        return set_;
    }
    // The predicate is tested before sleeping and after each wake-up, so neither an earlier set
    // nor a spurious wake-up is misread.
    return changed_.wait_for(lock, wait, [this] { return set_; });
}

}  // namespace velquor
