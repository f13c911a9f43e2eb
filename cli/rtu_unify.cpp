/*
 * Checks the options, scans the bus and moves the cards found to one baud rate, with both workers
 * sharing a single serial session. The scan's cards and the checked target rate become the
 * settings the second worker runs on. A refused option, a missing confirmation or an early stop
 * returns before the session exists; from then on every exit goes through finish_serial, so a busy
 * port keeps its own status.
 */
#include "cli/rtu_unify.h"

#include "cli/cli_rules.h"
#include "cli/commands.h"
#include "cli/rtu_scan.h"
#include "cli/serial_session.h"
#include "cli/worker_run.h"
#include "procedures/log_texts.h"
#include "procedures/rtu_validation.h"
#include "procedures/unify_settings.h"
#include "procedures/unify_worker.h"

namespace velquor::cli {

int rtu_unify(const Invocation& inv, Output& out) {
    const auto scan = scan_settings_of(inv, inv.value("port"));
    const auto target = check_baud_rate(inv.value("to"), TARGET_BAUD_RATE_TITLE);
    const auto open_wait = check_open_wait_ms(inv.value("open-wait-ms"));
    if (const auto failure = first_failure(scan, target, open_wait)) {
        return refuse(out, *failure);
    }
    // Read only after first_failure has passed, since a refused scan holds no settings.
    const std::string& port = scan->port;
    if (!inv.flag("yes")) {
        out.confirmation_required(unify_title(*target), unify_question_before_scan(port, *target),
                                  "No se envio nada. Repita la orden con --yes para continuar.");
        out.result(EXIT_USAGE);
        return EXIT_USAGE;
    }
    if (stop_requested()) {
        return finish(out, true);
    }
    SerialSession session(*open_wait, out);
    const ev::ScanFinished found = run_scan(*scan, session, out);
    // Tested before the stop, so a scan that both failed and was stopped counts as a failure.
    if (found.failed) {
        return finish_serial(out, session, false);
    }
    if (found.stopped || stop_requested()) {
        // Nothing was written: the scan only reads.
        return finish_serial(out, session, true);
    }
    const auto settings = unify_settings(port, *target, unify_cards(found.cards));
    if (!settings) {
        out.rejected(settings.failure());
        return finish_serial(out, session, false);
    }
    out.entry(unify_started_entry(*settings));

    UnifyEventChannel unify_events;
    // run_scan named its own local channel here, so the order is set again for this worker's
    // events.
    out.order_frames_after(session.events, &unify_events);
    StopSignal stop;
    ev::UnifyFinished end;
    // Stays true if the worker ends without posting UnifyFinished, which keeps clean_stop false.
    end.failed = true;
    bool unified = false;
    run_worker(
        [&] { unify_worker(*settings, session.serial(), stop, session.events, unify_events); },
        &stop,
        [&](const std::function<void()>& between) {
            hand_over_snapshot(
                session.events, [&](const Event& e) { out.event(e); }, between);
            hand_over_snapshot(
                unify_events,
                [&](const UnifyEvent& e) {
                    out.event(e);
                    // Once set it stays set, whatever events follow.
                    unified = unified || std::holds_alternative<ev::UnifySuccess>(e);
                    if (const auto* finished = std::get_if<ev::UnifyFinished>(&e)) {
                        end = *finished;
                    }
                },
                between);
        },
        {&session.events, &unify_events});
    // A stop between two groups leaves no card unconfirmed: it reads as a stop, not a failure.
    const bool clean_stop = !end.failed && end.stopped_before.has_value();
    return finish_serial(out, session, unified || clean_stop);
}

}  // namespace velquor::cli
