// How velquor-cli hands a worker's events to its output while a stop can still reach the worker.
#include "cli/worker_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/case_names.h"

namespace velquor::cli {
namespace {

using namespace std::chrono_literals;

// A walk with a pause of 0 posts events without ever falling quiet, and the output (a slow pipe, a
// terminal) takes each one a little longer than the worker needs to post it. A stop that comes
// while the output is behind must still reach the worker at once, not after the queue runs dry,
// which with such a worker would be never.
TEST(WorkerRun, AStopReachesAWorkerWhoseEventsOutpaceTheOutput) {
    EventChannel events;
    StopSignal stop;
    std::atomic<bool> stopped_by_the_signal{false};
    const auto body = [&] {
        // The worker's own bound, far beyond what the stop needs.
        const auto give_up = std::chrono::steady_clock::now() + 3s;
        while (std::chrono::steady_clock::now() < give_up) {
            if (stop.is_set()) {
                stopped_by_the_signal = true;
                return;
            }
            events.put(ev::Status{"Ciclo"});
            std::this_thread::sleep_for(200us);
        }
    };
    int handed_over = 0;
    run_worker(body, events, &stop, [&](const Event&) {
        if (++handed_over == 1) {
            stop_for_closed_output();
        }
        std::this_thread::sleep_for(1ms);
    });
    EXPECT_TRUE(stopped_by_the_signal);
    EXPECT_EQ(stop_cause(), StopCause::output_closed);
    // Everything the worker posted was still handed over, the events after the stop included.
    EXPECT_TRUE(events.empty());
}

// While the worker waits (a walk's pause), the main thread sleeps until there is something to hand
// over or the worker has ended, instead of looking every few milliseconds.
TEST(WorkerRun, WhileTheWorkerIsQuietTheMainThreadSleepsUntilItPosts) {
    EventChannel events;
    StopSignal stop;
    const auto body = [&] {
        events.put(ev::Status{"antes"});
        std::this_thread::sleep_for(1s);
        events.put(ev::Status{"despues"});
        std::this_thread::sleep_for(300ms);
    };
    std::vector<std::string> shown;
    int looks = 0;
    run_worker(body, &stop,
               [&](const std::function<void()>& between) {
                   ++looks;
                   hand_over_snapshot(
                       events,
                       [&](const Event& e) { shown.push_back(std::get<ev::Status>(e).text); },
                       between);
               },
               {&events});
    EXPECT_EQ(shown, (std::vector<std::string>{"antes", "despues"}));
    // A look per event, one at the end and after it: not one per few milliseconds.
    EXPECT_LE(looks, 8);
}

// The bus scan's form of run_worker: the body posts to two channels, the port's texts and the
// scan's own events, and either can be the one that outpaces the output.
enum class Flooded { port_channel, scan_channel, both };

struct TwoChannelCase {
    std::string name;
    Flooded flooded;
};

std::ostream& operator<<(std::ostream& out, const TwoChannelCase& c) {
    return out << c.name;
}

class WorkerRunTwoChannels : public ::testing::TestWithParam<TwoChannelCase> {};

TEST_P(WorkerRunTwoChannels, AStopReachesAWorkerWhoseEventsOutpaceTheOutput) {
    // The stop cause belongs to the process and stays raised; ctest runs every case in a process of
    // its own, where it starts lowered.
    if (stop_requested()) {
        GTEST_SKIP() << "an earlier test in this process already raised the stop";
    }
    EventChannel port_events;
    ScanEventChannel scan_events;
    StopSignal stop;
    std::atomic<bool> stopped_by_the_signal{false};
    const Flooded flooded = GetParam().flooded;
    const auto body = [&] {
        const auto give_up = std::chrono::steady_clock::now() + 3s;
        for (int step = 1; std::chrono::steady_clock::now() < give_up; ++step) {
            if (stop.is_set()) {
                stopped_by_the_signal = true;
                return;
            }
            const bool to_port =
                flooded == Flooded::port_channel || (flooded == Flooded::both && step % 2 == 0);
            if (to_port) {
                port_events.put(ev::Status{"Puerto abierto"});
            } else {
                scan_events.put(ev::ScanProbe{9600, 1 + step % 31, step, 248});
            }
            std::this_thread::sleep_for(200us);
        }
    };
    int handed_over = 0;
    const auto show = [&] {
        if (++handed_over == 1) {
            stop_for_closed_output();
        }
        std::this_thread::sleep_for(1ms);
    };
    run_worker(body, &stop,
               [&](const std::function<void()>& between) {
                   hand_over_snapshot(
                       port_events, [&](const Event&) { show(); }, between);
                   hand_over_snapshot(
                       scan_events, [&](const ScanEvent&) { show(); }, between);
               },
               {&port_events, &scan_events});
    EXPECT_TRUE(stopped_by_the_signal);
    EXPECT_EQ(stop_cause(), StopCause::output_closed);
    EXPECT_TRUE(port_events.empty());
    EXPECT_TRUE(scan_events.empty());
}

INSTANTIATE_TEST_SUITE_P(Scan, WorkerRunTwoChannels,
                         ::testing::Values(TwoChannelCase{"port_channel", Flooded::port_channel},
                                           TwoChannelCase{"scan_channel", Flooded::scan_channel},
                                           TwoChannelCase{"both", Flooded::both}),
                         test::NamedCase{});

}  // namespace
}  // namespace velquor::cli
