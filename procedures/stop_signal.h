#pragma once
// A flag the UI thread sets to stop a walk. Every pause of a walk is a wait on it, so a stop ends a
// pause at once instead of after it.

#include <condition_variable>
#include <mutex>

namespace velquor {

class StopSignal {
  public:
    void set();
    void clear();
    bool is_set() const;
    // Waits up to `seconds`; returns true as soon as the flag is set (at once when it already is),
    // false when the time passed without it.
    bool wait(double seconds) const;

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool set_ = false;
};

}  // namespace velquor
