#pragma once
// Worker bodies of the Ethernet relay-card operations: the relay walk and the manual actions.
// Each runs on its own worker thread with connections of its own (no locks), talks to one card by
// Modbus TCP or the text protocol through the RelayClient interface, and reports only through the
// event channel; the last event of every run is its finish event, whatever happened.
//
// Failures a card or a network can cause (OsError, time-outs and cut requests included, and
// NetworkError) are reported as "Error {protocol}: {message}"; anything else as "Error inesperado:
// {message}".

#include <optional>
#include <string>

#include "net/request_abort.h"
#include "procedures/event_channel.h"
#include "procedures/stop_signal.h"
#include "procedures/tcp_settings.h"

namespace velquor {

// The automatic walk of one card: connection and health check (once, no retries), initial
// switch-off, then cycles of K1..K8, each relay alone, every write read back and confirmed, with
// up to MAX_RETRIES attempts and a fresh connection after every failed one, and a switch-off after
// each complete cycle; until `stop` is set (or after one cycle without repeat, or after
// cycle_limit cycles when that is set). Then, when turn_off_on_stop is set, the final switch-off,
// which a stop does not cut short. A relay that fails MAX_RETRIES times ends the walk as fatal; a
// stop in the middle of a cycle leaves the current relay on unless the final switch-off runs.
// A stop also cuts a request that waits (the health check, a relay's write or read-back) through
// the stop's RequestAbort, within its grace, whatever the time-out; switch-offs are never cut, and
// a cut request is the stop taking effect, neither a failed attempt nor a failure of the walk.
// Posts TcpStatus, TcpHealth, TcpRelay, TcpSuccessful, TcpMask, TcpErrors, TcpLog, TcpCycles,
// TcpFatal; last event: TcpSequenceFinished{failed, outcome}, the outcome being what the walk
// proved, relay by relay, for its report.
void tcp_sequence_worker(const TcpSequenceSettings& settings, StopSignal& stop,
                         EventChannel& events);

// One manual action on one connection, no retries.
struct TcpManualAction {
    enum class Kind { read, toggle, off, set, raw };

    // Status read and relay mask read.
    static TcpManualAction read() { return {Kind::read, std::nullopt, std::nullopt}; }
    // Reads the card's mask, then writes it with `bit` (0 to 7) inverted and confirms it.
    static TcpManualAction toggle(int bit) { return {Kind::toggle, bit, std::nullopt}; }
    // Reads the card's mask, then writes 0 and confirms it.
    static TcpManualAction off() { return {Kind::off, std::nullopt, std::nullopt}; }
    // Reads the card's mask, then writes `mask` (0 to 255) and confirms it by reading it back,
    // as the walk confirms its writes.
    static TcpManualAction set(int mask) { return {Kind::set, std::nullopt, std::nullopt, mask}; }
    // One text-protocol command line (already validated), its reply reported as it came.
    static TcpManualAction raw(std::string command) { return {Kind::raw, std::nullopt, command}; }

    Kind kind = Kind::read;
    std::optional<int> bit;
    std::optional<std::string> command;
    std::optional<int> mask = std::nullopt;  // for "set"
};

// The event of a free command's reply, with the relay mask it carries, if exactly one.
ev::TcpRawReply tcp_raw_reply(std::string command, std::string response);

// Opens one connection, carries out `action` and closes the connection, also on an error. A
// "read", "toggle", "off" or "set" first reads the status and refuses a card whose output driver
// reports a fault, before any write. Posts TcpManualSuccess{mask, health text, description} or, for
// "raw", TcpRawReply{command, reply}, or one TcpManualError; last event: TcpManualFinished.
// `abort` (a close request, a signal) cuts the action's waits short.
void tcp_manual_worker(const TcpConnectionSettings& settings, const TcpManualAction& action,
                       EventChannel& events, const RequestAbort& abort);

}  // namespace velquor
