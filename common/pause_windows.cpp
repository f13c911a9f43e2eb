#include "common/windows_api.h"

#include "common/pause.h"
#include "common/wait_time.h"

namespace velquor {

namespace {

using Clock = std::chrono::steady_clock;

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

// One timer per thread, made at its first pause. The high-resolution kind keeps a sub-millisecond
// pause near its length; older systems only have the plain kind, which still never returns early.
class PauseTimer {
  public:
    PauseTimer() {
        timer_ = ::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                          TIMER_ALL_ACCESS);
        if (timer_ == nullptr) {
            timer_ = ::CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
        }
    }
    ~PauseTimer() {
        if (timer_ != nullptr) {
            ::CloseHandle(timer_);
        }
    }
    PauseTimer(const PauseTimer&) = delete;
    PauseTimer& operator=(const PauseTimer&) = delete;

    // False when the timer could not be made or armed: the caller sleeps another way.
    bool wait(std::chrono::nanoseconds time) {
        if (timer_ == nullptr) {
            return false;
        }
        // A negative due time is relative, in 100 ns units; rounded up so it never falls short.
        LARGE_INTEGER due;
        due.QuadPart = -((time.count() + 99) / 100);
        if (!::SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE)) {
            return false;
        }
        return ::WaitForSingleObject(timer_, INFINITE) == WAIT_OBJECT_0;
    }

  private:
    HANDLE timer_ = nullptr;
};

}  // namespace

void pause_for(std::chrono::nanoseconds time) {
    pause_until(Clock::now() + bounded_wait(time));
}

void pause_until(Clock::time_point deadline) {
    thread_local PauseTimer timer;
    // A timer may fire a little before the steady clock says the time is up (the two count
    // differently): the loop sleeps out whatever is left.
    for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
        const std::chrono::nanoseconds left = bounded_wait(deadline - now);
        if (!timer.wait(left)) {
            ::Sleep(static_cast<DWORD>(wait_call_milliseconds(left)));
        }
    }
}

}  // namespace velquor
