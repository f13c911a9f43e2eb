#include "cli/worker_run.h"

#include <QThread>
#include <csignal>
#include <memory>

namespace velquor::cli {

namespace {

volatile std::sig_atomic_t stop_flag = 0;

extern "C" void on_stop_signal(int) {
    stop_flag = 1;
}

// How long the main thread sleeps between looks at the channel when the worker is quiet: short
// enough that output keeps pace and a stop is passed on at once, long enough to cost nothing.
constexpr unsigned long POLL_MS = 5;

}  // namespace

void install_stop_handlers() {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool stop_requested() {
    return stop_flag != 0;
}

void run_worker(const std::function<void()>& body, EventChannel& events, StopSignal* stop,
                const std::function<void(const Event&)>& on_event) {
    run_worker(body, stop, [&] {
        while (auto event = events.try_take()) {
            on_event(*event);
        }
    });
}

void run_worker(const std::function<void()>& body, StopSignal* stop,
                const std::function<void()>& hand_over) {
    std::unique_ptr<QThread> thread(QThread::create(body));
    thread->start();
    bool stop_passed_on = false;
    for (;;) {
        const bool ended = thread->wait(POLL_MS);
        if (stop != nullptr && !stop_passed_on && stop_requested()) {
            stop->set();
            stop_passed_on = true;
        }
        hand_over();
        if (ended) {
            break;
        }
    }
    hand_over();
}

}  // namespace velquor::cli
