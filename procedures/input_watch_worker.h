#pragma once
// Reads the input card again and again, every interval, as input_read_worker reads it once: each
// read opens and closes its own connection. A changed mask is told with the inputs that changed;
// a failed read is told at once, and the next tick simply reads again.

#include <string>
#include <vector>

#include "procedures/event_channel.h"
#include "procedures/input_watch_settings.h"
#include "procedures/stop_signal.h"

namespace velquor {

// Until `stop` is set (the stop button, the close, a signal), which also cuts a read in flight
// through its request abort; the wait between reads is a wait on it. A read that takes longer
// than the interval is followed at once by the next, without catching up the ticks it missed.
// Posts InputWatchRead after every good read, InputWatchChange after one that differs from the
// last good one, InputWatchError after every failed one. Last event: InputWatchFinished.
void input_watch_worker(const InputWatchSettings& settings, StopSignal& stop,
                        InputWatchEventChannel& events);

// "DI3: inactiva → activa", one per input whose state differs, DI1 first.
std::vector<std::string> input_changes(int previous_mask, int mask);

}  // namespace velquor
