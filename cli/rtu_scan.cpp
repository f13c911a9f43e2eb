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
// the factory at 9600, which is where the scan starts when it is among the rates asked for.
constexpr int FRESH_LINE_BAUD = 9600;

}  // namespace

Validated<ScanSettings> scan_settings_of(const Invocation& inv, const std::string& port) {
    const auto ids = check_scan_ids(inv.value("ids"));
    if (!ids) {
        return ids.failure();
    }
    const auto rates = check_scan_bauds(inv.value("bauds"));
    if (!rates) {
        return rates.failure();
    }
    const auto margin = check_scan_margin_ms(inv.value("margin-ms"));
    if (!margin) {
        return margin.failure();
    }
    return ScanSettings{port, scan_baud_order(FRESH_LINE_BAUD, *rates), *ids, *margin,
                        inv.flag("thorough")};
}

ev::ScanFinished run_scan(const ScanSettings& settings, SerialSession& session, Output& out) {
    out.entry(scan_started_entry(settings));
    ScanEventChannel scan_events;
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
    const auto port = check_port_name(inv.value("port"));
    if (!port) {
        return refuse(out, port.failure());
    }
    const auto settings = scan_settings_of(inv, *port);
    if (!settings) {
        return refuse(out, settings.failure());
    }
    const auto open_wait = check_open_wait_ms(inv.value("open-wait-ms"));
    if (!open_wait) {
        return refuse(out, open_wait.failure());
    }
    if (stop_requested()) {
        return finish(out, true);
    }
    SerialSession session(*open_wait);
    const ev::ScanFinished end = run_scan(*settings, session, out);
    // An ID that answered without its code is no card to use.
    return finish_serial(out, session, !end.cards.empty() && !end.failed);
}

}  // namespace velquor::cli
