// The "Ethernet · Salidas" tab. What exists here so far is the part the event pump and the
// shutdown reach: the Ethernet log, the walk's progress bar, its start and stop buttons, the
// enabling hooks and the effects of the Ethernet workers' events. The widgets stay hidden until
// the tab's layout places them.
#include "app/outputs_tab.h"

#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include "app/number_texts.h"
#include "app/style.h"
#include "app/tab_widgets.h"
#include "common/errors.h"
#include "net/text_client.h"

namespace velquor::app {

// Turns the events of the Ethernet workers into texts, relay states and button states. The apply()
// overloads write bound values and the log; a new relay mask goes into tcp_mask first and is then
// painted by _refresh_tcp_buttons(). _build_tcp_ui() has to run before an event or a close request
// arrives, because the handlers use its widgets without testing the pointers. Errors only change
// texts: the controls are released by the separate finished events.
OutputsTab::OutputsTab(TabHost& host) : host_(host) {}

void OutputsTab::_build_tcp_ui(QWidget* content) {
    tcp_progress = new QProgressBar(content);
    tcp_progress->setTextVisible(false);
    tcp_progress->setRange(0, 8);
    tcp_progress->setValue(0);
    tcp_progress->hide();
    tcp_play_button = new QPushButton(QStringLiteral("▶  Iniciar prueba"), content);
    set_named_style(tcp_play_button, "Primary");
    tcp_play_button->hide();
    tcp_stop_button = new QPushButton(QStringLiteral("■  Detener"), content);
    set_named_style(tcp_stop_button, "Danger");
    tcp_stop_button->setEnabled(false);
    tcp_stop_button->hide();
    tcp_log = new QPlainTextEdit(content);
    tcp_log->setProperty("log", true);
    tcp_log->setReadOnly(true);
    tcp_log->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    tcp_log->hide();
    // Sets the mask text at once; the painting loop does nothing while there are no relay buttons.
    _refresh_tcp_buttons();
}

// Start and stop are always opposites here, and the relay buttons are locked during a walk so that
// a manual action does not mix with it.
void OutputsTab::_set_tcp_sequence_controls(bool running) {
    tcp_play_button->setEnabled(!running);
    tcp_stop_button->setEnabled(running);
    _set_tcp_manual_controls(!running);
}

void OutputsTab::_set_tcp_manual_controls(bool enabled) {
    for (QPushButton* relay : tcp_manual_buttons) {
        relay->setEnabled(enabled);
    }
}

void OutputsTab::_refresh_tcp_buttons() {
    tcp_mask_var.set(QStringLiteral("Mascara: 0x%1").arg(hex2(tcp_mask)));
    // The index is the bit number: mask 0x05 paints buttons 0 and 2, K1 and K3, as on and the
    // others as off.
    for (int bit = 0; bit < static_cast<int>(tcp_manual_buttons.size()); ++bit) {
        paint_relay_button(tcp_manual_buttons[bit], (tcp_mask >> bit) & 1);
    }
}

void OutputsTab::_append_tcp_log(const QString& text) {
    host_.append_to_pane(tcp_log, text);
}

// Changes only the status text and the buttons; it neither stops the workers nor waits for them.
void OutputsTab::on_close_request() {
    tcp_status_var.set(QStringLiteral("Cerrando..."));
    tcp_play_button->setEnabled(false);
    tcp_stop_button->setEnabled(false);
    _set_tcp_manual_controls(false);
}

std::vector<const QThread*> OutputsTab::worker_handles() const {
    return {tcp_sequence_thread, tcp_manual_thread};
}

// ---- events of the relay walk

void OutputsTab::apply(const ev::TcpRelay& e) {
    tcp_current_var.set(QStringLiteral("K%1 (bit %2)").arg(e.bit + 1).arg(e.bit));
    // The maximum goes first, because QProgressBar ignores a value outside its range and a step
    // above the old maximum would be lost.
    tcp_progress->setMaximum(e.total);
    tcp_progress->setValue(e.step);
}

void OutputsTab::apply(const ev::TcpMask& e) {
    // Only the low eight bits count as relays: 0x103 becomes 0x03.
    tcp_mask = e.mask & 0xFF;
    _refresh_tcp_buttons();
}

void OutputsTab::apply(const ev::TcpSuccessful& e) {
    tcp_requests_var.set(QString::number(e.count));
}

void OutputsTab::apply(const ev::TcpCycles& e) {
    tcp_cycles_var.set(QString::number(e.count));
    _append_tcp_log(QStringLiteral("Ciclo %1 completado.").arg(e.count));
}

void OutputsTab::apply(const ev::TcpErrors& e) {
    tcp_errors_var.set(QString::number(e.count));
}

void OutputsTab::apply(const ev::TcpHealth& e) {
    tcp_health_var.set(qs(e.text));
}

void OutputsTab::apply(const ev::TcpStatus& e) {
    tcp_status_var.set(qs(e.text));
}

void OutputsTab::apply(const ev::TcpLog& e) {
    _append_tcp_log(qs(e.text));
}

// The walk still counts as running after this event; TcpSequenceFinished ends it.
void OutputsTab::apply(const ev::TcpFatal& e) {
    tcp_health_var.set(QStringLiteral("Falla o sin comunicacion"));
    tcp_status_var.set(qs(e.text));
    _append_tcp_log(qs(e.text));
}

void OutputsTab::apply(const ev::TcpSequenceFinished& e) {
    // Cleared first, so that a later TcpManualFinished may enable the relay buttons again.
    tcp_sequence_running = false;
    tcp_current_var.set(QStringLiteral("Detenido"));
    // After a failure the status line keeps its text, which would otherwise be replaced by the
    // normal closing words.
    if (!e.failed) {
        tcp_status_var.set(QStringLiteral("Secuencia detenida; comprobaciones finalizadas"));
    }
    _set_tcp_sequence_controls(false);
}

// ---- events of the manual actions

void OutputsTab::apply(const ev::TcpManualSuccess& e) {
    tcp_mask = e.mask & 0xFF;
    _refresh_tcp_buttons();
    tcp_health_var.set(qs(e.health_text));
    tcp_status_var.set(
        QStringLiteral("%1; mascara 0x%2 confirmada").arg(qs(e.description), hex2(tcp_mask)));
    _append_tcp_log(
        QStringLiteral("%1; lectura confirmada 0x%2.").arg(qs(e.description), hex2(tcp_mask)));
}

// The mask is left alone, so the buttons go on showing the last state received.
void OutputsTab::apply(const ev::TcpManualError& e) {
    tcp_health_var.set(QStringLiteral("Falla o sin comunicacion"));
    tcp_status_var.set(qs(e.text));
    _append_tcp_log(qs(e.text));
}

void OutputsTab::apply(const ev::TcpRawReply& e) {
    // Logged before the reply is parsed, so a reply without a mask is recorded too.
    _append_tcp_log(QStringLiteral("> %1\n< %2").arg(qs(e.command), qs(e.response)));
    tcp_status_var.set(QStringLiteral("Comando TCP respondido"));
    // A reply that carries exactly one relay mask shows it; any other reply leaves the relay
    // display as it was, without a word.
    try {
        // If response_mask() throws, the assignment does not happen and tcp_mask keeps its old
        // value.
        tcp_mask = VelquorTextClient::response_mask(e.response) & 0xFF;
    } catch (const NetworkError&) {
        return;
    }
    _refresh_tcp_buttons();
}

void OutputsTab::apply(const ev::TcpManualFinished&) {
    // During a walk the buttons stay locked; the end of the walk enables them.
    if (!tcp_sequence_running) {
        _set_tcp_manual_controls(true);
    }
}

}  // namespace velquor::app
