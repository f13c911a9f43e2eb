// What each event of the Ethernet relay workers (the walk, the manual actions) does to the
// Ethernet outputs tab.
#include "app/outputs/outputs_tab.h"

#include <QProgressBar>

#include "app/kit/number_texts.h"
#include "app/kit/tab_widgets.h"
#include "app/widgets/text_line.h"

namespace velquor::app {

// ---- events of the relay walk

void OutputsTab::apply(const ev::TcpRelay& e) {
    tcp_current_var.set(QStringLiteral("K%1 (bit %2)").arg(e.bit + 1).arg(e.bit));
    tcp_progress->setMaximum(e.total);
    tcp_progress->setValue(e.step);
}

void OutputsTab::apply(const ev::TcpMask& e) {
    _show_confirmed_mask(e.mask);
}

void OutputsTab::apply(const ev::TcpSuccessful& e) {
    tcp_requests_var.set(QString::number(e.count));
}

void OutputsTab::apply(const ev::TcpCycles& e) {
    tcp_cycles_var.set(QString::number(e.count));
    _append_tcp_log(log_entry_text(e));
}

void OutputsTab::apply(const ev::TcpErrors& e) {
    tcp_errors_var.set(QString::number(e.count));
}

void OutputsTab::apply(const ev::TcpHealth& e) {
    _show_health(qs(e.text));
}

void OutputsTab::_show_health(const QString& text) {
    tcp_health_var.set(text);
    health_shown_.read_now(_tcp_destination());
    health_names_mask_ =
        text.startsWith(QStringLiteral("MASK=")) || text.contains(QStringLiteral(" MASK="));
    health_shown_.mark(tcp_health_line);
    if (tcp_health_line != nullptr && tcp_health_line->cut()) {
        _append_tcp_log(QStringLiteral("Salidas: %1").arg(text));
    }
}

void OutputsTab::_show_health_note(const QString& text) {
    tcp_health_var.set(text);
    health_shown_.forget();
    health_shown_.mark(tcp_health_line);
}

void OutputsTab::apply(const ev::TcpStatus& e) {
    _show_tcp_status(qs(e.text));
}

void OutputsTab::apply(const ev::TcpLog& e) {
    _append_tcp_log(log_entry_text(e));
}

void OutputsTab::apply(const ev::TcpFatal& e) {
    _show_health_note(QStringLiteral("Falla o sin comunicacion"));
    _outdate_relays();
    tcp_last_failure = qs(e.text);
    _show_tcp_status(tcp_last_failure);
    _append_tcp_log(log_entry_text(e));
}

void OutputsTab::apply(const ev::TcpSequenceFinished& e) {
    // The log that tells the switch-off failed goes away with the window: the window says it once
    // more before it goes.
    if (host_.closing() && e.switch_off_unconfirmed()) {
        unconfirmed_at_close_ = QStringLiteral("Tarjeta Ethernet ") + walk_destination_;
    }
    if (tcp_walk_settings_) {
        tcp_walk_report_ = walk_report(*tcp_walk_settings_, e.outcome);
    }
    _append_tcp_log(qs(tcp_walk_end_entry(
        e.outcome, host_.closing() ? WalkStopCause::close : WalkStopCause::user)));
    tcp_sequence_running = false;
    tcp_current_var.set(QStringLiteral("Detenido"));
    // After a failure the status line shows the walk's last failure text, also when the final
    // switch-off had to connect again after it.
    if (!e.failed) {
        _show_tcp_status(QStringLiteral("Secuencia detenida; comprobaciones finalizadas"));
    } else if (!tcp_last_failure.isEmpty()) {
        _show_tcp_status(tcp_last_failure);
    }
    _set_tcp_sequence_controls(false);
    focus_.give_back();
}

// ---- events of the manual actions

void OutputsTab::apply(const ev::TcpManualSuccess& e) {
    _show_confirmed_mask(e.mask);
    _show_health(qs(e.health_text));
    const QString description = qs(e.description);
    _show_tcp_status(
        QStringLiteral("%1; mascara 0x%2 confirmada").arg(description, hex2(tcp_mask)));
    _append_tcp_log(log_entry_text(e));
}

void OutputsTab::apply(const ev::TcpManualError& e) {
    _show_health_note(QStringLiteral("Falla o sin comunicacion"));
    _outdate_relays();
    _show_tcp_status(qs(e.text));
    _append_tcp_log(log_entry_text(e));
}

void OutputsTab::apply(const ev::TcpRawReply& e) {
    _append_tcp_log(log_entry_text(e));
    _show_tcp_status(QStringLiteral("Comando TCP respondido"));
    // A reply that carries exactly one relay mask shows it (the worker read it); any other reply
    // leaves the relay display as it was, without a word.
    if (!e.mask) {
        return;
    }
    _show_confirmed_mask(*e.mask);
}

void OutputsTab::apply(const ev::TcpManualFinished&) {
    // A walk that started meanwhile owns the manual controls until its own end.
    if (!tcp_sequence_running) {
        _set_tcp_manual_controls(true);
        focus_.give_back();
    }
}

}  // namespace velquor::app
