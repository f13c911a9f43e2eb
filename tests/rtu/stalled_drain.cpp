#include "stalled_drain.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <atomic>
#include <ctime>

namespace {

std::atomic<bool> stalled{false};

}  // namespace

namespace velquor::rtu::testing {

void stall_drains(bool value) {
    stalled = value;
}

}  // namespace velquor::rtu::testing

extern "C" int tcdrain(int fd) {
    if (stalled) {
        // Far longer than any time limit under test; a signal ends it early with EINTR, as it
        // ends the kernel's wait.
        const timespec forever_enough{10, 0};
        return ::ppoll(nullptr, 0, &forever_enough, nullptr) < 0 ? -1 : 0;
    }
    // What the C library's tcdrain() does.
    return ::ioctl(fd, TCSBRK, 1);
}
