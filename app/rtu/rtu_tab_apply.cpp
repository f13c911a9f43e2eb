// What each event of the RTU workers (the walk, the manual command, the baud change, the bus scan)
// does to the RTU tab.
#include "app/rtu/rtu_tab.h"

#include <QProgressBar>
#include <QTimer>
#include <algorithm>

#include "app/kit/number_texts.h"
#include "app/kit/tab_widgets.h"
#include "procedures/log_texts.h"

namespace velquor::app {

namespace {

bool valid_row(int index) {
    return index >= 0 && index < CARD_COUNT;
}

// The RTU log entry of one of the bus scan's events.
QString scan_log_text(const ScanEvent& event) {
    return qs(log_entry(event).value_or(std::string()));
}

}  // namespace

// ---- events of the relay walk

void RtuTab::apply(const ev::Relay& e) {
    current_var.set(QStringLiteral("Tarjeta %1, ID %2: K%3 (bit %4)")
                        .arg(e.card_index + 1)
                        .arg(e.slave_id)
                        .arg(e.bit + 1)
                        .arg(e.bit));
    progress->setMaximum(e.total);
    progress->setValue(e.step);
}

void RtuTab::apply(const ev::Mask& e) {
    if (!valid_row(e.card_index)) {
        return;
    }
    card_masks[e.card_index] = e.mask & 0xFF;
    _refresh_card_buttons(e.card_index);
}

void RtuTab::apply(const ev::Successful& e) {
    requests_var.set(QString::number(e.count));
}

void RtuTab::apply(const ev::Cycles& e) {
    cycles_var.set(QString::number(e.count));
    _append_log(log_entry_text(e));
}

void RtuTab::apply(const ev::Errors& e) {
    errors_var.set(QString::number(e.count));
}

void RtuTab::apply(const ev::Status& e) {
    _show_status(qs(e.text));
}

void RtuTab::apply(const ev::Log& e) {
    _append_log(log_entry_text(e));
}

void RtuTab::apply(const ev::Fatal& e) {
    _show_status(qs(e.text));
    _append_log(log_entry_text(e));
}

void RtuTab::apply(const ev::SequenceFinished& e) {
    // The log that tells which card did not confirm goes away with the window: the window says it
    // once more before it goes.
    if (host_.closing() && !e.unconfirmed_switch_off_ids().empty()) {
        const auto& ids = e.unconfirmed_switch_off_ids();
        unconfirmed_at_close_ =
            QStringLiteral("Bus RTU %1: %2 %3")
                .arg(walk_port_, ids.size() == 1 ? QStringLiteral("ID") : QStringLiteral("IDs"),
                     join_ids(ids));
    }
    if (walk_settings_) {
        walk_report_ = walk_report(*walk_settings_, e.outcome);
    }
    _append_log(qs(
        walk_end_entry(e.outcome, host_.closing() ? WalkStopCause::close : WalkStopCause::user)));
    sequence_running = false;
    current_var.set(QStringLiteral("Detenido"));
    // After a failure the status line keeps the failure text posted just before.
    if (!e.failed) {
        _show_status(QStringLiteral("Secuencia detenida; puerto conectado"));
    }
    _set_sequence_controls(false);
}

// ---- events of the manual command

void RtuTab::apply(const ev::ManualSuccess& e) {
    if (valid_row(e.card_index)) {
        card_masks[e.card_index] = e.mask & 0xFF;
        _refresh_card_buttons(e.card_index);
    }
    _show_status(QStringLiteral("Tarjeta %1, ID %2: mascara 0x%3 confirmada")
                     .arg(e.card_index + 1)
                     .arg(e.slave_id)
                     .arg(hex2(e.mask)));
    _append_log(log_entry_text(e));
}

void RtuTab::apply(const ev::ManualError& e) {
    const QString text = log_entry_text(e);
    _show_status(text);
    _append_log(text);
}

void RtuTab::apply(const ev::ManualFinished&) {
    // A walk, a baud change or a scan that started meanwhile owns the manual controls until its
    // own end.
    if (!sequence_running && !baud_change_running && !scan_running && !unify_running) {
        _set_manual_controls(true);
    }
}

// ---- events of the bus baud-rate change

void RtuTab::apply(const ev::BaudChangeProgress& e) {
    baud_change_status_var.set(qs(e.text));
    _show_status(qs(e.text));
}

void RtuTab::apply(const ev::BaudActive& e) {
    baud_var.set(QString::number(e.baud_rate));
    _show_status(QStringLiteral("Puerto y bus operando a %1 baudios; verificando tarjetas...")
                     .arg(e.baud_rate));
}

void RtuTab::apply(const ev::BaudChangeSuccess& e) {
    const QString message = log_entry_text(e);
    baud_change_status_var.set(message);
    _show_status(message);
    _append_log(message);
}

void RtuTab::apply(const ev::BaudChangeError& e) {
    baud_change_status_var.set(QStringLiteral("No confirmado; revise el registro de eventos"));
    const QString message = log_entry_text(e);
    _show_status(message);
    _append_log(message);
}

void RtuTab::apply(const ev::BaudChangeFinished&) {
    baud_change_running = false;
    _set_baud_change_controls(false);
}

// ---- events of the bus scan

void RtuTab::apply(const ev::ScanProbe& e) {
    _show_status(qs(scan_probe_text(e)));
    progress->setMaximum(e.total);
    progress->setValue(e.step);
}

void RtuTab::apply(const ev::ScanFound& e) {
    _append_log(scan_log_text(e));
}

void RtuTab::apply(const ev::ScanRefused& e) {
    _append_log(scan_log_text(e));
}

void RtuTab::apply(const ev::ScanError& e) {
    _show_status(qs(e.text));
    _append_log(scan_log_text(e));
}

void RtuTab::apply(const ev::ScanFinished& e) {
    scan_running = false;
    const QString summary = scan_log_text(e);
    _append_log(summary);
    // After a failure the status line keeps the failure's text, posted just before.
    if (!e.failed) {
        _show_status(summary);
    }
    if (!e.stopped && !e.failed) {
        progress->setValue(progress->maximum());
    }
    std::vector<int> rates;
    for (const ev::ScanCard& card : e.cards) {
        if (std::find(rates.begin(), rates.end(), card.baud_rate) == rates.end()) {
            rates.push_back(card.baud_rate);
        }
    }
    if (rates.size() > 1) {
        // The broadcast that moves a bus is heard only by the cards at the rate it is sent at.
        _append_log(
            QStringLiteral("Las tarjetas respondieron a distintas velocidades; para "
                           "llevarlas a una sola, elija la velocidad en \"Cambiar todo "
                           "el bus a:\" y use \"Llevar todas a\", que mueve cada "
                           "velocidad por turno."));
    }
    _set_sequence_controls(false);
    if (!e.cards.empty() && !host_.closing()) {
        // Asked once this pass has written its lines, so the log shows what was found meanwhile.
        std::optional<QString> partial;
        if (e.failed) {
            partial = QStringLiteral("Busqueda interrumpida por un error");
        } else if (e.stopped) {
            partial = QStringLiteral("Busqueda detenida antes de terminar");
        }
        QTimer::singleShot(
            0, this, [this, cards = e.cards, partial] { _offer_found_cards(cards, partial); });
    }
}

// ---- events of bringing the bus to one rate

void RtuTab::apply(const ev::UnifyGroupMoved& e) {
    for (UnifyCard& card : scanned_cards_) {
        if (std::find(e.slave_ids.begin(), e.slave_ids.end(), card.card.slave_id) !=
            e.slave_ids.end()) {
            card.baud_rate = e.to_baud;
        }
    }
    const QString text = *qs(log_entry(UnifyEvent{e}));
    status_var.set(text);
    _append_log(text);
}

void RtuTab::apply(const ev::UnifySuccess& e) {
    const QString text = *qs(log_entry(UnifyEvent{e}));
    baud_change_status_var.set(text);
    status_var.set(text);
    _append_log(text);
}

void RtuTab::apply(const ev::UnifyError& e) {
    baud_change_status_var.set(QStringLiteral("No confirmado; revise el registro de eventos"));
    const QString text = *qs(log_entry(UnifyEvent{e}));
    status_var.set(text);
    _append_log(text);
}

void RtuTab::apply(const ev::UnifyFinished& e) {
    unify_running = false;
    // A card sent the order but not confirmed may listen at either rate: the tab no longer knows
    // where it is, and a next move would look for it at the old one and say so.
    for (UnifyCard& card : scanned_cards_) {
        if (std::find(e.moved_ids.begin(), e.moved_ids.end(), card.card.slave_id) !=
            e.moved_ids.end()) {
            card.baud_rate = e.baud_rate;
        }
    }
    if (const auto stopped = qs(log_entry(UnifyEvent{e}))) {
        status_var.set(*stopped);
        _append_log(*stopped);
    }
    _set_sequence_controls(false);
}

}  // namespace velquor::app
