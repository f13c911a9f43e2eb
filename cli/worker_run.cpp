#include "cli/worker_run.h"

#include <QThread>
#include <atomic>
#include <chrono>
#include <memory>

#include "cli/wakeup.h"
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

// What the main thread sleeps on while a worker runs, for the signal handler to wake it.
std::atomic<Wakeup*> running_wakeup{nullptr};
static_assert(std::atomic<Wakeup*>::is_always_lock_free);

extern "C" void on_stop_signal(int) {
    note_stop(StopCause::signal);
    if (Wakeup* wakeup = running_wakeup.load()) {
        wakeup->notify();
    }
}

// Only a bound: the main thread wakes for every event, the worker's end and a signal.
constexpr std::chrono::milliseconds LONGEST_SLEEP{1000};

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
    run_worker(body, stop,
               [&](const std::function<void()>& between) {
                   hand_over_snapshot(events, on_event, between);
               },
               {&events});
}

void run_worker(const std::function<void()>& body, StopSignal* stop, const HandOver& hand_over,
                std::initializer_list<PutWatch*> channels) {
    Wakeup wakeup;
    std::atomic<bool> body_ended{false};
    for (PutWatch* channel : channels) {
        channel->on_put([&wakeup] { wakeup.notify(); });
    }
    running_wakeup.store(&wakeup);
    std::unique_ptr<QThread> thread(QThread::create([&] {
        body();
        body_ended.store(true);
        wakeup.notify();
    }));
    thread->start();
    bool stop_passed_on = false;
    // Called between two events as well: a worker that posts faster than the output takes its
    // events (a walk with no pause into a slow pipe) would otherwise keep a stop from the worker
    // while the output works through what it posted.
    const std::function<void()> pass_on_a_stop = [&] {
        if (stop != nullptr && !stop_passed_on && stop_requested()) {
            stop->set();
            stop_passed_on = true;
        }
    };
    for (;;) {
        // Read before the hand-over: once the body has ended, this hand-over sees all it posted.
        const bool ended = body_ended.load();
        pass_on_a_stop();
        hand_over(pass_on_a_stop);
        if (ended) {
            break;
        }
        wakeup.wait(LONGEST_SLEEP);
    }
    thread->wait();
    running_wakeup.store(nullptr);
    for (PutWatch* channel : channels) {
        channel->on_put({});
    }
    // The worker has ended, so nothing is added any more.
    hand_over(pass_on_a_stop);
}

}  // namespace velquor::cli
