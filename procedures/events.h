#pragma once
// What workers tell the window. Every kind is a small struct whose fields are its payload; an Event
// holds exactly one of them, so a kind that the window does not know cannot be posted at all. The
// window takes them off the EventChannel on its own thread and applies each one; workers never
// touch widgets.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "procedures/walk_outcome.h"

namespace velquor::ev {

// ---- RTU relay walk
struct Relay {  // before each relay write of the walk
    static constexpr std::string_view kind = "relay";
    int card_index = 0;  // row 0 to 30
    int slave_id = 0;
    int bit = 0;    // relay bit 0 to 7
    int step = 0;   // position of this relay in the pass, from 1
    int total = 0;  // relays per pass (enabled cards x 8)
};
struct Mask {  // after each confirmed write and each confirmed final switch-off
    static constexpr std::string_view kind = "mask";
    int card_index = 0;
    int mask = 0;
};
struct Successful {
    static constexpr std::string_view kind = "successful";
    std::int64_t count = 0;
};
struct Cycles {
    static constexpr std::string_view kind = "cycles";
    std::int64_t count = 0;
};
struct Errors {
    static constexpr std::string_view kind = "errors";
    std::int64_t count = 0;
};
struct Status {  // also posted while the shared serial port is opened or reused
    static constexpr std::string_view kind = "status";
    std::string text;
};
struct Log {
    static constexpr std::string_view kind = "log";
    std::string text;
};
struct Fatal {
    static constexpr std::string_view kind = "fatal";
    std::string text;
};
struct SequenceFinished {
    static constexpr std::string_view kind = "sequence_finished";
    bool failed = false;
    WalkOutcome outcome{};  // what the walk proved, for its report

    // The slave IDs, in card order, of the cards that may still have a relay on: their final
    // switch-off was asked for and not confirmed.
    std::vector<int> unconfirmed_switch_off_ids() const {
        return outcome.unconfirmed_switch_off_ids();
    }
};

// ---- RTU manual command
struct ManualSuccess {
    static constexpr std::string_view kind = "manual_success";
    int card_index = 0;
    int slave_id = 0;
    int mask = 0;
};
// Each front end words it with the card as it names cards: the window "Tarjeta 2, ID 5: <text>",
// the command line, which has no card rows, "ID 5: <text>".
struct ManualError {
    static constexpr std::string_view kind = "manual_error";
    int card_index = 0;
    int slave_id = 0;
    std::string text;  // the failure
    // false: a failure that is not the bus's ("Error inesperado: ..."), shown as it stands.
    bool names_card = true;
};
struct ManualFinished {
    static constexpr std::string_view kind = "manual_finished";
};

// ---- Bus baud-rate change
struct BaudChangeProgress {
    static constexpr std::string_view kind = "baud_change_progress";
    std::string text;
};
struct BaudActive {  // the port has moved to the new rate
    static constexpr std::string_view kind = "baud_active";
    int baud_rate = 0;
};
struct BaudChangeSuccess {
    static constexpr std::string_view kind = "baud_change_success";
    int baud_rate = 0;
    std::vector<int> confirmed_ids;  // in card order
};
struct BaudChangeError {
    static constexpr std::string_view kind = "baud_change_error";
    std::string text;
};
struct BaudChangeFinished {
    static constexpr std::string_view kind = "baud_change_finished";
};

// ---- Bus scan
struct ScanCard {  // a card that answered a probe with its baud code
    int slave_id = 0;
    int baud_rate = 0;  // the rate it answered at
    int code = 0;       // the baud code it holds, which need not be that rate's

    bool operator==(const ScanCard&) const = default;
};
struct ScanProbe {  // before each probe
    static constexpr std::string_view kind = "scan_probe";
    int baud_rate = 0;
    int slave_id = 0;
    int step = 0;   // position of this pair among every rate x ID pair of the scan, from 1
    int total = 0;  // rates x IDs
};
struct ScanFound {
    static constexpr std::string_view kind = "scan_found";
    int slave_id = 0;
    int baud_rate = 0;
    int code = 0;
};
struct ScanRefused {  // something answered at this ID and rate, but not with its baud code
    static constexpr std::string_view kind = "scan_refused";
    int slave_id = 0;
    int baud_rate = 0;
    std::string text;  // what it answered instead
};
struct ScanError {  // the scan ended early on a port failure
    static constexpr std::string_view kind = "scan_error";
    std::string text;
};
struct ScanFinished {
    static constexpr std::string_view kind = "scan_finished";
    std::vector<ScanCard> cards;  // in the order found
    int refused = 0;              // answers without a baud code
    int probes = 0;               // requests sent
    bool stopped = false;         // a stop ended it before every pair was tried
    bool failed = false;          // a failure ended it (a ScanError came first)
};

// ---- One rate for the whole bus
struct UnifyGroupMoved {  // the cards found at one rate now answer at the target
    static constexpr std::string_view kind = "unify_group_moved";
    int from_baud = 0;
    int to_baud = 0;
    std::vector<int> slave_ids;  // in card order
};
struct UnifySuccess {  // every card answered at the target in the final check
    static constexpr std::string_view kind = "unify_success";
    int baud_rate = 0;
    std::vector<int> confirmed_ids;  // in card order
};
struct UnifyError {  // the first failure, with the cards moved and not moved named
    static constexpr std::string_view kind = "unify_error";
    std::string text;
};
struct UnifyFinished {
    static constexpr std::string_view kind = "unify_finished";
    int baud_rate = 0;                  // the target
    std::vector<int> moved_ids;         // confirmed at the target after their group's move
    std::vector<int> unconfirmed_ids;   // sent the order, not confirmed at the target
    std::vector<int> unmoved_ids;       // not sent the order: still at the rate they were found at
    std::optional<int> stopped_before;  // a stop came before the group of this rate
    bool failed = false;                // a UnifyError came first
};

// ---- Ethernet relay walk
struct TcpRelay {
    static constexpr std::string_view kind = "tcp_relay";
    int bit = 0;
    int step = 0;
    int total = 0;
};
struct TcpMask {  // mask read back after a verified write
    static constexpr std::string_view kind = "tcp_mask";
    int mask = 0;
};
struct TcpSuccessful {
    static constexpr std::string_view kind = "tcp_successful";
    std::int64_t count = 0;
};
struct TcpCycles {
    static constexpr std::string_view kind = "tcp_cycles";
    std::int64_t count = 0;
};
struct TcpErrors {
    static constexpr std::string_view kind = "tcp_errors";
    std::int64_t count = 0;
};
struct TcpHealth {
    static constexpr std::string_view kind = "tcp_health";
    std::string text;
};
struct TcpStatus {
    static constexpr std::string_view kind = "tcp_status";
    std::string text;
};
struct TcpLog {
    static constexpr std::string_view kind = "tcp_log";
    std::string text;
};
struct TcpFatal {
    static constexpr std::string_view kind = "tcp_fatal";
    std::string text;
};
struct TcpSequenceFinished {
    static constexpr std::string_view kind = "tcp_sequence_finished";
    bool failed = false;
    WalkOutcome outcome{};  // what the walk proved, for its report

    // The final switch-off was asked for and not confirmed: the card may still have a relay on.
    bool switch_off_unconfirmed() const { return !outcome.unconfirmed_switch_off_ids().empty(); }
};

// ---- Ethernet manual actions
struct TcpManualSuccess {
    static constexpr std::string_view kind = "tcp_manual_success";
    int mask = 0;
    std::string health_text;
    std::string description;
};
struct TcpManualError {
    static constexpr std::string_view kind = "tcp_manual_error";
    std::string text;
};
struct TcpRawReply {
    static constexpr std::string_view kind = "tcp_raw_reply";
    std::string command;
    std::string response;
    // The relay mask the reply carries when it carries exactly one (tcp_raw_reply() reads it):
    // the window shows it; any other reply leaves the relay display as it was.
    std::optional<int> mask = std::nullopt;
};
struct TcpManualFinished {
    static constexpr std::string_view kind = "tcp_manual_finished";
};

// ---- Input card
struct InputMask {
    static constexpr std::string_view kind = "input_mask";
    int mask = 0;
};
struct InputStatus {
    static constexpr std::string_view kind = "input_status";
    std::string text;
};
struct InputReadFinished {
    static constexpr std::string_view kind = "input_read_finished";
};
struct InputCommandReply {
    static constexpr std::string_view kind = "input_command_reply";
    std::string command;
    std::string response;
};
struct InputCommandError {
    static constexpr std::string_view kind = "input_command_error";
    std::string text;
};
struct InputCommandFinished {
    static constexpr std::string_view kind = "input_command_finished";
};

// ---- Input card, read continuously
struct InputWatchRead {  // after every good read
    static constexpr std::string_view kind = "input_watch_read";
    int mask = 0;
    std::chrono::system_clock::time_point read_at{};
    bool first = false;      // the watch's first good read
    bool recovered = false;  // the read before it failed
    std::string text;        // "Lectura correcta · {protocol} · máscara 0x{mask:02X}"
};
struct InputWatchChange {  // a good read whose mask differs from the last good one
    static constexpr std::string_view kind = "input_watch_change";
    int previous_mask = 0;
    int mask = 0;
    std::chrono::system_clock::time_point read_at{};
};
struct InputWatchError {  // a failed read; the next tick tries again
    static constexpr std::string_view kind = "input_watch_error";
    std::string text;         // "Error {protocol}: {message}"
    int failures_in_row = 0;  // this one included
    // The last good read: what the indicators still show, now old.
    std::optional<std::chrono::system_clock::time_point> last_good_read{};
};
struct InputWatchFinished {
    static constexpr std::string_view kind = "input_watch_finished";
    std::int64_t reads = 0;         // good ones
    std::int64_t failed_reads = 0;  // requests a stop cut are not counted
    std::optional<int> last_mask{};
};

}  // namespace velquor::ev

namespace velquor {

using Event =
    std::variant<ev::Relay, ev::Mask, ev::Successful, ev::Cycles, ev::Errors, ev::Status, ev::Log,
                 ev::Fatal, ev::SequenceFinished, ev::ManualSuccess, ev::ManualError,
                 ev::ManualFinished, ev::BaudChangeProgress, ev::BaudActive, ev::BaudChangeSuccess,
                 ev::BaudChangeError, ev::BaudChangeFinished, ev::TcpRelay, ev::TcpMask,
                 ev::TcpSuccessful, ev::TcpCycles, ev::TcpErrors, ev::TcpHealth, ev::TcpStatus,
                 ev::TcpLog, ev::TcpFatal, ev::TcpSequenceFinished, ev::TcpManualSuccess,
                 ev::TcpManualError, ev::TcpRawReply, ev::TcpManualFinished, ev::InputMask,
                 ev::InputStatus, ev::InputReadFinished, ev::InputCommandReply,
                 ev::InputCommandError, ev::InputCommandFinished>;

// The bus scan's events travel apart from Event until the RTU tab applies them.
using ScanEvent =
    std::variant<ev::ScanProbe, ev::ScanFound, ev::ScanRefused, ev::ScanError, ev::ScanFinished>;

// The events of bringing the bus to one rate travel apart from Event until the RTU tab shows
// them; what the baud change itself posts on the way (its checks, the port's rate) goes to Event.
using UnifyEvent =
    std::variant<ev::UnifyGroupMoved, ev::UnifySuccess, ev::UnifyError, ev::UnifyFinished>;

// The continuous read's events travel apart from Event until the inputs tab shows them.
using InputWatchEvent = std::variant<ev::InputWatchRead, ev::InputWatchChange, ev::InputWatchError,
                                     ev::InputWatchFinished>;

// The kind's short name ("relay", "tcp_manual_success", ...), for logs and tests.
template <typename... Kinds>
std::string_view kind_of(const std::variant<Kinds...>& event) {
    return std::visit([](const auto& e) { return std::decay_t<decltype(e)>::kind; }, event);
}

}  // namespace velquor
