#pragma once
// Worker bodies of the RTU operations: the relay walk, the manual relay command and the bus
// baud-rate change. Each runs on its own worker thread, takes the shared serial port under its
// lock, talks to the cards and reports only through the event channel; the last event of every run
// is its finish event, whatever happened.

#include <exception>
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

// The cards of one look at their baud code registers: those that hold the code looked for, and a
// text for each that did not ("ID 2 devolvio codigo 4", or why it could not be read).
struct CodeCheck {
    std::vector<int> confirmed_ids;     // in card order
    std::vector<std::string> failures;  // in card order

    // The failures joined by "; ".
    std::string failure_detail() const;
};

// Reads every card's code with read_code_with_retries under `phase`, whatever the earlier cards
// gave, and compares it with `code`.
CodeCheck check_codes(rtu::SerialPort& port, const std::vector<CardConfig>& cards, int code,
                      const std::string& phase, EventChannel& events);

// How far a move of the bus got. Kept up to date while it runs, so that after a failure the caller
// still knows whether the broadcast went out.
struct BusMove {
    bool broadcast_sent = false;
    CodeCheck check;  // the post-check, once it ran
};

// The steps of baud_change_worker on a port the caller has leased: open or reuse the port at
// `current_baud`, pre-check, broadcast, settle, port switch, post-check. Every failure before the
// post-check is thrown with the message the baud change shows; the post-check's failures are left
// in `move.check` for the caller to judge (bus_move_failure).
void move_bus_locked(SharedSerialPort::Lease& lease, EventChannel& events,
                     const std::string& port_name, int current_baud, int target_baud,
                     const std::vector<CardConfig>& cards, BusMove& move);

// What a move whose post-check failed ends with: "El cambio a {target_baud} fue enviado, pero no
// pudo confirmarse en todas las tarjetas: {detail}", or "No se pudo confirmar el baud: {detail}"
// when no broadcast went out.
std::string bus_move_failure(const BusMove& move, int target_baud);

// What a bus move that ended on `e` tells: the error's own message for the failures a move meets
// on a real bus (time-out, verification, port, a value out of range), "Error inesperado:
// {message}" for any other.
std::string baud_change_failure_text(const std::exception& e);

// Reads the card's baud code register, up to MAX_RETRIES attempts with RETRY_DELAY_S between them,
// logging every failed attempt under `phase`. RuntimeError "ID {slave_id} no pudo verificarse:
// {message}" after the last failure.
int read_code_with_retries(rtu::SerialPort& port, const CardConfig& card, const std::string& phase,
                           EventChannel& events);

}  // namespace velquor
