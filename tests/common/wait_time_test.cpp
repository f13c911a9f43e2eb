#include "common/wait_time.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

namespace {

using namespace std::chrono_literals;
using velquor::bounded_wait;
using velquor::LONGEST_WAIT;

class BoundedWait : public ::testing::TestWithParam<std::pair<double, std::chrono::nanoseconds>> {};

// Nothing is ever negative, and nothing beyond the longest wait: a huge or infinite time-out is
// that long wait, and a clock reading plus it cannot overflow.
TEST_P(BoundedWait, IsNeverNegativeNorBeyondTheLongestWait) {
    EXPECT_EQ(bounded_wait(GetParam().first), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(
    Seconds, BoundedWait,
    ::testing::Values(
        std::pair{1.5, std::chrono::nanoseconds(1500ms)},
        std::pair{0.75, std::chrono::nanoseconds(750ms)},
        std::pair{1e-9, std::chrono::nanoseconds(1)}, std::pair{1e-12, std::chrono::nanoseconds(1)},
        std::pair{0.0, std::chrono::nanoseconds(0)}, std::pair{-0.0, std::chrono::nanoseconds(0)},
        std::pair{-1e300, std::chrono::nanoseconds(0)},
        std::pair{std::nan(""), std::chrono::nanoseconds(0)},
        std::pair{86400.0, std::chrono::nanoseconds(24h)},
        std::pair{1e7, std::chrono::nanoseconds(LONGEST_WAIT)},
        // 40 typed digits of milliseconds, as a double of seconds.
        std::pair{1e37, std::chrono::nanoseconds(LONGEST_WAIT)},
        std::pair{1e300, std::chrono::nanoseconds(LONGEST_WAIT)},
        std::pair{std::numeric_limits<double>::max(), std::chrono::nanoseconds(LONGEST_WAIT)},
        std::pair{std::numeric_limits<double>::infinity(), std::chrono::nanoseconds(LONGEST_WAIT)}),
    velquor::test::described_by([](const auto& c) {
        return "seconds " + ::testing::PrintToString(c.first);
    }));

TEST(BoundedWaitDeadline, FromNowDoesNotOverflowTheClock) {
    const auto now = std::chrono::steady_clock::now();
    EXPECT_GT(now + bounded_wait(1e300), now + 24h * 24);
}

}  // namespace
