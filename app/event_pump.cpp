// The event pump, the two logs and the orderly shutdown. Workers only ever post events; this is
// where their results become texts, counters, painted relays and re-enabled controls.
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QThread>
#include <QTime>
#include <QWidget>
#include <type_traits>

#include "app/communication_tester_app.h"
#include "common/errors.h"
#include "net/text_client.h"

namespace velquor::app {

namespace {

// The wait between the end of one pass and the start of the next, so a worker's result can take
// about this long to appear.
constexpr int PUMP_INTERVAL_MS = 50;
constexpr int LOG_MAX_LINES = 500;
// Dropping a batch rather than one line leaves room for about 100 more lines before the log has to
// be cut again.
constexpr int LOG_TRIM_LINES = 100;

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// A null handle means the worker never started and counts as ended. Any other handle must point to
// a QThread object that still exists.
bool alive(const QThread* handle) {
    return handle != nullptr && handle->isRunning();
}

// Guards the fixed arrays of CARD_COUNT elements: the card index comes from a worker's event and
// is used as a subscript without any other check.
bool valid_row(int index) {
    return index >= 0 && index < CARD_COUNT;
}

}  // namespace

// One pass of the pump: applies the queue, then either releases the window or arms the timer for
// the next pass. The queue is emptied before the closing check, so what workers posted up to then
// is still applied.
void CommunicationTesterApp::_process_events() {
    // Everything queued is applied, also what workers post while this pass runs.
    while (auto event = events.try_take()) {
        // The overload is picked at compile time from the event's type, so a new event type
        // without a matching _apply fails to build instead of being dropped silently.
        std::visit([this](const auto& e) { _apply(e); }, *event);
    }
    // The port is closed only after the last worker has ended; closing it earlier would take it
    // away from a worker in the middle of an exchange. Until then each pass ends by arming the
    // next one.
    if (closing && !_any_worker_alive()) {
        try {
            auto lease = serial.lock();
            lease.close();
        } catch (const std::exception&) {
            // The port is forgotten either way and the window is going away: nobody is left
            // to tell.
        }
        window_released_ = true;
        // The filter goes first, so hiding and deleting the window no longer calls back into this
        // object's eventFilter. deleteLater puts the deletion off until control is back in the
        // event loop, after this pass has returned.
        root->removeEventFilter(this);
        root->hide();
        root->deleteLater();
        return;
    }
    pump_timer_.start(PUMP_INTERVAL_MS);
}

bool CommunicationTesterApp::_worker_alive(const QThread* handle) const {
    if (alive(handle)) {
        return true;
    }
    // The loaded value is not used. The load is made for its acquire ordering, which pairs with
    // the flag the worker sets last and makes its earlier writes visible here. A handle without an
    // entry, such as null, skips it.
    if (const auto it = worker_finished_.find(handle); it != worker_finished_.end()) {
        it->second->load(std::memory_order_acquire);
    }
    return false;
}

// Stops at the first running worker, so false means that all seven handles were checked and each
// went through the ordering load in _worker_alive. A new worker handle must be added to this list,
// or shutdown would not wait for it.
bool CommunicationTesterApp::_any_worker_alive() const {
    for (const QThread* handle :
         {sequence_thread, manual_thread, baud_change_thread, tcp_sequence_thread,
          tcp_manual_thread, input_read_thread, input_command_thread}) {
        if (_worker_alive(handle)) {
            return true;
        }
    }
    return false;
}

void CommunicationTesterApp::_append_log(const QString& text) {
    _append_to_pane(log, text);
}

void CommunicationTesterApp::_append_tcp_log(const QString& text) {
    _append_to_pane(tcp_log, text);
}

// Both logs end here. A pane that has not been built yet drops the text without a message.
void CommunicationTesterApp::_append_to_pane(QPlainTextEdit* pane, const QString& text) {
    if (pane == nullptr) {
        return;
    }
    // The pane stays read-only for the user; the program writes through a cursor of its own.
    QTextDocument* document = pane->document();
    QTextCursor end(document);
    end.movePosition(QTextCursor::End);
    // Both values go into one arg call, which fills the two places at once. With chained calls, a
    // "%1" or "%2" inside the logged text could be taken for a place to fill.
    end.insertText(QStringLiteral("[%1] %2\n")
                       .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), text));
    // Lines are counted as line breaks plus one, so the trim starts once 500 lines are finished.
    // It counts lines, not entries: the first line of a two-line entry may go alone.
    if (document->blockCount() > LOG_MAX_LINES) {
        QTextCursor head(document);
        head.movePosition(QTextCursor::Start);
        head.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, LOG_TRIM_LINES);
        head.removeSelectedText();
    }
    QScrollBar* bar = pane->verticalScrollBar();
    // Jumps to the newest line on every entry, even if the user had scrolled up to read older
    // ones.
    bar->setValue(bar->maximum());
}

// Only asks for the shutdown and returns at once, without joining a worker, so the window stays
// responsive. _process_events completes it in a later pass. The tabs must be built before this
// runs, since their buttons are used without a null check.
void CommunicationTesterApp::_on_close() {
    closing = true;
    stop_event.set();
    tcp_stop_event.set();
    status_var.set(QStringLiteral("Cerrando..."));
    tcp_status_var.set(QStringLiteral("Cerrando..."));
    play_button->setEnabled(false);
    stop_button->setEnabled(false);
    _set_manual_controls(false);
    tcp_play_button->setEnabled(false);
    tcp_stop_button->setEnabled(false);
    _set_tcp_manual_controls(false);
    input_read_button->setEnabled(false);
    input_command_busy = true;
    _set_input_command_controls(false);
}

// ---- RTU relay walk

void CommunicationTesterApp::_apply(const ev::Relay& e) {
    // Cards and relays are shown counted from 1, the bit from 0: card_index 1, slave_id 7 and bit
    // 0 give "Tarjeta 2, ID 7: K1 (bit 0)".
    current_var.set(QStringLiteral("Tarjeta %1, ID %2: K%3 (bit %4)")
                        .arg(e.card_index + 1)
                        .arg(e.slave_id)
                        .arg(e.bit + 1)
                        .arg(e.bit));
    // The maximum is set before the value because QProgressBar ignores a value outside its range;
    // a step beyond the old maximum would otherwise be lost.
    progress->setMaximum(e.total);
    progress->setValue(e.step);
}

void CommunicationTesterApp::_apply(const ev::Mask& e) {
    if (!valid_row(e.card_index)) {
        return;
    }
    // Keeps the low eight bits, one for each relay K1 to K8: 0x1FF is stored as 0xFF. The buttons
    // are refreshed after the store so that they can show the new mask.
    card_masks[e.card_index] = e.mask & 0xFF;
    _refresh_card_buttons(e.card_index);
}

void CommunicationTesterApp::_apply(const ev::Successful& e) {
    requests_var.set(QString::number(e.count));
}

void CommunicationTesterApp::_apply(const ev::Cycles& e) {
    // The count replaces the text shown and is not added to it, so the event has to carry the
    // running total.
    cycles_var.set(QString::number(e.count));
    _append_log(QStringLiteral("Ciclo global %1 completado.").arg(e.count));
}

void CommunicationTesterApp::_apply(const ev::Errors& e) {
    errors_var.set(QString::number(e.count));
}

void CommunicationTesterApp::_apply(const ev::Status& e) {
    status_var.set(qs(e.text));
}

void CommunicationTesterApp::_apply(const ev::Log& e) {
    _append_log(qs(e.text));
}

// Only reports the failure. The running flag and the controls change when SequenceFinished
// arrives.
void CommunicationTesterApp::_apply(const ev::Fatal& e) {
    status_var.set(qs(e.text));
    _append_log(qs(e.text));
}

void CommunicationTesterApp::_apply(const ev::SequenceFinished& e) {
    // While this flag is set, ManualFinished leaves the manual controls alone; clearing it hands
    // them back.
    sequence_running = false;
    current_var.set(QStringLiteral("Detenido"));
    // After a failure the status line keeps the failure text posted just before.
    if (!e.failed) {
        status_var.set(QStringLiteral("Secuencia detenida; puerto conectado"));
    }
    _set_sequence_controls(false);
}

// ---- RTU manual command

void CommunicationTesterApp::_apply(const ev::ManualSuccess& e) {
    // The row check covers only the stored mask and its buttons; the status line and the log are
    // written for any index.
    if (valid_row(e.card_index)) {
        card_masks[e.card_index] = e.mask & 0xFF;
        _refresh_card_buttons(e.card_index);
    }
    status_var.set(QStringLiteral("Tarjeta %1, ID %2: mascara 0x%3 confirmada")
                       .arg(e.card_index + 1)
                       .arg(e.slave_id)
                       .arg(hex2(e.mask)));
    _append_log(QStringLiteral("Control manual tarjeta %1, ID %2: 0x%3.")
                    .arg(e.card_index + 1)
                    .arg(e.slave_id)
                    .arg(hex2(e.mask)));
}

void CommunicationTesterApp::_apply(const ev::ManualError& e) {
    status_var.set(qs(e.text));
    _append_log(qs(e.text));
}

void CommunicationTesterApp::_apply(const ev::ManualFinished&) {
    // A walk or a baud change that started meanwhile owns the manual controls until its own end.
    if (!sequence_running && !baud_change_running) {
        _set_manual_controls(true);
    }
}

// ---- Bus baud-rate change

void CommunicationTesterApp::_apply(const ev::BaudChangeProgress& e) {
    baud_change_status_var.set(qs(e.text));
    status_var.set(qs(e.text));
}

void CommunicationTesterApp::_apply(const ev::BaudActive& e) {
    // The selected rate follows the port before the cards are verified. A later BaudChangeError
    // does not put the previous rate back.
    baud_var.set(QString::number(e.baud_rate));
    status_var.set(QStringLiteral("Puerto y bus operando a %1 baudios; verificando tarjetas...")
                       .arg(e.baud_rate));
}

void CommunicationTesterApp::_apply(const ev::BaudChangeSuccess& e) {
    // IDs 3 and 7 at 19200 give "Confirmado: IDs 3, 7 guardaron y responden a 19200 baudios, 8E1."
    const QString message =
        QStringLiteral("Confirmado: IDs %1 guardaron y responden a %2 baudios, 8E1.")
            .arg(join_ids(e.confirmed_ids))
            .arg(e.baud_rate);
    baud_change_status_var.set(message);
    status_var.set(message);
    _append_log(message);
}

void CommunicationTesterApp::_apply(const ev::BaudChangeError& e) {
    // The status beside the baud change gets a short fixed text that points to the log; the full
    // reason goes to the general status line and the log.
    baud_change_status_var.set(QStringLiteral("No confirmado; revise el registro de eventos"));
    const QString message = QStringLiteral("Cambio de baud no confirmado: %1").arg(qs(e.text));
    status_var.set(message);
    _append_log(message);
}

void CommunicationTesterApp::_apply(const ev::BaudChangeFinished&) {
    baud_change_running = false;
    _set_baud_change_controls(false);
}

// ---- Ethernet relay walk

void CommunicationTesterApp::_apply(const ev::TcpRelay& e) {
    tcp_current_var.set(QStringLiteral("K%1 (bit %2)").arg(e.bit + 1).arg(e.bit));
    if (tcp_progress != nullptr) {
        tcp_progress->setMaximum(e.total);
        tcp_progress->setValue(e.step);
    }
}

void CommunicationTesterApp::_apply(const ev::TcpMask& e) {
    tcp_mask = e.mask & 0xFF;
    _refresh_tcp_buttons();
}

void CommunicationTesterApp::_apply(const ev::TcpSuccessful& e) {
    tcp_requests_var.set(QString::number(e.count));
}

void CommunicationTesterApp::_apply(const ev::TcpCycles& e) {
    tcp_cycles_var.set(QString::number(e.count));
    _append_tcp_log(QStringLiteral("Ciclo %1 completado.").arg(e.count));
}

void CommunicationTesterApp::_apply(const ev::TcpErrors& e) {
    tcp_errors_var.set(QString::number(e.count));
}

void CommunicationTesterApp::_apply(const ev::TcpHealth& e) {
    tcp_health_var.set(qs(e.text));
}

void CommunicationTesterApp::_apply(const ev::TcpStatus& e) {
    tcp_status_var.set(qs(e.text));
}

void CommunicationTesterApp::_apply(const ev::TcpLog& e) {
    _append_tcp_log(qs(e.text));
}

void CommunicationTesterApp::_apply(const ev::TcpFatal& e) {
    tcp_health_var.set(QStringLiteral("Falla o sin comunicacion"));
    tcp_status_var.set(qs(e.text));
    _append_tcp_log(qs(e.text));
}

void CommunicationTesterApp::_apply(const ev::TcpSequenceFinished& e) {
    tcp_sequence_running = false;
    tcp_current_var.set(QStringLiteral("Detenido"));
    // TcpFatal has already written its reason to the status line, so a failed walk must not
    // overwrite it with the normal closing text.
    if (!e.failed) {
        tcp_status_var.set(QStringLiteral("Secuencia detenida; comprobaciones finalizadas"));
    }
    _set_tcp_sequence_controls(false);
}

// ---- Ethernet manual actions

void CommunicationTesterApp::_apply(const ev::TcpManualSuccess& e) {
    // The mask is stored first because the buttons and both texts below read tcp_mask, not the
    // event: 0x105 is stored as 0x05 and shown as "05".
    tcp_mask = e.mask & 0xFF;
    _refresh_tcp_buttons();
    tcp_health_var.set(qs(e.health_text));
    tcp_status_var.set(
        QStringLiteral("%1; mascara 0x%2 confirmada").arg(qs(e.description), hex2(tcp_mask)));
    _append_tcp_log(
        QStringLiteral("%1; lectura confirmada 0x%2.").arg(qs(e.description), hex2(tcp_mask)));
}

void CommunicationTesterApp::_apply(const ev::TcpManualError& e) {
    tcp_health_var.set(QStringLiteral("Falla o sin comunicacion"));
    tcp_status_var.set(qs(e.text));
    _append_tcp_log(qs(e.text));
}

void CommunicationTesterApp::_apply(const ev::TcpRawReply& e) {
    // The exchange is logged before the reply is parsed, so a reply without a mask is still
    // recorded. It takes at least two lines of the log's limit.
    _append_tcp_log(QStringLiteral("> %1\n< %2").arg(qs(e.command), qs(e.response)));
    tcp_status_var.set(QStringLiteral("Comando TCP respondido"));
    // A reply that carries exactly one relay mask shows it; any other reply leaves the relay
    // display as it was, without a word.
    try {
        // response_mask throws before the assignment takes place, so tcp_mask keeps its previous
        // value when the reply is not a mask.
        tcp_mask = VelquorTextClient::response_mask(e.response) & 0xFF;
    } catch (const NetworkError&) {
        return;
    }
    _refresh_tcp_buttons();
}

void CommunicationTesterApp::_apply(const ev::TcpManualFinished&) {
    // A manual action can end while a walk is running; the controls then wait for
    // TcpSequenceFinished.
    if (!tcp_sequence_running) {
        _set_tcp_manual_controls(true);
    }
}

// ---- Input card

void CommunicationTesterApp::_apply(const ev::InputMask& e) {
    _set_input_mask(e.mask & 0xFF);
}

void CommunicationTesterApp::_apply(const ev::InputStatus& e) {
    input_status_var.set(qs(e.text));
}

void CommunicationTesterApp::_apply(const ev::InputReadFinished&) {
    input_read_button->setEnabled(true);
}

void CommunicationTesterApp::_apply(const ev::InputCommandReply& e) {
    const QString command = qs(e.command);
    // Trimming removes the line ending and outer blanks of the reply, which keeps them out of this
    // one-line text.
    input_command_response_var.set(
        QStringLiteral("> %1    < %2").arg(command, qs(e.response).trimmed()));
    input_status_var.set(QStringLiteral("Comando respondido · %1").arg(command));
}

void CommunicationTesterApp::_apply(const ev::InputCommandError& e) {
    input_command_response_var.set(qs(e.text));
    input_status_var.set(qs(e.text));
}

void CommunicationTesterApp::_apply(const ev::InputCommandFinished&) {
    input_command_busy = false;
    _set_input_command_controls(true);
}

}  // namespace velquor::app
