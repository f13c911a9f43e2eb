// The Ethernet outputs tab's choices and enabling rules: the protocol switch with its memory of one
// port per protocol, the guided command's description and preview, the free-command frame, the
// painting of the relay buttons, the log and what the close request does to it.
#include "app/outputs/outputs_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <initializer_list>

#include "app/kit/number_texts.h"
#include "app/kit/tab_widgets.h"
#include "app/widgets/style.h"
#include "app/widgets/text_spin_box.h"
#include "commands/velquor_commands.h"
#include "common/errors.h"
#include "procedures/log_texts.h"

namespace velquor::app {

namespace {

// The catalogue entry chosen, if the choice is one of its labels.
const Command* chosen_command(const QString& choice) {
    const auto it = COMMAND_BY_LABEL.find(choice.toStdString());
    return it == COMMAND_BY_LABEL.end() ? nullptr : &it->second;
}

}  // namespace

// ---- protocol switch, guided command, free command

void OutputsTab::_network_selection_changed() {
    // The port typed for the protocol left behind is kept for it, valid or not.
    network_ports[network_previous_protocol] = tcp_port_var.get();
    const QString protocol = network_protocol_var.get();
    network_previous_protocol = protocol;
    if (const auto it = network_ports.find(protocol); it != network_ports.end()) {
        tcp_port_var.set(it->second);
    }
    _show_health_note(QStringLiteral("Sin comprobar en este destino/protocolo"));
    tcp_mask_var.set(QStringLiteral("Mascara: sin leer"));
    // The buttons say the same: what they show was read on another protocol.
    _outdate_relays();
    tcp_status_var.set(QStringLiteral("%1 por Ethernet: indique IP y pulse Probar conexion / leer.")
                           .arg(protocol));
    _update_network_controls(false);
}

void OutputsTab::_update_network_controls(bool busy) {
    network_controls_busy = busy;
    // Once the window closes nothing may start traffic again, whatever called this.
    const bool locked = busy || host_.closing();
    const bool text = network_protocol_var.get() == QLatin1String(TEXT_TCP);
    const bool enabled = text && !locked;
    const Command* command = chosen_command(command_choice_var.get());
    const std::string_view parameter = command != nullptr ? command->parameter : "";

    network_protocol_combo->setEnabled(!locked);
    tcp_unit_id_spin->setEnabled(!locked && !text);
    raw_command_entry->setEnabled(enabled);
    raw_send_button->setEnabled(enabled);
    command_combo->setEnabled(enabled);
    command_send_button->setEnabled(enabled);
    command_advanced_check->setEnabled(enabled);
    command_relay_combo->setEnabled(enabled && parameter == "relay");
    command_mask_spin->setEnabled(enabled && parameter == "mask");
}

void OutputsTab::_refresh_command_preview() {
    const QString choice = command_choice_var.get();
    const Command* command = chosen_command(choice);
    command_description_var.set(command != nullptr ? from_view(command->description) : QString());
    try {
        command_preview_var.set(QString::fromStdString(
            build_command(choice.toStdString(), command_relay_var.get().toStdString(),
                          command_mask_var.get().toStdString())));
    } catch (const ValueError&) {
        command_preview_var.set(QStringLiteral("Valor no valido"));
    }
}

void OutputsTab::_command_selection_changed() {
    _refresh_command_preview();
    _update_network_controls(network_controls_busy);
}

void OutputsTab::_toggle_advanced_command() {
    // Hidden, the frame keeps its cell; shown again, it returns to it.
    raw_advanced_frame->setVisible(command_advanced_var.get());
}

// ---- enabling rules

void OutputsTab::_set_tcp_sequence_controls(bool running) {
    // Once the window is closing nothing comes back, whichever finish calls this.
    const bool idle = !running && !host_.closing();
    for (QWidget* control : std::initializer_list<QWidget*>{
             tcp_host_entry, tcp_port_spin, tcp_unit_id_spin, tcp_timeout_spin, tcp_pause_spin,
             tcp_repeat_check, tcp_off_check}) {
        control->setEnabled(idle);
    }
    tcp_play_button->setEnabled(idle && !host_.closing());
    tcp_stop_button->setEnabled(running && !host_.closing());
    // A report is of a walk that has ended; it is saved while the tab is idle.
    tcp_report_button->setEnabled(idle && tcp_walk_report_.has_value());
    // Decides the unit ID field last: under the text protocol it ends disabled.
    _set_tcp_manual_controls(idle);
}

void OutputsTab::_set_tcp_manual_controls(bool enabled) {
    // A finish event after the close request re-enables nothing that starts traffic.
    const bool on = enabled && !host_.closing();
    for (QWidget* control :
         std::initializer_list<QWidget*>{tcp_host_entry, tcp_port_spin, tcp_timeout_spin,
                                         tcp_read_button, tcp_all_off_button}) {
        control->setEnabled(on);
    }
    for (QPushButton* relay : tcp_manual_buttons) {
        relay->setEnabled(on);
    }
    // The walk's start is locked while a manual action runs, like the manual controls.
    tcp_play_button->setEnabled(on);
    _update_network_controls(!on || tcp_sequence_running);
}

void OutputsTab::_refresh_tcp_buttons() {
    tcp_mask_var.set(QStringLiteral("Mascara: 0x%1").arg(hex2(tcp_mask)));
    for (int bit = 0; bit < static_cast<int>(tcp_manual_buttons.size()); ++bit) {
        paint_relay_button(tcp_manual_buttons[bit], (tcp_mask >> bit) & 1);
        relays_shown_.mark(tcp_manual_buttons[bit]);
    }
    if (tcp_mask_line != nullptr) {
        relays_shown_.mark(tcp_mask_line);
    }
}

void OutputsTab::_show_confirmed_mask(int mask) {
    tcp_mask = mask & 0xFF;
    relays_shown_.read_now(_tcp_destination());
    _refresh_tcp_buttons();
    // A health that names the relays named them as they were before.
    if (health_names_mask_ && health_shown_.current()) {
        health_shown_.outdate();
        health_shown_.mark(tcp_health_line);
    }
}

void OutputsTab::_outdate_relays() {
    relays_shown_.outdate();
    for (QPushButton* relay : tcp_manual_buttons) {
        relays_shown_.mark(relay);
    }
    if (tcp_mask_line != nullptr) {
        relays_shown_.mark(tcp_mask_line);
    }
}

QString OutputsTab::_tcp_destination() const {
    return QStringLiteral("%1 %2 %3")
        .arg(network_protocol_var.get(), tcp_host_var.get().trimmed(),
             tcp_port_var.get().trimmed());
}

void OutputsTab::_append_tcp_log(const QString& text) {
    host_.append_to_pane(tcp_log, text);
}

void OutputsTab::_show_tcp_status(const QString& text) {
    // The close request's word stays until the window goes: what a worker says on its way out is
    // in the log.
    if (!host_.closing()) {
        tcp_status_var.set(text);
    }
}

void OutputsTab::_log_destination(const TcpConnectionSettings& settings) {
    const QString line = qs(tcp_destination_entry(settings));
    if (line != logged_destination_) {
        logged_destination_ = line;
        _append_tcp_log(line);
    }
}

void OutputsTab::on_close_request() {
    tcp_status_var.set(QStringLiteral("Cerrando..."));
    _set_tcp_sequence_controls(true);
}

std::vector<const QThread*> OutputsTab::worker_handles() const {
    return {tcp_sequence_thread, tcp_manual_thread};
}

std::optional<QString> OutputsTab::unconfirmed_switch_off_at_close() const {
    return unconfirmed_at_close_;
}

}  // namespace velquor::app
