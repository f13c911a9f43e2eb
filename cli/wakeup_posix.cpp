#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "cli/wakeup.h"
#include "common/wait_time.h"

namespace velquor::cli {

namespace {

int read_end(const long long* handle) {
    return static_cast<int>(handle[0]);
}
int write_end(const long long* handle) {
    return static_cast<int>(handle[1]);
}

}  // namespace

// A pipe: write() is one of the calls a signal handler may make.
Wakeup::Wakeup() {
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
        handle_[0] = ends[0];
        handle_[1] = ends[1];
    }
}

Wakeup::~Wakeup() {
    for (const long long end : handle_) {
        if (end >= 0) {
            ::close(static_cast<int>(end));
        }
    }
}

void Wakeup::notify() noexcept {
    if (pending_.exchange(true)) {
        return;  // a byte is already on its way and the sleeper has not taken it yet
    }
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a wake-up.
    [[maybe_unused]] const auto written = ::write(write_end(handle_), &byte, 1);
    errno = saved;
}

void Wakeup::wait(std::chrono::milliseconds limit) {
    if (read_end(handle_) < 0) {
        // No pipe could be made: a plain bounded sleep still keeps every wait bounded.
        ::usleep(5000);
        return;
    }
    pollfd watched{read_end(handle_), POLLIN, 0};
    ::poll(&watched, 1, wait_call_milliseconds(limit));
    char bytes[64];
    while (::read(read_end(handle_), bytes, sizeof bytes) > 0) {
    }
    // Lowered only after the pipe is empty: a notify() from here on writes a new byte, and one
    // that came before finds its event already put, for the caller to take now.
    pending_.store(false);
}

}  // namespace velquor::cli
