// eth status|set|walk|send and inputs read|watch|send: the Ethernet outputs tab's manual actions
// and relay walk, and the inputs tab's read (once or continuously) and text queries, with those
// tabs' field rules.
#include <functional>
#include <optional>
#include <string>

#include "cli/cli_rules.h"
#include "cli/commands.h"
#include "cli/report_field_options.h"
#include "cli/report_writing.h"
#include "cli/worker_run.h"
#include "procedures/input_watch_settings.h"
#include "procedures/input_watch_worker.h"
#include "procedures/input_workers.h"
#include "procedures/log_texts.h"
#include "procedures/tcp_settings.h"
#include "procedures/tcp_workers.h"
#include "procedures/walk_report.h"

namespace velquor::cli {

namespace {

// The protocol's name as the tabs list it; a word the command line does not know is passed on
// as it is (refused first by protocol_refusal).
std::string protocol_name(const std::string& word) {
    if (word == "modbus") {
        return MODBUS_TCP;
    }
    if (word == "text") {
        return TEXT_TCP;
    }
    return word;
}

// The titles the outputs tab gives a bad protocol and a bad unit ID.
const char* const OUTPUTS_NETWORK_TITLE = "Red";
const char* const OUTPUTS_UNIT_TITLE = "Unit ID";

// Judged before anything else, as words on the command line rather than fields: a protocol the
// command line does not know is refused with the words it does know, and a --unit given with the
// text protocol, which has no unit ID, is refused rather than ignored (the tabs disable the field
// instead). The titles are the tab's own for a bad protocol and a bad unit ID.
std::optional<ValidationFailure> protocol_refusal(const Invocation& inv, const std::string& title,
                                                  const std::string& unit_title) {
    const std::string& word = inv.value("protocol");
    if (word != "modbus" && word != "text") {
        return ValidationFailure{title, "Protocolo desconocido: " + word + ". Use modbus (" +
                                            MODBUS_TCP + ") o text (" + TEXT_TCP + ")."};
    }
    if (word == "text" && inv.was_given("unit")) {
        return ValidationFailure{
            unit_title,
            "--unit solo vale con --protocol modbus: el TCP de texto no lleva Unit ID."};
    }
    return std::nullopt;
}

// --port when given, else the protocol's own port.
std::string port_text(const Invocation& inv, const std::string& protocol) {
    if (inv.has_value("port")) {
        return inv.value("port");
    }
    return std::to_string(protocol == TEXT_TCP ? TEXT_TCP_DEFAULT_PORT : TCP_DEFAULT_PORT);
}

// The outputs tab's destination fields as the options give them (status, set and walk).
TcpConnectionInput connection_input(const Invocation& inv) {
    const std::string protocol = protocol_name(inv.value("protocol"));
    return {inv.value("host"), port_text(inv, protocol), inv.value("unit"), inv.value("timeout-ms"),
            protocol};
}

// The destination with its frames going where --trace shows them.
template <typename Connection>
Connection traced(Connection connection, const Output& out) {
    connection.trace = out.frame_tap();
    return connection;
}

// Runs a worker that has no stop of its own: a signal cuts its request instead, through the abort
// it watches. Only an event of kind `Success` proves the order done.
template <typename Success>
int run_until_done(Output& out,
                   const std::function<void(EventChannel&, const RequestAbort&)>& body) {
    if (stop_requested()) {
        return finish(out, true);
    }
    EventChannel events;
    out.order_frames_after(events);
    StopSignal signalled;
    bool confirmed = false;
    run_worker([&] { body(events, signalled.request_abort()); }, events, &signalled,
               [&](const Event& e) {
                   out.event(e);
                   confirmed = confirmed || std::holds_alternative<Success>(e);
               });
    return finish(out, confirmed);
}

// A manual action on the destination the options give; `action` is refused after the
// destination, as the window judges its fields before it starts anything.
int eth_manual(const Invocation& inv, Output& out, const Validated<TcpManualAction>& action) {
    if (const auto refusal = protocol_refusal(inv, OUTPUTS_NETWORK_TITLE, OUTPUTS_UNIT_TITLE)) {
        return refuse(out, *refusal);
    }
    const auto settings = tcp_connection_settings(connection_input(inv));
    if (!settings) {
        return refuse(out, settings.failure());
    }
    if (!action) {
        return refuse(out, action.failure());
    }
    return run_until_done<ev::TcpManualSuccess>(
        out,
        [&, connection = traced(*settings, out)](EventChannel& events, const RequestAbort& abort) {
            tcp_manual_worker(connection, *action, events, abort);
        });
}

Validated<TcpManualAction> set_action(const Invocation& inv) {
    const auto mask = check_mask(inv.value("mask"));
    if (!mask) {
        return mask.failure();
    }
    return TcpManualAction::set(*mask);
}

int eth_walk(const Invocation& inv, Output& out) {
    if (const auto refusal = protocol_refusal(inv, OUTPUTS_NETWORK_TITLE, OUTPUTS_UNIT_TITLE)) {
        return refuse(out, *refusal);
    }
    auto settings = tcp_sequence_settings({connection_input(inv), inv.value("pause-ms"),
                                           /*repeat=*/true, !inv.flag("keep-on-stop")});
    if (!settings) {
        return refuse(out, settings.failure());
    }
    const auto cycles = check_cycles(inv.value("cycles"));
    if (!cycles) {
        return refuse(out, cycles.failure());
    }
    const auto report = check_report_request(inv);
    if (!report) {
        return refuse(out, report.failure());
    }
    const auto fields = check_report_fields(inv, report_card_ids(*settings));
    if (!fields) {
        return refuse(out, fields.failure());
    }
    if (stop_requested()) {
        return finish(out, true);
    }
    TcpSequenceSettings walk = *settings;
    walk.repeat = *cycles != 1;
    walk.cycle_limit = *cycles > 1 ? *cycles : 0;
    walk.connection = traced(walk.connection, out);
    out.entry(tcp_sequence_started_entry(walk));
    EventChannel events;
    out.order_frames_after(events);
    StopSignal stop;
    ev::TcpSequenceFinished end{true};
    run_worker([&] { tcp_sequence_worker(walk, stop, events); }, events, &stop,
               [&](const Event& e) {
                   out.event(e);
                   if (const auto* finished = std::get_if<ev::TcpSequenceFinished>(&e)) {
                       end = *finished;
                   }
               });
    WalkReport record = walk_report(walk, end.outcome);
    record.fields = *fields;
    const bool reported = !*report || write_report(out, **report, record);
    // An unconfirmed final switch-off makes the walk itself a failure.
    return finish(out, !end.failed && reported);
}

int eth_send(const Invocation& inv, Output& out) {
    const auto command = tcp_raw_command(inv.operand);
    if (!command) {
        return refuse(out, command.failure());
    }
    const auto settings = tcp_connection_settings(
        {inv.value("host"), inv.value("port"), "1", inv.value("timeout-ms"), TEXT_TCP});
    if (!settings) {
        return refuse(out, settings.failure());
    }
    const auto action = TcpManualAction::raw(*command);
    return run_until_done<ev::TcpRawReply>(
        out,
        [&, connection = traced(*settings, out)](EventChannel& events, const RequestAbort& abort) {
            tcp_manual_worker(connection, action, events, abort);
        });
}

// The inputs tab's read fields as the options give them (read and watch).
InputReadInput input_read_input(const Invocation& inv) {
    const std::string protocol = protocol_name(inv.value("protocol"));
    return {{inv.value("host"), port_text(inv, protocol), inv.value("timeout-ms")},
            inv.value("unit"),
            protocol};
}

int inputs_read(const Invocation& inv, Output& out) {
    if (const auto refusal = protocol_refusal(inv, INPUT_DIALOG_TITLE, INPUT_DIALOG_TITLE)) {
        return refuse(out, *refusal);
    }
    const auto settings = input_read_settings(input_read_input(inv));
    if (!settings) {
        return refuse(out, settings.failure());
    }
    // Only a healthy read posts the mask.
    InputReadSettings read = *settings;
    read.connection = traced(read.connection, out);
    return run_until_done<ev::InputMask>(out, [&](EventChannel& events, const RequestAbort& abort) {
        input_read_worker(read, events, abort);
    });
}

// Until a signal or a closed output: one read cannot prove a watch done, so a stop after at least
// one good read is its normal end.
int inputs_watch(const Invocation& inv, Output& out) {
    if (const auto refusal = protocol_refusal(inv, INPUT_DIALOG_TITLE, INPUT_DIALOG_TITLE)) {
        return refuse(out, *refusal);
    }
    const auto settings = input_watch_settings(input_read_input(inv), inv.value("interval-ms"));
    if (!settings) {
        return refuse(out, settings.failure());
    }
    if (stop_requested()) {
        return finish(out, true);
    }
    InputWatchSettings watch = *settings;
    watch.read.connection = traced(watch.read.connection, out);
    InputWatchEventChannel events;
    // The watch posts no main events; its frames come among its own.
    const EventChannel none;
    out.order_frames_after(none, &events);
    StopSignal stop;
    std::int64_t good_reads = 0;
    run_worker([&] { input_watch_worker(watch, stop, events); }, &stop,
               [&](const std::function<void()>& between) {
                   hand_over_snapshot(
                       events,
                       [&](const InputWatchEvent& e) {
                           out.event(e);
                           if (const auto* end = std::get_if<ev::InputWatchFinished>(&e)) {
                               good_reads = end->reads;
                           }
                       },
                       between);
               },
               {&events});
    return finish(out, good_reads > 0);
}

int inputs_send(const Invocation& inv, Output& out) {
    const auto command = input_raw_command(inv.operand);
    if (!command) {
        return refuse(out, command.failure());
    }
    const auto settings =
        input_connection_settings({inv.value("host"), inv.value("port"), inv.value("timeout-ms")});
    if (!settings) {
        return refuse(out, settings.failure());
    }
    return run_until_done<ev::InputCommandReply>(
        out,
        [&, connection = traced(*settings, out)](EventChannel& events, const RequestAbort& abort) {
            input_text_command_worker(connection, *command, events, abort);
        });
}

}  // namespace

int run_eth(const Invocation& inv, Output& out) {
    const std::string& name = inv.command->name;
    if (name == "status") {
        return eth_manual(inv, out, TcpManualAction::read());
    }
    if (name == "set") {
        return eth_manual(inv, out, set_action(inv));
    }
    if (name == "walk") {
        return eth_walk(inv, out);
    }
    return eth_send(inv, out);
}

int run_inputs(const Invocation& inv, Output& out) {
    if (inv.command->name == "read") {
        return inputs_read(inv, out);
    }
    if (inv.command->name == "watch") {
        return inputs_watch(inv, out);
    }
    return inputs_send(inv, out);
}

}  // namespace velquor::cli
