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

#include "app/communication_tester_app.h"
#include "app/outputs_tab.h"
#include "commands/velquor_commands.h"
#include "common/errors.h"

namespace velquor::app {

namespace {

const QString TEXT_PROTOCOL = QStringLiteral("TCP de texto");

}  // namespace

// ---- Relay walk

void OutputsTab::start_tcp_sequence() {
    if (host_.closing()) {
        return;
    }
    // TODO(outputs): walk start once the worker bodies are in.
}

void OutputsTab::stop_tcp_sequence() {
    host_.tcp_stop_event().set();
    tcp_status_var.set(QStringLiteral("Deteniendo secuencia TCP..."));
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
        host_.show_error(QLatin1String(APP_NAME), QString::fromStdString(error.message()));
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
    // TODO(outputs): free command validation once the rules are in.
}

void OutputsTab::_launch_tcp_manual_command(const QString& action, std::optional<int> bit,
                                            std::optional<QString> command) {
    if (host_.closing()) {
        return;
    }
    (void)action;
    (void)bit;
    (void)command;
    // TODO(outputs): start the manual worker once it is in.
}

}  // namespace velquor::app
