// The Ethernet inputs tab's choices and enabling rules: the protocol switch, the guided query's
// preview, the query panel's enabling, the painting of the eight indicators and what the close
// request does to it.
#include "app/inputs/inputs_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/kit/number_texts.h"
#include "app/kit/tab_widgets.h"
#include "app/widgets/style.h"
#include "app/widgets/text_line.h"
#include "app/widgets/text_spin_box.h"
#include "commands/velquor_input_commands.h"
#include "common/errors.h"

namespace velquor::app {

namespace {

// Turns the tab's stored values into what its widgets show and allow. Switching the protocol,
// choosing a command and toggling manual mode all end in _set_input_command_controls, which works
// out the whole query panel afresh from the busy state and the current choices. A mask takes
// another path: _set_input_mask stores it, then _show_input_age repaints the mask label and the
// indicators by what inputs_shown_ says about the reading's age. An edit to the destination
// reaches that same repaint through _follow_input_destination, but only when the age flips.
constexpr char INDICATOR_IDLE_BACKGROUND[] = "#E8EDF5";

// The pointer refers to the entry in INPUT_COMMAND_BY_LABEL, so the caller must not delete it. A
// label missing from the table gives null, which both callers test for.
const InputCommand* chosen_input_command(const QString& label) {
    const auto found = INPUT_COMMAND_BY_LABEL.find(label.toStdString());
    return found == INPUT_COMMAND_BY_LABEL.end() ? nullptr : &found->second;
}

bool is_text_protocol(const QString& protocol) {
    return protocol == QLatin1String(TEXT_TCP);
}

}  // namespace

void InputsTab::_input_protocol_changed() {
    const QString protocol = input_protocol_var.get();
    const bool text = is_text_protocol(protocol);
    // The inputs tab keeps no typed port across a switch: each switch starts from the default.
    input_port_var.set(QString::number(text ? TEXT_TCP_DEFAULT_PORT : TCP_DEFAULT_PORT));
    input_unit_entry->setEnabled(!text);
    input_read_button->setVisible(!text);
    input_text_commands_frame->setVisible(text);
    // The busy flag is passed on instead of a plain true: the protocol list stays usable during a
    // query, and going away and back must not unlock the panel before the reply.
    _set_input_command_controls(!input_command_busy);
    input_status_var.set(QStringLiteral("%1 · solo lectura").arg(protocol));
}

void InputsTab::_refresh_input_command_preview() {
    const InputCommand* command = chosen_input_command(input_command_choice_var.get());
    input_command_description_var.set(command != nullptr ? from_view(command->description)
                                                         : QString());
    QString preview;
    try {
        preview = QString::fromStdString(
            build_input_command(input_command_choice_var.get().toStdString(),
                                input_command_number_var.get().toStdString()));
    } catch (const ValueError&) {
        preview = QStringLiteral("Valor no válido");
    }
    input_command_preview_var.set(preview);
    // The manual field is overwritten at each refresh, typed text included. The error wording is
    // swapped for an empty string so that it never lands there as a command to send.
    input_raw_command_var.set(preview == QStringLiteral("Valor no válido") ? QString() : preview);
}

void InputsTab::_input_command_selection_changed() {
    _refresh_input_command_preview();
    _set_input_command_controls(!input_command_busy);
}

void InputsTab::_set_input_command_controls(bool enabled) {
    const bool active = enabled && is_text_protocol(input_protocol_var.get());
    const InputCommand* command = chosen_input_command(input_command_choice_var.get());
    // The number list depends on the command as well as on the protocol: a command whose parameter
    // is not "input" keeps it disabled even while the rest of the panel is active.
    const bool takes_input = command != nullptr && command->parameter == "input";
    const bool advanced = input_command_advanced_var.get();
    input_command_combo->setEnabled(active);
    input_command_send_button->setEnabled(active);
    input_command_advanced_check->setEnabled(active);
    input_command_number_combo->setEnabled(active && takes_input);
    input_raw_command_entry->setEnabled(active && advanced);
    input_raw_send_button->setEnabled(active && advanced);
}

void InputsTab::_toggle_input_advanced_command() {
    input_raw_advanced_frame->setVisible(input_command_advanced_var.get());
    _set_input_command_controls(!input_command_busy);
}

void InputsTab::_set_input_mask(int mask) {
    inputs_shown_.read_now(_input_destination());
    // The finish event of a single read looks at this flag; left false, it makes the shown states
    // old.
    read_answered_ = true;
    // Only the low eight bits are kept, one for each indicator: 0x1A5 becomes 0xA5, shown as 165
    // in the parentheses.
    input_mask = mask & 0xFF;
    input_mask_var.set(
        QStringLiteral("Máscara DI: 0x%1  (%2)").arg(hex2(input_mask)).arg(input_mask));
    _show_input_age();
}

void InputsTab::_paint_indicator(QLabel* indicator, std::optional<bool> on) {
    // After a failed read the old states stay readable, greyed, so none passes for the card's.
    const bool old = inputs_shown_.old() && on.has_value();
    // Green needs a state that is both on and current. An old "on" keeps its ON text but gets the
    // idle background and the muted colour.
    const bool lit = on.value_or(false) && !old;
    indicator->setText(
        !on ? QStringLiteral("SIN LEER")
            : (*on ? QStringLiteral("ON · ACTIVA") : QStringLiteral("OFF · INACTIVA")));
    indicator->setStyleSheet(
        QStringLiteral("QLabel { background: %1; color: %2; padding: 8px; border: none; %3 }")
            .arg(QLatin1String(lit ? COLOR_GREEN : INDICATOR_IDLE_BACKGROUND),
                 QLatin1String(lit ? "#FFFFFF" : (old ? COLOR_MUTED : COLOR_TEXT)),
                 indicator_font_));
    if (on) {
        inputs_shown_.mark(indicator);
    }
}

void InputsTab::_set_input_watch_controls(bool running) {
    input_read_button->setEnabled(host_.may_enable_traffic(!running));
    input_watch_button->setEnabled(host_.may_enable_traffic(!running));
    input_watch_interval_entry->setEnabled(!running);
    input_watch_stop_button->setEnabled(running);
    // The reads go on to the card they started with: what names it stays as it is meanwhile.
    input_protocol_combo->setEnabled(!running);
    input_host_entry->setEnabled(!running);
    input_port_entry->setEnabled(!running);
    input_timeout_entry->setEnabled(!running);
    // Ending the continuous reading is not enough to free the unit: under the text protocol it
    // stays disabled.
    input_unit_entry->setEnabled(!running && !is_text_protocol(input_protocol_var.get()));
}

void InputsTab::_append_input_log(const QString& text) {
    host_.append_to_pane(input_log, text);
}

QString InputsTab::_input_destination() const {
    // Host and port are trimmed, so stray spaces do not make a new destination. Unit and timeout
    // are left out, so changing them alone does not age the reading.
    return QStringLiteral("%1 %2 %3")
        .arg(input_protocol_var.get(), input_host_var.get().trimmed(),
             input_port_var.get().trimmed());
}

void InputsTab::_follow_input_destination() {
    const bool was_old = inputs_shown_.old();
    inputs_shown_.follow(_input_destination());
    if (inputs_shown_.old() != was_old) {
        _show_input_age();
    }
}

void InputsTab::_show_input_age() {
    if (input_mask_label == nullptr) {
        return;
    }
    input_indicators_old = inputs_shown_.old();
    inputs_shown_.mark(input_mask_label);
    for (int bit = 0; bit < static_cast<int>(input_indicators.size()); ++bit) {
        // Bit n drives indicator n: a mask of 0x05 has bits 0 and 2 set, so DI1 and DI3 are on and
        // the other six off.
        _paint_indicator(input_indicators[bit], ((input_mask >> bit) & 1) != 0);
    }
}

void InputsTab::on_close_request() {
    // The close ends the continuous reading too, cutting a read in flight.
    watch_stop_.set();
    input_read_button->setEnabled(false);
    input_watch_button->setEnabled(false);
    input_watch_stop_button->setEnabled(false);
    // Later calls pass !input_command_busy, so setting it here keeps them from unlocking the panel
    // again.
    input_command_busy = true;
    _set_input_command_controls(false);
}

std::vector<const QThread*> InputsTab::worker_handles() const {
    return {input_read_thread, input_command_thread, input_watch_thread};
}

}  // namespace velquor::app
