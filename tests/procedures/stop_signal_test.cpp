#include "procedures/stop_signal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include "tests/support/test_helpers.h"

namespace {

using velquor::testing::seconds_since;

using Clock = std::chrono::steady_clock;
using velquor::Seconds;
using velquor::StopSignal;

TEST(StopSignal, WaitEndsAtOnceWhenAlreadySet) {
    StopSignal stop;
    stop.set();
    const auto start = Clock::now();
    EXPECT_TRUE(stop.wait(Seconds{5.0}));
    EXPECT_LT(seconds_since(start), 1.0);
}

TEST(StopSignal, WaitRunsItsTimeWhenNotSet) {
    StopSignal stop;
    const auto start = Clock::now();
    EXPECT_FALSE(stop.wait(Seconds{0.05}));
    EXPECT_GE(seconds_since(start), 0.045);
}

TEST(StopSignal, SetFromAnotherThreadEndsAPause) {
    StopSignal stop;
    std::thread setter([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop.set();
    });
    const auto start = Clock::now();
    EXPECT_TRUE(stop.wait(Seconds{10.0}));
    EXPECT_LT(seconds_since(start), 5.0);
    setter.join();
}

// A pause longer than the clock can hold is a long pause that a stop ends, never one that wraps
// into the past and returns at once as if it had run.
TEST(StopSignal, AHugePauseIsEndedOnlyByTheStop) {
    StopSignal stop;
    // Taken before the setter starts its 50 ms: on a loaded machine the thread may sleep a while
    // before this thread reads the clock again.
    const auto start = Clock::now();
    std::thread setter([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop.set();
    });
    EXPECT_TRUE(stop.wait(Seconds{1e300}));
    EXPECT_GE(seconds_since(start), 0.05);
    setter.join();
}

TEST(StopSignal, ClearArmsItAgain) {
    StopSignal stop;
    stop.set();
    stop.clear();
    EXPECT_FALSE(stop.is_set());
    EXPECT_FALSE(stop.wait(Seconds{0.01}));
}

// The stop also cuts the Ethernet requests that watch it; the next walk starts without a cut.
TEST(StopSignal, SetRequestsItsAbortAndClearWithdrawsIt) {
    StopSignal stop;
    EXPECT_FALSE(stop.request_abort().requested());
    stop.set();
    EXPECT_TRUE(stop.request_abort().requested());
    stop.clear();
    EXPECT_FALSE(stop.request_abort().requested());
}

}  // namespace
