#include "net/blocking_tcp_connection.h"

#include <chrono>

#include "common/wait_time.h"

namespace velquor {

int wait_milliseconds(double seconds) {
    // Whole milliseconds rounded up, so a short remaining time still waits; LONGEST_WAIT is
    // INT_MAX milliseconds, so the count always fits.
    const auto wait = bounded_wait(seconds);
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait);
    return static_cast<int>(ms.count());
}

}  // namespace velquor
