#include "common/wait_time.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace {

using namespace std::chrono_literals;
using velquor::bounded_wait;
using velquor::LONGEST_WAIT;
using velquor::Seconds;
using velquor::wait_call_milliseconds;

class BoundedWait : public ::testing::TestWithParam<std::pair<double, std::chrono::nanoseconds>> {};

// Nothing is ever negative, and nothing beyond the longest wait: a huge or infinite time-out is
// that long wait, and a clock reading plus it cannot overflow.
TEST_P(BoundedWait, IsNeverNegativeNorBeyondTheLongestWait) {
    EXPECT_EQ(bounded_wait(Seconds{GetParam().first}), GetParam().second);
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
        std::pair{std::numeric_limits<double>::infinity(), std::chrono::nanoseconds(LONGEST_WAIT)},
        // LONGEST_WAIT itself, which a double holds only to the nearest of its values.
        std::pair{2147483.647, std::chrono::nanoseconds(LONGEST_WAIT)}),
    velquor::test::described_by([](const auto& c) {
        return "seconds " + ::testing::PrintToString(c.first);
    }));

TEST(BoundedWaitDeadline, FromNowDoesNotOverflowTheClock) {
    const auto now = std::chrono::steady_clock::now();
    EXPECT_GT(now + bounded_wait(Seconds{1e300}), now + 24h * 24);
    EXPECT_GT(now + bounded_wait(std::chrono::milliseconds::max()), now + 24h * 24);
}

// Whole-unit durations too: the clock's own nanoseconds, the milliseconds a typed field holds, and
// units coarser than LONGEST_WAIT's, whose largest values overflow once brought to a finer unit.
struct WholeUnitCase {
    std::string name;
    std::chrono::nanoseconds (*bounded)();
    int (*call_milliseconds)();
    std::chrono::nanoseconds expected_wait;
    int expected_milliseconds;
};

class BoundedWholeUnits : public ::testing::TestWithParam<WholeUnitCase> {};

TEST_P(BoundedWholeUnits, StayWithinZeroAndTheLongestWait) {
    EXPECT_EQ(GetParam().bounded(), GetParam().expected_wait);
    EXPECT_EQ(GetParam().call_milliseconds(), GetParam().expected_milliseconds);
}

constexpr auto kBelowLongest = 2147483s;  // LONGEST_WAIT in whole seconds, rounded down

INSTANTIATE_TEST_SUITE_P(
    Durations, BoundedWholeUnits,
    ::testing::Values(
        WholeUnitCase{"typed_1500_ms", [] { return bounded_wait(1500ms); },
                      [] { return wait_call_milliseconds(1500ms); }, 1500ms, 1500},
        WholeUnitCase{"zero_ms", [] { return bounded_wait(0ms); },
                      [] { return wait_call_milliseconds(0ms); }, 0ns, 0},
        WholeUnitCase{"minus_1_ms", [] { return bounded_wait(-1ms); },
                      [] { return wait_call_milliseconds(-1ms); }, 0ns, 0},
        WholeUnitCase{"ms_min", [] { return bounded_wait(std::chrono::milliseconds::min()); },
                      [] { return wait_call_milliseconds(std::chrono::milliseconds::min()); }, 0ns,
                      0},
        WholeUnitCase{"one_ms_below_longest", [] { return bounded_wait(LONGEST_WAIT - 1ms); },
                      [] { return wait_call_milliseconds(LONGEST_WAIT - 1ms); }, LONGEST_WAIT - 1ms,
                      INT_MAX - 1},
        WholeUnitCase{"one_ms_beyond_longest", [] { return bounded_wait(LONGEST_WAIT + 1ms); },
                      [] { return wait_call_milliseconds(LONGEST_WAIT + 1ms); }, LONGEST_WAIT,
                      INT_MAX},
        // What 40 typed digits become once the parser saturates them.
        WholeUnitCase{"ms_max", [] { return bounded_wait(std::chrono::milliseconds::max()); },
                      [] { return wait_call_milliseconds(std::chrono::milliseconds::max()); },
                      LONGEST_WAIT, INT_MAX},
        WholeUnitCase{"one_ns_rounds_up_to_a_whole_ms", [] { return bounded_wait(1ns); },
                      [] { return wait_call_milliseconds(1ns); }, 1ns, 1},
        WholeUnitCase{"minus_1_ns", [] { return bounded_wait(-1ns); },
                      [] { return wait_call_milliseconds(-1ns); }, 0ns, 0},
        WholeUnitCase{"ns_max", [] { return bounded_wait(std::chrono::nanoseconds::max()); },
                      [] { return wait_call_milliseconds(std::chrono::nanoseconds::max()); },
                      LONGEST_WAIT, INT_MAX},
        WholeUnitCase{"seconds_just_below_longest", [] { return bounded_wait(kBelowLongest); },
                      [] { return wait_call_milliseconds(kBelowLongest); }, kBelowLongest,
                      2147483000},
        WholeUnitCase{"seconds_max", [] { return bounded_wait(std::chrono::seconds::max()); },
                      [] { return wait_call_milliseconds(std::chrono::seconds::max()); },
                      LONGEST_WAIT, INT_MAX},
        WholeUnitCase{"hours_max", [] { return bounded_wait(std::chrono::hours::max()); },
                      [] { return wait_call_milliseconds(std::chrono::hours::max()); },
                      LONGEST_WAIT, INT_MAX}),
    velquor::test::NamedCase());

// The same bounds hold where the compiler evaluates them, which refuses any overflow on the way.
static_assert(bounded_wait(std::chrono::milliseconds::max()) == LONGEST_WAIT);
static_assert(bounded_wait(std::chrono::hours::max()) == LONGEST_WAIT);
static_assert(wait_call_milliseconds(std::chrono::nanoseconds::max()) == INT_MAX);

class WaitCallMilliseconds : public ::testing::TestWithParam<std::pair<double, int>> {};

// Qt reads -1 as "wait forever": no time may ever turn into it.
TEST_P(WaitCallMilliseconds, NeverMeansForever) {
    EXPECT_EQ(wait_call_milliseconds(Seconds{GetParam().first}), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(
    Seconds, WaitCallMilliseconds,
    ::testing::Values(std::pair{1.5, 1500}, std::pair{0.3, 300}, std::pair{0.0004, 1},
                      std::pair{0.0, 0}, std::pair{-1.0, 0}, std::pair{-0.0004, 0},
                      std::pair{std::nan(""), 0}, std::pair{1e12, INT_MAX},
                      std::pair{std::numeric_limits<double>::infinity(), INT_MAX},
                      std::pair{2147483.647, INT_MAX}),
    velquor::test::described_by([](const auto& c) {
        return "seconds " + ::testing::PrintToString(c.first);
    }));

// Times shown to the technician read as the whole milliseconds typed; a half rounds up, as a
// person rounds it, not to the even neighbour.
TEST(WholeMilliseconds, ReadAsTyped) {
    EXPECT_EQ(velquor::whole_milliseconds(std::chrono::milliseconds(60000)), 60000);
    EXPECT_EQ(velquor::whole_milliseconds(std::chrono::milliseconds(100)), 100);
    EXPECT_EQ(velquor::whole_milliseconds(Seconds::zero()), 0);
    EXPECT_EQ(velquor::whole_milliseconds(Seconds{0.2505}), 251);
    EXPECT_EQ(velquor::whole_milliseconds(Seconds{0.0005}), 1);
    EXPECT_EQ(velquor::whole_milliseconds(Seconds{0.0004}), 0);
}

}  // namespace
