#pragma once
// Worker bodies of the RTU operations: the relay walk, the manual relay command and the bus
// baud-rate change. Each runs on its own worker thread, takes the shared serial port under its
// lock, talks to the cards and reports only through the event channel; the last event of every run
// is its finish event, whatever happened.

#include <string>
#include <vector>

#include "procedures/event_channel.h"
#include "procedures/rtu_settings.h"
#include "procedures/shared_serial_port.h"
#include "procedures/stop_signal.h"
#include "rtu/serial_port.h"

namespace velquor {

// The automatic relay walk: initial switch-off of every card, then cycles of K1..K8 per card with
// a switch-off after each card, until `stop` is set (or after one cycle without repeat), then the
// final switch-off pass when asked for. Holds the serial lock for the whole run. Sets `stop` itself
// after a fatal failure. Last event: SequenceFinished{failed, outcome}, the outcome being what the
// walk proved, card by card and relay by relay, for its report.
void sequence_worker(const SequenceSettings& settings, SharedSerialPort& serial, StopSignal& stop,
                     EventChannel& events);

// One write of `mask` to one card, no retries. Last event: ManualFinished.
void manual_worker(SharedSerialPort& serial, EventChannel& events, const std::string& port_name,
                   int baud_rate, int card_index, int slave_id, int mask);

// Moves the whole bus from `current_baud` to `target_baud` (or only verifies when they are equal):
// pre-check of every card's baud code, broadcast, settle, port switch, post-check. Holds the serial
// lock for the whole run. Last event: BaudChangeFinished.
void baud_change_worker(SharedSerialPort& serial, EventChannel& events,
                        const std::string& port_name, int current_baud, int target_baud,
                        const std::vector<CardConfig>& cards);

// Reads the card's baud code register, up to MAX_RETRIES attempts with RETRY_DELAY_S between them,
// logging every failed attempt under `phase`. RuntimeError "ID {slave_id} no pudo verificarse:
// {message}" after the last failure.
int read_code_with_retries(rtu::SerialPort& port, const CardConfig& card, const std::string& phase,
                           EventChannel& events);

}  // namespace velquor
