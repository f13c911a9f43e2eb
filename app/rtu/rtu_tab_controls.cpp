// The RTU tab's enabling rules (a walk, a manual command, a baud change, a scan), its log and what
// the close request does to it.
#include "app/rtu/rtu_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include "app/widgets/text_spin_box.h"

namespace velquor::app {

void RtuTab::_set_sequence_controls(bool running) {
    // Once the window is closing nothing comes back, whichever finish calls this.
    const bool idle = !running && !host_.closing();
    port_combo->setEnabled(idle);
    baud_combo->setEnabled(idle);
    pause_spin->setEnabled(idle);
    repeat_check->setEnabled(idle);
    off_check->setEnabled(idle);
    refresh_button->setEnabled(idle);
    for (QCheckBox* check : card_enable_checks) {
        check->setEnabled(idle);
    }
    for (TextSpinBox* spin : card_id_spins) {
        spin->setEnabled(idle);
    }
    add_card_button->setEnabled(idle && visible_card_count < CARD_COUNT);
    play_button->setEnabled(host_.may_enable_traffic(idle));
    stop_button->setEnabled(running && !host_.closing());
    // A report is of a walk that has ended; it is saved while the tab is idle.
    report_button->setEnabled(idle && walk_report_.has_value());
    _set_manual_controls(idle);
}

void RtuTab::_set_manual_controls(bool wanted) {
    const bool enabled = host_.may_enable_traffic(wanted);
    for (const auto& row : manual_buttons) {
        for (QPushButton* relay : row) {
            relay->setEnabled(enabled);
        }
    }
    for (QPushButton* all_off : all_off_buttons) {
        all_off->setEnabled(enabled);
    }
    target_baud_combo->setEnabled(enabled);
    change_baud_button->setEnabled(enabled);
    // A scan holds the port for its whole run and changes the line's rate: like the baud change,
    // it waits for every other RTU worker and they for it.
    scan_button->setEnabled(enabled);
    unify_button->setEnabled(enabled && !scanned_cards_.empty());
    // A walk waits for no manual write: its start is locked like them, not refused by a dialog.
    play_button->setEnabled(enabled);
}

void RtuTab::_set_baud_change_controls(bool running) {
    _set_sequence_controls(running);
    if (running) {
        // A baud change cannot be stopped half-way.
        stop_button->setEnabled(false);
    }
}

void RtuTab::_append_log(const QString& text) {
    host_.append_to_pane(log, text);
}

void RtuTab::_show_status(const QString& text) {
    // The close request's word stays until the window goes: what a worker says on its way out is
    // in the log.
    if (!host_.closing()) {
        status_var.set(text);
    }
}

void RtuTab::on_close_request() {
    status_var.set(QStringLiteral("Cerrando..."));
    _set_sequence_controls(true);
}

std::vector<const QThread*> RtuTab::worker_handles() const {
    return {sequence_thread, manual_thread, baud_change_thread, scan_thread, unify_thread};
}

std::optional<QString> RtuTab::unconfirmed_switch_off_at_close() const {
    return unconfirmed_at_close_;
}

}  // namespace velquor::app
