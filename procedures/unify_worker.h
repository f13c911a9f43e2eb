#pragma once
// Brings every card a scan found to one rate. For each rate other than the target, in turn, the
// bus baud-rate change runs restricted to the cards found at that rate: their check at their rate,
// the broadcast at that rate (which only the cards listening there hear), the port moved to the
// target, their check at the target. Then every card is checked at the target. The first failure
// ends the run and names the cards already moved and those not moved; a stop is obeyed between two
// groups (a group's change itself, like the baud change, is never cut in the middle).

#include "procedures/event_channel.h"
#include "procedures/shared_serial_port.h"
#include "procedures/stop_signal.h"
#include "procedures/unify_settings.h"

namespace velquor {

// Holds the serial lock for the whole run. The baud change's own events (failed reads, its
// progress texts, BaudActive once the port runs at the target) go to `events`, with the port's
// texts; UnifyGroupMoved after each group, then UnifySuccess or UnifyError, go to `unify_events`.
// Last event: UnifyFinished, with where every card was left.
void unify_worker(const UnifySettings& settings, SharedSerialPort& serial, StopSignal& stop,
                  EventChannel& events, UnifyEventChannel& unify_events);

}  // namespace velquor
