#include "cli/rtu_scan.h"

#include "cli/cli_rules.h"
#include "cli/commands.h"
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

Validated<ScanSettings> scan_settings_of(const Invocation& inv, const std::string& port) {
    return scan_settings(
        {port, inv.value("ids"), inv.value("bauds"), inv.value("margin-ms"), inv.flag("thorough")},
        FRESH_LINE_BAUD);
}

ev::ScanFinished run_scan(const ScanSettings& settings, SerialSession& session, Output& out) {
    out.entry(scan_started_entry(settings));
    ScanEventChannel scan_events;
    out.order_frames_after(session.events, &scan_events);
    StopSignal stop;
    ev::ScanFinished end;
    end.failed = true;
    run_worker([&] { scan_worker(settings, session.serial(), stop, scan_events); }, &stop,
               [&](const std::function<void()>& between) {
                   // The port's own texts come before the first probe, so they go first.
                   hand_over_snapshot(
                       session.events, [&](const Event& e) { out.event(e); }, between);
                   hand_over_snapshot(
                       scan_events,
                       [&](const ScanEvent& e) {
                           out.event(e);
                           if (const auto* finished = std::get_if<ev::ScanFinished>(&e)) {
                               end = *finished;
                           }
                       },
                       between);
               },
               {&session.events, &scan_events});
    return end;
}

int rtu_scan(const Invocation& inv, Output& out) {
    const auto settings = scan_settings_of(inv, inv.value("port"));
    const auto open_wait = check_open_wait_ms(inv.value("open-wait-ms"));
    if (const auto failure = first_failure(settings, open_wait)) {
        return refuse(out, *failure);
    }
    if (stop_requested()) {
        return finish(out, true);
    }
    SerialSession session(*open_wait, out);
    const ev::ScanFinished end = run_scan(*settings, session, out);
    // An ID that answered without its code is no card to use.
    return finish_serial(out, session, !end.cards.empty() && !end.failed);
}

}  // namespace velquor::cli
