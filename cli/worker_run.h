#pragma once
// Runs one worker body the way the window does, on a thread Qt started (Qt's serial port and
// sockets want one), and hands every event it posts to the caller on the main thread. Ctrl-C and
// SIGTERM act as the window's stop button and close request: they set the walk's stop signal, and
// the program still waits for the worker to finish (so a walk's final switch-off runs).

#include <functional>

#include "procedures/event_channel.h"
#include "procedures/stop_signal.h"

namespace velquor::cli {

// From now on SIGINT and SIGTERM only raise a flag.
void install_stop_handlers();
// True once SIGINT or SIGTERM has arrived.
bool stop_requested();

// Runs `body` on a new Qt thread; every event is handed to `on_event`, in order, as it comes.
// When a stop is requested, `stop` (if given) is set. Returns once the body has ended and its
// last event has been handed over.
void run_worker(const std::function<void()>& body, EventChannel& events, StopSignal* stop,
                const std::function<void(const Event&)>& on_event);

// The same for a body that posts to more than one channel: `hand_over` takes what is waiting in
// them and shows it; it is called while the body runs and once more after it has ended.
void run_worker(const std::function<void()>& body, StopSignal* stop,
                const std::function<void()>& hand_over);

}  // namespace velquor::cli
