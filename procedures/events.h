#pragma once
// What workers tell the window. Every kind is a small struct whose fields are its payload; an Event
// holds exactly one of them, so a kind that the window does not know cannot be posted at all. The
// window takes them off the EventChannel on its own thread and applies each one; workers never
// touch widgets.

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

// The kind's short name ("relay", "tcp_manual_success", ...), for logs and tests.
template <typename... Kinds>
std::string_view kind_of(const std::variant<Kinds...>& event) {
    return std::visit([](const auto& e) { return std::decay_t<decltype(e)>::kind; }, event);
}

}  // namespace velquor
