// The drain's time limit, on the program's own drain: a drain that cannot finish ends at its limit
// with the write time-out, on any thread, on several threads at once, and also after a quiet spell
// long enough for the watcher that cuts drains short to have gone to sleep.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/errors.h"
#include "pty_pair.h"
#include "rtu/output_drain.h"
#include "stalled_drain.h"
#include "tests/support/test_helpers.h"

namespace rtu = velquor::rtu;
using velquor::SerialPortError;
using velquor::testing::message_of;
using velquor::testing::seconds_since;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

class DrainLimit : public ::testing::Test {
  protected:
    void SetUp() override { rtu::testing::stall_drains(true); }
    void TearDown() override { rtu::testing::stall_drains(false); }

    // Seconds a stalled drain with this limit took; it must have ended in the write time-out.
    double stalled_drain(std::chrono::milliseconds limit) {
        const auto start = Clock::now();
        EXPECT_EQ(message_of<SerialPortError>([&] { rtu::drain_output(pty_.slave(), limit); }),
                  "Tiempo de escritura agotado");
        return seconds_since(start);
    }

    rtu::testing::PtyPair pty_;
};

TEST_F(DrainLimit, ADrainThatCannotFinishEndsAtItsLimit) {
    for (const auto limit : {50ms, 300ms}) {
        const double elapsed = stalled_drain(limit);
        EXPECT_GE(elapsed, std::chrono::duration<double>(limit).count()) << limit.count();
        EXPECT_LT(elapsed, std::chrono::duration<double>(limit).count() + 0.5) << limit.count();
    }
}

TEST_F(DrainLimit, DrainsOnSeveralThreadsAtOnceAreEachCutShort) {
    std::vector<double> elapsed(3, -1.0);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < elapsed.size(); ++i) {
        threads.emplace_back([&, i] { elapsed[i] = stalled_drain(200ms); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const double seconds : elapsed) {
        EXPECT_GE(seconds, 0.2);
        EXPECT_LT(seconds, 1.0);
    }
}

// The watcher sleeps after a second without drains; the next drain, on a thread that did not
// exist before, wakes it. The thread of the first drain has ended meanwhile.
TEST_F(DrainLimit, ADrainAfterAQuietSpellIsStillCutShort) {
    std::thread([&] { stalled_drain(100ms); }).join();
    std::this_thread::sleep_for(1300ms);
    double elapsed = -1.0;
    std::thread([&] { elapsed = stalled_drain(100ms); }).join();
    EXPECT_GE(elapsed, 0.1);
    EXPECT_LT(elapsed, 1.0);
}

TEST_F(DrainLimit, ALineThatDrainsReturnsAtOnce) {
    rtu::testing::stall_drains(false);
    const auto start = Clock::now();
    EXPECT_NO_THROW(rtu::drain_output(pty_.slave(), 1000ms));
    EXPECT_LT(seconds_since(start), 0.5);
}

}  // namespace
