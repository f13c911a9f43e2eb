#include "rtu/output_drain.h"

#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/errors.h"
#include "common/system_failures.h"

namespace velquor::rtu {
namespace {

using Clock = std::chrono::steady_clock;

// Re-sent this often after the limit, in case the first signal came just before the drain began
// to wait and so interrupted nothing. Also how often the watcher looks at the running drains.
constexpr std::chrono::milliseconds kResend{10};
// The watcher goes to sleep after this long without a drain, and the next drain wakes it.
constexpr std::chrono::seconds kIdleBeforeSleep{1};

int wake_signal() {
    static const int number = [] {
        const int chosen = SIGRTMIN + 3;
        // No SA_RESTART: the interrupted tcdrain() must return EINTR instead of going on waiting.
        struct sigaction action {};
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        ::sigaction(chosen, &action, nullptr);
        return chosen;
    }();
    return number;
}

// One watcher thread for the whole program cuts drains short: it signals a thread whose drain has
// passed its limit, and again every kResend until the drain returns. Starting and ending a drain
// are two atomic stores, with no system call of their own while the watcher is awake; a per-drain
// timer would cost two more system calls on every request. The watcher sleeps after a second
// without drains; the next drain wakes it.
class DrainWatcher {
  public:
    // A thread's entry: registered on its first drain, removed when the thread ends. The watcher
    // signals a thread only under the lock, so only while its entry, and so the thread, exists.
    struct Entry {
        Entry() : thread(::pthread_self()) { watcher().enter(this); }
        ~Entry() { watcher().leave(this); }
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

        const pthread_t thread;
        // The running drain's deadline (steady clock ticks), 0 when the thread is not draining.
        std::atomic<Clock::rep> deadline{0};
    };

    static DrainWatcher& watcher() {
        // Never destroyed: the thread may still be waiting when the program's statics go.
        static DrainWatcher* const instance = new DrainWatcher;
        return *instance;
    }

    void begin(Entry& entry, Clock::time_point deadline) {
        entry.deadline.store(deadline.time_since_epoch().count());
        if (!awake_.load()) {
            const std::lock_guard lock(mutex_);
            wake_requested_ = true;
            woken_.notify_one();
        }
    }
    static void end(Entry& entry) { entry.deadline.store(0); }

  private:
    DrainWatcher() {
        std::thread([this] { run(); }).detach();
    }

    void enter(Entry* entry) {
        const std::lock_guard lock(mutex_);
        entries_.push_back(entry);
    }
    void leave(Entry* entry) {
        const std::lock_guard lock(mutex_);
        entries_.erase(std::find(entries_.begin(), entries_.end(), entry));
    }

    // Signals every thread whose drain is past its deadline; true when any drain is running.
    bool look() {
        const Clock::rep now = Clock::now().time_since_epoch().count();
        bool draining = false;
        for (Entry* entry : entries_) {
            const Clock::rep deadline = entry->deadline.load();
            if (deadline != 0) {
                draining = true;
                if (now >= deadline) {
                    ::pthread_kill(entry->thread, wake_signal());
                }
            }
        }
        return draining;
    }

    void run() {
        std::unique_lock lock(mutex_);
        auto last_drain = Clock::now();
        for (;;) {
            woken_.wait_for(lock, kResend);
            if (look()) {
                last_drain = Clock::now();
            } else if (Clock::now() - last_drain >= kIdleBeforeSleep) {
                // Going to sleep: a drain that starts from here on sees awake_ false and wakes the
                // watcher; one that started before is seen by the look after the store.
                awake_.store(false);
                if (!look()) {
                    woken_.wait(lock, [this] { return wake_requested_; });
                }
                wake_requested_ = false;
                awake_.store(true);
                last_drain = Clock::now();
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable woken_;
    bool wake_requested_ = false;
    std::atomic<bool> awake_{true};
    std::vector<Entry*> entries_;
};

}  // namespace

void drain_output(int fd, std::chrono::milliseconds limit) {
    wake_signal();
    thread_local DrainWatcher::Entry entry;
    const auto deadline = Clock::now() + limit;
    DrainWatcher::watcher().begin(entry, deadline);
    int result = 0;
    int error = 0;
    do {
        result = ::tcdrain(fd);
        error = errno;
    } while (result != 0 && error == EINTR && Clock::now() < deadline);
    DrainWatcher::end(entry);
    if (result == 0) {
        return;
    }
    if (error == EINTR) {
        ::tcflush(fd, TCOFLUSH);
        throw SerialPortError("Tiempo de escritura agotado");
    }
    throw SerialPortError(serial_errno_text(error));
}

}  // namespace velquor::rtu
