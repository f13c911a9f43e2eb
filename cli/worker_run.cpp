#include "cli/worker_run.h"

#include <QThread>
#include <atomic>
#include <memory>

#include "common/terminating_signals.h"

namespace velquor::cli {

namespace {

// Set from a signal handler, so it must not need a lock.
std::atomic<int> stop_cause_value{static_cast<int>(StopCause::none)};
static_assert(std::atomic<int>::is_always_lock_free);

void note_stop(StopCause cause) {
    int none = static_cast<int>(StopCause::none);
    stop_cause_value.compare_exchange_strong(none, static_cast<int>(cause));
}

extern "C" void on_stop_signal(int) {
    note_stop(StopCause::signal);
}

// How long the main thread sleeps between looks at the channel when the worker is quiet: short
// enough that output keeps pace and a stop is passed on at once, long enough to cost nothing.
constexpr unsigned long POLL_MS = 5;

}  // namespace

void install_stop_handlers() {
    catch_terminating_signals(on_stop_signal);
}

void stop_for_closed_output() {
    note_stop(StopCause::output_closed);
}

StopCause stop_cause() {
    return static_cast<StopCause>(stop_cause_value.load());
}

bool stop_requested() {
    return stop_cause() != StopCause::none;
}

void run_worker(const std::function<void()>& body, EventChannel& events, StopSignal* stop,
                const std::function<void(const Event&)>& on_event) {
    std::unique_ptr<QThread> thread(QThread::create(body));
    thread->start();
    bool stop_passed_on = false;
    auto pass_on_a_stop = [&] {
        if (stop != nullptr && !stop_passed_on && stop_requested()) {
            stop->set();
            stop_passed_on = true;
        }
    };
    // Hands over what was queued when it looked, not until the channel runs dry, and passes on a
    // stop between two events: a worker that posts faster than the output takes its events (a walk
    // with no pause into a slow pipe) would otherwise keep a stop from the worker while it runs.
    auto hand_over = [&] {
        for (const Event& event : events.take_all()) {
            on_event(event);
            pass_on_a_stop();
        }
    };
    for (;;) {
        const bool ended = thread->wait(POLL_MS);
        pass_on_a_stop();
        hand_over();
        if (ended) {
            break;
        }
    }
    // The worker has ended, so nothing is added any more.
    hand_over();
}

}  // namespace velquor::cli
