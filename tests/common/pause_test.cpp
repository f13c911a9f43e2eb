#include "common/pause.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Pauses below a millisecond are the ones a run-time library may round down to nothing (the
// reply scans' pacing is one); the longer ones must not come up short either.
class PauseLasts : public ::testing::TestWithParam<std::chrono::nanoseconds> {};

TEST_P(PauseLasts, AtLeastTheTimeAskedFor) {
    const auto asked = GetParam();
    // Several in a row: one that returns at once now and then would hide among slow ones.
    for (int i = 0; i < 20; ++i) {
        const auto start = Clock::now();
        velquor::pause_for(asked);
        EXPECT_GE(Clock::now() - start, asked) << "pause " << i;
    }
}

TEST_P(PauseLasts, UntilTheDeadlineHasPassed) {
    for (int i = 0; i < 20; ++i) {
        const auto deadline = Clock::now() + GetParam();
        velquor::pause_until(deadline);
        EXPECT_GE(Clock::now(), deadline) << "pause " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Times, PauseLasts,
    ::testing::Values(std::chrono::nanoseconds(50us), std::chrono::nanoseconds(300us),
                      std::chrono::nanoseconds(900us), std::chrono::nanoseconds(1500us),
                      std::chrono::nanoseconds(3ms)),
    [](const auto& info) { return std::to_string(info.param.count() / 1000) + "us"; });

// Nothing to wait for returns at once, whatever the sign.
TEST(Pause, NoTimeIsNoPause) {
    const auto start = Clock::now();
    velquor::pause_for(0ns);
    velquor::pause_for(-5s);
    velquor::pause_until(Clock::now() - 1h);
    EXPECT_LT(Clock::now() - start, 1s);
}

}  // namespace
