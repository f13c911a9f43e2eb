#pragma once
// What the command line's main thread sleeps on while a worker runs: it wakes when the worker has
// posted an event, when the worker has ended and when a terminating signal has come, and not
// otherwise, so a walk that waits in a long pause costs no wake-ups. notify() may be called from
// any thread and from a signal handler; a burst of notifications wakes the sleeper once.
// One implementation per platform (wakeup_posix.cpp, wakeup_windows.cpp).

#include <atomic>
#include <chrono>

namespace velquor::cli {

class Wakeup {
  public:
    Wakeup();
    ~Wakeup();
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;

    // Safe in a signal handler.
    void notify() noexcept;
    // Returns once notify() has been called since the last return (at once if it already was),
    // or after `limit` at the latest.
    void wait(std::chrono::milliseconds limit);

  private:
    // Set by the first notify() after a wait, so a burst makes one system call.
    std::atomic<bool> pending_{false};
    static_assert(std::atomic<bool>::is_always_lock_free);
    // The platform's object: a pipe's two ends on POSIX, an event on Windows.
    long long handle_[2] = {-1, -1};
};

}  // namespace velquor::cli
