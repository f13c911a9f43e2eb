#include "rtu/output_drain.h"

#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "common/errors.h"

namespace velquor::rtu {
namespace {

using Clock = std::chrono::steady_clock;

// Re-sent this often after the limit, in case the first signal came just before the drain began
// to wait and so interrupted nothing.
constexpr std::chrono::milliseconds kResend{10};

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

timespec timespec_of(std::chrono::nanoseconds duration) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
    return timespec{static_cast<time_t>(seconds.count()),
                    static_cast<long>((duration - seconds).count())};
}

// One timer per thread, aimed at that thread, made on its first drain and kept for the next.
class ThreadWakeTimer {
  public:
    ThreadWakeTimer() {
        sigevent event{};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = wake_signal();
        event._sigev_un._tid = ::gettid();  // sigev_notify_thread_id, unnamed by this C library
        if (::timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) {
            error_ = errno;
        }
    }
    ~ThreadWakeTimer() {
        if (error_ == 0) {
            ::timer_delete(timer_);
        }
    }
    ThreadWakeTimer(const ThreadWakeTimer&) = delete;
    ThreadWakeTimer& operator=(const ThreadWakeTimer&) = delete;

    void arm(std::chrono::milliseconds after) {
        if (error_ != 0) {
            throw SerialPortError(std::strerror(error_));
        }
        itimerspec spec{};
        spec.it_value = timespec_of(std::max(after, std::chrono::milliseconds(1)));
        spec.it_interval = timespec_of(kResend);
        if (::timer_settime(timer_, 0, &spec, nullptr) != 0) {
            throw SerialPortError(std::strerror(errno));
        }
    }
    void disarm() noexcept {
        const itimerspec stop{};
        ::timer_settime(timer_, 0, &stop, nullptr);
    }

  private:
    timer_t timer_{};
    int error_ = 0;
};

}  // namespace

void drain_output(int fd, std::chrono::milliseconds limit) {
    thread_local ThreadWakeTimer timer;
    const auto deadline = Clock::now() + limit;
    timer.arm(limit);
    int result = 0;
    int error = 0;
    do {
        result = ::tcdrain(fd);
        error = errno;
    } while (result != 0 && error == EINTR && Clock::now() < deadline);
    timer.disarm();
    if (result == 0) {
        return;
    }
    if (error == EINTR) {
        ::tcflush(fd, TCOFLUSH);
        throw SerialPortError("Tiempo de escritura agotado");
    }
    throw SerialPortError(std::strerror(error));
}

}  // namespace velquor::rtu
