#include "procedures/stop_signal.h"

#include <chrono>

namespace velquor {

void StopSignal::set() {
    {
        std::lock_guard lock(mutex_);
        set_ = true;
    }
    changed_.notify_all();
}

void StopSignal::clear() {
    std::lock_guard lock(mutex_);
    set_ = false;
}

bool StopSignal::is_set() const {
    std::lock_guard lock(mutex_);
    return set_;
}

bool StopSignal::wait(double seconds) const {
    std::unique_lock lock(mutex_);
    if (seconds <= 0) {
        return set_;
    }
    const auto timeout = std::chrono::duration<double>(seconds);
    return changed_.wait_for(lock, timeout, [this] { return set_; });
}

}  // namespace velquor
