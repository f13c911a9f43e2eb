// The Ethernet operations behind the tab's controls: the start and stop of the relay walk and the
// manual actions (read, toggle, all off, guided and free text commands). Each start validates the
// typed destination on the UI thread with the pure rules of procedures/, shows the dialog they
// return when a value is refused, and hands the immutable settings to a worker body of
// procedures/ on a thread of its own.
#include <QProgressBar>
#include <QPushButton>
#include <cmath>
#include <string>
#include <utility>

#include "app/kit/record_files.h"
#include "app/kit/tab_widgets.h"
#include "app/kit/traffic_view.h"
#include "app/outputs/outputs_tab.h"
#include "commands/velquor_commands.h"
#include "common/errors.h"
#include "common/project_version.h"
#include "procedures/log_texts.h"
#include "procedures/tcp_client_factory.h"
#include "procedures/tcp_settings.h"
#include "procedures/tcp_workers.h"

namespace velquor::app {

namespace {

const QString TEXT_PROTOCOL = QLatin1String(TEXT_TCP);

std::string text_of(const BoundText& value) {
    return value.get().toStdString();
}

}  // namespace

// ---- Settings

std::optional<TcpConnectionSettings> OutputsTab::_tcp_connection_settings() {
    const auto settings = tcp_connection_settings(
        {text_of(tcp_host_var), text_of(tcp_port_var), text_of(tcp_unit_id_var),
         text_of(tcp_timeout_var), text_of(network_protocol_var)});
    if (!settings) {
        host_.show_error(qs(settings.failure().title), qs(settings.failure().text));
        return std::nullopt;
    }
    TcpConnectionSettings connection = *settings;
    connection.trace = host_.ethernet_traffic().tap();
    return connection;
}

std::optional<TcpSequenceSettings> OutputsTab::_tcp_sequence_settings() {
    const auto settings = tcp_sequence_settings(
        {{text_of(tcp_host_var), text_of(tcp_port_var), text_of(tcp_unit_id_var),
          text_of(tcp_timeout_var), text_of(network_protocol_var)},
         text_of(tcp_pause_var),
         tcp_repeat_var.get(),
         tcp_turn_off_var.get()});
    if (!settings) {
        host_.show_error(qs(settings.failure().title), qs(settings.failure().text));
        return std::nullopt;
    }
    TcpSequenceSettings walk = *settings;
    walk.connection.trace = host_.ethernet_traffic().tap();
    return walk;
}

// ---- Relay walk

void OutputsTab::start_tcp_sequence() {
    if (host_.closing()) {
        return;
    }
    if (tcp_sequence_running || host_.worker_alive(tcp_sequence_thread)) {
        return;
    }
    if (host_.worker_alive(tcp_manual_thread)) {
        host_.show_info(QStringLiteral("Comunicacion ocupada"),
                        QStringLiteral("Espere a que termine el comando TCP."));
        return;
    }
    auto settings = _tcp_sequence_settings();
    if (!settings) {
        return;
    }
    host_.tcp_stop_event().clear();
    tcp_requests_var.set(QStringLiteral("0"));
    tcp_cycles_var.set(QStringLiteral("0"));
    tcp_errors_var.set(QStringLiteral("0"));
    tcp_current_var.set(QStringLiteral("Conectando..."));
    tcp_last_failure.clear();
    _show_health_note(QStringLiteral("Comprobando salidas..."));
    tcp_progress->setValue(0);
    tcp_sequence_running = true;
    focus_.park();
    walk_destination_ =
        QStringLiteral("%1:%2").arg(qs(settings->connection.host)).arg(settings->connection.port);
    // The report is of this walk from now on; the last one's goes.
    tcp_walk_settings_ = *settings;
    tcp_walk_report_.reset();
    _set_tcp_sequence_controls(true);
    _log_destination(settings->connection);
    _append_tcp_log(qs(tcp_sequence_started_entry(*settings)));
    host_.start_worker(tcp_sequence_thread,
                       [&stop = host_.tcp_stop_event(), &events = host_.events(),
                        s = std::move(*settings)] { tcp_sequence_worker(s, stop, events); });
}

void OutputsTab::save_tcp_walk_report() {
    if (tcp_sequence_running || !tcp_walk_report_) {
        return;
    }
    // The report as it is now: the pump keeps applying events while the file dialog is open.
    const WalkReport report = *tcp_walk_report_;
    if (const auto saved = save_report(host_, report)) {
        const QString text = report_saved_text(*saved, report);
        tcp_status_var.set(text);
        _append_tcp_log(text);
    }
}

void OutputsTab::save_tcp_log() {
    _save_pane(*tcp_log, QStringLiteral("ethernet"));
}

void OutputsTab::save_tcp_traffic() {
    _save_pane(*traffic_view->pane, QStringLiteral("ethernet-trafico"));
}

void OutputsTab::_save_pane(const LogPane& pane, const QString& word) {
    if (const auto saved = save_log(host_, pane, word)) {
        const QString text = log_saved_text(*saved);
        tcp_status_var.set(text);
        _append_tcp_log(text);
    }
}

void OutputsTab::stop_tcp_sequence() {
    host_.tcp_stop_event().set();
    tcp_status_var.set(QStringLiteral("Deteniendo secuencia TCP..."));
    focus_.park_if_on(tcp_stop_button);
    tcp_stop_button->setEnabled(false);
}

// ---- Manual actions

void OutputsTab::read_tcp_status() {
    if (host_.closing()) {
        return;
    }
    _start_tcp_manual_command(QStringLiteral("read"), std::nullopt, std::nullopt);
}

void OutputsTab::toggle_tcp_manual_relay(int bit) {
    if (host_.closing()) {
        return;
    }
    _start_tcp_manual_command(QStringLiteral("toggle"), bit, std::nullopt);
}

void OutputsTab::tcp_manual_all_off() {
    if (host_.closing()) {
        return;
    }
    _start_tcp_manual_command(QStringLiteral("off"), std::nullopt, std::nullopt);
}

void OutputsTab::send_selected_tcp_command() {
    if (host_.closing()) {
        return;
    }
    if (network_protocol_var.get() != TEXT_PROTOCOL || network_controls_busy) {
        return;
    }
    std::string command;
    try {
        command = build_command(command_choice_var.get().toStdString(),
                                command_relay_var.get().toStdString(),
                                command_mask_var.get().toStdString());
    } catch (const ValueError& error) {
        host_.show_error(QLatin1String(PRODUCT_NAME), QString::fromStdString(error.message()));
        return;
    }
    _start_tcp_manual_command(QStringLiteral("raw"), std::nullopt, QString::fromStdString(command));
}

void OutputsTab::send_raw_tcp_command() {
    if (host_.closing()) {
        return;
    }
    // The busy flag is not looked at: the entry and its button are disabled while busy anyway.
    if (network_protocol_var.get() != TEXT_PROTOCOL) {
        return;
    }
    // Taken exactly as typed: blanks around the command are sent too.
    const auto command = tcp_raw_command(text_of(raw_command_var));
    if (!command) {
        host_.show_error(qs(command.failure().title), qs(command.failure().text));
        return;
    }
    _start_tcp_manual_command(QStringLiteral("raw"), std::nullopt, qs(*command));
}

void OutputsTab::_launch_tcp_manual_command(const QString& action, std::optional<int> bit,
                                            std::optional<QString> command) {
    if (host_.closing()) {
        return;
    }
    // The actions the buttons start; anything else is not an action of this tab.
    std::optional<TcpManualAction> what;
    if (action == QLatin1String("read")) {
        what = TcpManualAction::read();
    } else if (action == QLatin1String("toggle") && bit) {
        what = TcpManualAction::toggle(*bit);
    } else if (action == QLatin1String("off")) {
        what = TcpManualAction::off();
    } else if (action == QLatin1String("raw")) {
        what = TcpManualAction{TcpManualAction::Kind::raw, std::nullopt,
                               command ? std::optional(command->toStdString()) : std::nullopt};
    }
    if (!what || tcp_sequence_running || host_.worker_alive(tcp_manual_thread)) {
        return;
    }
    const auto settings = _tcp_connection_settings();
    if (!settings) {
        return;
    }
    focus_.park();
    _set_tcp_manual_controls(false);
    _log_destination(*settings);
    tcp_status_var.set(QStringLiteral("%1 / %2: conectando a %3:%4...")
                           .arg(qs(settings->protocol), qs(settings->network), qs(settings->host))
                           .arg(settings->port));
    host_.start_worker(tcp_manual_thread,
                       [&events = host_.events(), &abort = host_.close_abort(), s = *settings,
                        a = std::move(*what)] { tcp_manual_worker(s, a, events, abort); });
}

}  // namespace velquor::app
