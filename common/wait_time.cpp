#include "common/wait_time.h"

#include <cmath>

namespace velquor {

std::chrono::nanoseconds bounded_wait(double seconds) {
    if (!(seconds > 0.0)) {
        return std::chrono::nanoseconds(0);
    }
    constexpr double longest_s = std::chrono::duration<double>(LONGEST_WAIT).count();
    if (seconds >= longest_s) {
        return LONGEST_WAIT;
    }
    // Below LONGEST_WAIT the count of nanoseconds is far inside the range of the integer.
    return std::chrono::nanoseconds(
        static_cast<std::chrono::nanoseconds::rep>(std::ceil(seconds * 1e9)));
}

}  // namespace velquor
