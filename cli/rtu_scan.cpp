#include "cli/rtu_scan.h"

#include "cli/cli_rules.h"
#include "cli/commands.h"
#include "cli/serial_session.h"
#include "cli/worker_run.h"
#include "procedures/log_texts.h"
#include "procedures/rtu_validation.h"
#include "procedures/scan_validation.h"
#include "procedures/scan_worker.h"

namespace velquor::cli {

namespace {

// Each run opens the port afresh, so there is no rate the line is known to run at; the cards leave
// the factory at the default rate, which is where the scan starts when it is among the rates asked
// for.
constexpr int FRESH_LINE_BAUD = RTU_DEFAULT_BAUD_RATE;

}  // namespace

int rtu_scan(const Invocation& inv, Output& out) {
    const auto scan = scan_settings({inv.value("port"), inv.value("ids"), inv.value("bauds"),
                                     inv.value("margin-ms"), inv.flag("thorough")},
                                    FRESH_LINE_BAUD);
    const auto open_wait = check_open_wait_ms(inv.value("open-wait-ms"));
    if (const auto failure = first_failure(scan, open_wait)) {
        return refuse(out, *failure);
    }
    if (stop_requested()) {
        return finish(out, true);
    }
    const ScanSettings& settings = *scan;
    out.entry(scan_started_entry(settings));

    SerialSession session(*open_wait);
    ScanEventChannel scan_events;
    StopSignal stop;
    bool answered = false;
    bool failed = true;
    run_worker([&] { scan_worker(settings, session.serial(), stop, scan_events); }, &stop,
               [&](const std::function<void()>& between) {
                   // The port's own texts come before the first probe, so they go first.
                   hand_over_snapshot(
                       session.events, [&](const Event& e) { out.event(e); }, between);
                   hand_over_snapshot(
                       scan_events,
                       [&](const ScanEvent& e) {
                           out.event(e);
                           if (const auto* end = std::get_if<ev::ScanFinished>(&e)) {
                               // An ID that answered without its code is no card to use.
                               answered = !end->cards.empty();
                               failed = end->failed;
                           }
                       },
                       between);
               },
               {&session.events, &scan_events});
    return finish_serial(out, session, answered && !failed);
}

}  // namespace velquor::cli
