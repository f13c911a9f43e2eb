// How velquor-cli hands a worker's events to its output while a stop can still reach the worker.
#include "cli/worker_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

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

}  // namespace
}  // namespace velquor::cli
