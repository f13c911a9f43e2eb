// rtu set, rtu walk and rtu baud: the RTU tab's manual relay control, relay walk and bus baud-rate
// change, over the shared serial port, with the RTU tab's field rules. rtu scan is in rtu_scan.cpp,
// rtu unify in rtu_unify.cpp.
#include <string>

#include "cli/cli_rules.h"
#include "cli/commands.h"
#include "cli/report_field_options.h"
#include "cli/report_writing.h"
#include "cli/rtu_scan.h"
#include "cli/rtu_unify.h"
#include "cli/serial_session.h"
#include "cli/worker_run.h"
#include "procedures/log_texts.h"
#include "procedures/rtu_validation.h"
#include "procedures/rtu_workers.h"
#include "procedures/walk_report.h"
#include "rtu/serial_component.h"
#include "rtu/serial_port.h"

namespace velquor::cli {

namespace {

ValidationFailure missing_serial_component() {
    return {"Dependencia necesaria", rtu::serial_component_missing_sentence() + "."};
}

// An empty --ids, with the titles the window gives an empty selection of cards.
const ValidationFailure NO_WALK_IDS{"Secuencia", "Indique al menos un ID en --ids."};
const ValidationFailure NO_BAUD_IDS{"Cambiar baud", "Indique en --ids al menos un ID a verificar."};

RtuLineInput line_input(const Invocation& inv, const char* baud_option) {
    return {inv.value("port"), inv.value(baud_option)};
}

int rtu_set(const Invocation& inv, Output& out) {
    const auto manual =
        rtu_manual_settings(line_input(inv, "baud"), check_id(inv.value("id")), check_bus_baud);
    const auto mask = check_mask(inv.value("mask"));
    const auto open_wait = check_open_wait_ms(inv.value("open-wait-ms"));
    // The values are dereferenced further down, so each must pass through this check first; a
    // value left out of the call would be read without having been judged.
    if (const auto failure = first_failure(manual, mask, open_wait)) {
        return refuse(out, *failure);
    }
    // A stop that came during the checks ends the order here, before a serial session exists.
    if (stop_requested()) {
        return finish(out, true);
    }
    SerialSession session(*open_wait, out);
    bool confirmed = false;
    run_worker(
        [&] {
            manual_worker(session.serial(), session.events, manual->port, manual->baud_rate, 0,
                          manual->slave_id, *mask);
        },
        session.events, nullptr,
        [&](const Event& e) {
            out.event(e);
            // Once set it stays set, whatever events follow. A worker that ends without posting
            // ManualSuccess leaves it false, and the order is finished as not confirmed.
            confirmed = confirmed || std::holds_alternative<ev::ManualSuccess>(e);
        });
    return finish_serial(out, session, confirmed);
}

int rtu_walk(const Invocation& inv, Output& out) {
    const auto checked =
        rtu_sequence_settings({line_input(inv, "baud"), inv.value("pause-ms"), /*repeat=*/true,
                               /*turn_off_on_stop=*/!inv.flag("keep-on-stop")},
                              check_ids(inv.value("ids"), NO_WALK_IDS), check_bus_baud);
    const auto cycles = check_cycles(inv.value("cycles"));
    const auto open_wait = check_open_wait_ms(inv.value("open-wait-ms"));
    const auto report = check_report_request(inv);
    if (const auto failure = first_failure(checked, cycles, open_wait, report)) {
        return refuse(out, *failure);
    }
    SequenceSettings settings = *checked;
    // The repeat value passed above is replaced here from --cycles: 1 gives no repeat and limit 0,
    // 5 gives repeat with limit 5, and 0 gives repeat with limit 0.
    settings.repeat = *cycles != 1;
    settings.cycle_limit = *cycles > 1 ? *cycles : 0;
    // Judged apart from the other options because it needs the card IDs, which exist only once the
    // settings have been accepted.
    const auto fields = check_report_fields(inv, report_card_ids(settings));
    if (!fields) {
        return refuse(out, fields.failure());
    }
    if (stop_requested()) {
        return finish(out, true);
    }
    out.entry(sequence_started_entry(settings));

    SerialSession session(*open_wait, out);
    StopSignal stop;
    // This initial value stands if the worker ends without posting SequenceFinished, so it decides
    // the report and the exit result in that case.
    ev::SequenceFinished end{true};
    // The walk gets a stop signal, shared by the worker and run_worker; the set and baud orders
    // pass nullptr instead.
    run_worker([&] { sequence_worker(settings, session.serial(), stop, session.events); },
               session.events, &stop,
               [&](const Event& e) {
                   out.event(e);
                   if (const auto* finished = std::get_if<ev::SequenceFinished>(&e)) {
                       end = *finished;
                   }
               });
    WalkReport walk = walk_report(settings, end.outcome);
    walk.fields = *fields;
    // Without --report this is true and nothing is written. With it, a report that could not be
    // saved makes the order fail even if the walk itself went well.
    const bool reported = !*report || write_report(out, **report, walk);
    // A final switch-off asked for and not confirmed on every card makes the walk a failure.
    const bool switched_off = final_switch_off(walk) != FinalSwitchOff::not_confirmed;
    return finish_serial(out, session, !end.failed && switched_off && reported);
}

int rtu_baud(const Invocation& inv, Output& out) {
    const auto change =
        baud_change_settings({line_input(inv, "from"), inv.value("to")},
                             check_ids(inv.value("ids"), NO_BAUD_IDS), check_bus_baud);
    const auto open_wait = check_open_wait_ms(inv.value("open-wait-ms"));
    if (const auto failure = first_failure(change, open_wait)) {
        return refuse(out, *failure);
    }
    const BaudChangeSettings& c = *change;
    // Asked only after every value has been accepted, and before a session is opened, so an order
    // without --yes sends nothing and ends with EXIT_USAGE.
    if (!inv.flag("yes")) {
        const std::string nothing_sent =
            "No se envio nada. Repita la orden con --yes para continuar.";
        // Equal rates, such as 9600 to 9600, mean the cards are only verified, so the question
        // says that nothing changes.
        if (c.current_baud_rate != c.target_baud_rate) {
            out.confirmation_required(
                BAUD_CHANGE_QUESTION_TITLE,
                baud_change_question(c.current_baud_rate, c.target_baud_rate, c.cards, "en --ids"),
                nothing_sent);
        } else {
            out.confirmation_required("Verificar baud",
                                      "Se verificaran estos IDs a " +
                                          std::to_string(c.current_baud_rate) +
                                          " baudios, sin cambiar nada: " + join_ids(c.cards) + ".",
                                      nothing_sent);
        }
        out.result(EXIT_USAGE);
        return EXIT_USAGE;
    }
    if (stop_requested()) {
        return finish(out, true);
    }
    out.entry(baud_change_requested_entry(c.current_baud_rate, c.target_baud_rate, c.cards));
    SerialSession session(*open_wait, out);
    bool confirmed = false;
    run_worker(
        [&] {
            baud_change_worker(session.serial(), session.events, c.port, c.current_baud_rate,
                               c.target_baud_rate, c.cards);
        },
        session.events, nullptr,
        [&](const Event& e) {
            out.event(e);
            // Success rests on the BaudChangeSuccess event alone; the worker merely returning is
            // not enough.
            confirmed = confirmed || std::holds_alternative<ev::BaudChangeSuccess>(e);
        });
    return finish_serial(out, session, confirmed);
}

}  // namespace

int run_rtu(const Invocation& inv, Output& out) {
    // Checked ahead of every rtu order, so a missing serial component is reported before any fault
    // in the options.
    if (!rtu::serial_port_available()) {
        return refuse(out, missing_serial_component());
    }
    if (inv.command->name == "set") {
        return rtu_set(inv, out);
    }
    if (inv.command->name == "walk") {
        return rtu_walk(inv, out);
    }
    if (inv.command->name == "scan") {
        return rtu_scan(inv, out);
    }
    if (inv.command->name == "unify") {
        return rtu_unify(inv, out);
    }
    // Any name not matched above ends up here, so a new rtu command needs its own branch before
    // this line or it would run as a baud change.
    return rtu_baud(inv, out);
}

}  // namespace velquor::cli
