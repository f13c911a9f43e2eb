#pragma once
// Runs one worker body the way the window does, on a thread Qt started (Qt's serial port and
// sockets want one), and hands every event it posts to the caller on the main thread. Every signal
// that would end the program (SIGINT, SIGTERM, SIGHUP, SIGQUIT) acts as the window's stop button
// and close request: it sets the walk's stop signal, and the program still waits for the worker to
// finish, so a walk's final switch-off runs. A standard output that can no longer be written (the
// reader of a pipe went away) stops the work the same way.

#include <functional>
#include <initializer_list>

#include "procedures/event_channel.h"
#include "procedures/stop_signal.h"

namespace velquor::cli {

// Why the program stops before its work is done; the first cause counts.
enum class StopCause { none, signal, output_closed };

// From now on the terminating signals only raise a flag, and SIGPIPE is ignored.
void install_stop_handlers();
// Standard output failed: stop as on a signal.
void stop_for_closed_output();
// True once a signal has arrived or standard output has failed.
bool stop_requested();
StopCause stop_cause();

// Runs `body` on a new Qt thread; every event is handed to `on_event`, in order, as it comes.
// When a stop is requested, `stop` (if given) is set. Returns once the body has ended and its
// last event has been handed over.
void run_worker(const std::function<void()>& body, EventChannel& events, StopSignal* stop,
                const std::function<void(const Event&)>& on_event);

// What takes a body's events off its channels and shows them. It takes what each channel held when
// it looked (BasicEventChannel::take_all), not until the channel runs dry, and calls `between`
// after each event it shows: that is where a stop is passed on to the worker.
using HandOver = std::function<void(const std::function<void()>& between)>;

// The same for a body that posts to more than one channel: `hand_over` is called while the body
// runs, whenever one of `channels` had a put or a stop came, and once more after it has ended.
// Between those the main thread sleeps.
void run_worker(const std::function<void()>& body, StopSignal* stop, const HandOver& hand_over,
                std::initializer_list<PutWatch*> channels);

// Shows, in order, what `channel` held when it was looked at, calling `between` after each event.
template <typename E, typename Show>
void hand_over_snapshot(BasicEventChannel<E>& channel, Show&& show,
                        const std::function<void()>& between) {
    for (const E& event : channel.take_all()) {
        show(event);
        between();
    }
}

}  // namespace velquor::cli
