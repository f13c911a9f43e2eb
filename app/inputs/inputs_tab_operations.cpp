// The operations behind the inputs tab's controls: the read of the eight inputs and the read-only
// text queries. Each validates the tab's texts here, on the UI thread, and hands a settings record
// to a worker of its own; nothing here talks to the card.
#include <QLineEdit>
#include <QPushButton>

#include "app/inputs/inputs_tab.h"
#include "app/kit/tab_widgets.h"
#include "app/kit/traffic_view.h"
#include "commands/velquor_input_commands.h"
#include "common/errors.h"
#include "procedures/input_watch_worker.h"
#include "procedures/input_workers.h"

namespace velquor::app {

// Starts and stops the tab's workers. Each starting method keeps one order: leave if the window is
// closing or a worker is still busy, validate the typed texts, set the flags and lock the
// controls, then start the thread. A text that fails validation is reported before any flag
// changes, so the tab stays usable. The workers get their own copies of the settings and share
// only the event queues and the stop or abort flags; what they report comes back as events, and
// the finish event releases the controls.
InputConnectionInput InputsTab::_typed_connection() const {
    return InputConnectionInput{.host = input_host_var.get().toStdString(),
                                .port = input_port_var.get().toStdString(),
                                .timeout_ms = input_timeout_var.get().toStdString()};
}

void InputsTab::_show_failure(const ValidationFailure& failure) {
    host_.show_error(qs(failure.title), qs(failure.text));
}

std::optional<InputConnectionSettings> InputsTab::_input_connection_settings() {
    const auto settings = input_connection_settings(_typed_connection());
    if (!settings) {
        _show_failure(settings.failure());
        return std::nullopt;
    }
    InputConnectionSettings connection = *settings;
    // The traffic tap is no part of what the user typed, so it is added to a copy once validation
    // has passed.
    connection.trace = host_.ethernet_traffic().tap();
    return connection;
}

void InputsTab::read_input_indicators() {
    // A running continuous reading also blocks the single read, and start_input_watch refuses
    // while a single read is alive, so the two do not overlap.
    if (host_.closing() || host_.worker_alive(input_read_thread) || input_watch_running) {
        return;
    }
    const auto settings =
        input_read_settings(InputReadInput{.connection = _typed_connection(),
                                           .unit_id = input_unit_var.get().toStdString(),
                                           .protocol = input_protocol_var.get().toStdString()});
    if (!settings) {
        _show_failure(settings.failure());
        return;
    }
    InputReadSettings read = *settings;
    read.connection.trace = host_.ethernet_traffic().tap();
    read_focus_.park();
    // Cleared before the worker starts, so that at the finish event a true value can only mean
    // that a mask arrived since.
    read_answered_ = false;
    input_read_button->setEnabled(false);
    input_status_var.set(
        QStringLiteral("Consultando entradas por %1…").arg(input_protocol_var.get()));
    host_.start_worker(input_read_thread, [&events = host_.events(), &abort = host_.close_abort(),
                                           s = read] { input_read_worker(s, events, abort); });
}

void InputsTab::start_input_watch() {
    // The flag and the thread are both checked: the flag drops when the finish event is handled,
    // and the thread may still be winding down then.
    if (host_.closing() || input_watch_running || host_.worker_alive(input_watch_thread) ||
        host_.worker_alive(input_read_thread)) {
        return;
    }
    const auto settings =
        input_watch_settings(InputReadInput{.connection = _typed_connection(),
                                            .unit_id = input_unit_var.get().toStdString(),
                                            .protocol = input_protocol_var.get().toStdString()},
                             input_watch_interval_var.get().toStdString());
    if (!settings) {
        _show_failure(settings.failure());
        return;
    }
    // A stop left over from the previous run would end the new one at once. Clearing it is sound
    // only after the check above, as an old worker still running could otherwise miss its stop.
    watch_stop_.clear();
    input_watch_running = true;
    _set_input_watch_controls(true);
    const QString started = QStringLiteral("Lectura continua iniciada · %1 · cada %2 ms")
                                .arg(input_protocol_var.get(), input_watch_interval_var.get());
    input_status_var.set(started);
    _append_input_log(started);
    host_.start_worker(input_watch_thread,
                       [&stop = watch_stop_, &events = host_.input_watch_events(), s = *settings] {
                           input_watch_worker(s, stop, events);
                       });
}

void InputsTab::stop_input_watch() {
    if (!input_watch_running) {
        return;
    }
    // This only asks the worker to stop. input_watch_running stays true until the finish event,
    // which keeps a new reading from starting in between.
    watch_stop_.set();
    input_watch_stop_button->setEnabled(false);
    input_status_var.set(QStringLiteral("Deteniendo lectura continua…"));
}

void InputsTab::send_selected_input_command() {
    if (host_.closing() || input_protocol_var.get() != QLatin1String(TEXT_TCP) ||
        input_command_busy) {
        return;
    }
    std::string command;
    try {
        // Built again from the choices, not taken from the preview, which may hold the error
        // wording. The same ValueError that the preview swallows is shown to the user here.
        command = build_input_command(input_command_choice_var.get().toStdString(),
                                      input_command_number_var.get().toStdString());
    } catch (const ValueError& error) {
        host_.show_error(QLatin1String(INPUT_DIALOG_TITLE), QString::fromUtf8(error.what()));
        return;
    }
    _start_input_text_command(QString::fromStdString(command));
}

void InputsTab::send_raw_input_command() {
    if (host_.closing() || input_protocol_var.get() != QLatin1String(TEXT_TCP) ||
        input_command_busy) {
        return;
    }
    const auto command = input_raw_command(input_raw_command_var.get().toStdString());
    if (!command) {
        _show_failure(command.failure());
        return;
    }
    _start_input_text_command(qs(*command));
}

void InputsTab::start_input_text_command(const QString& command) {
    if (host_.closing() || host_.worker_alive(input_command_thread)) {
        return;
    }
    // Must come before the busy flag is set: after a failure no worker runs, so no finish event
    // would come to unlock the panel.
    const auto settings = _input_connection_settings();
    if (!settings) {
        return;
    }
    input_command_busy = true;
    query_focus_.park();
    _set_input_command_controls(false);
    input_status_var.set(QStringLiteral("Enviando %1 por TCP de texto…").arg(command));
    input_command_response_var.set(
        QStringLiteral("Enviado: %1 · esperando respuesta…").arg(command));
    // The command and the settings are copied into the thread's function, so later edits in the
    // tab do not alter a query under way.
    host_.start_worker(
        input_command_thread,
        [&events = host_.events(), &abort = host_.close_abort(), s = *settings,
         c = command.toStdString()] { input_text_command_worker(s, c, events, abort); });
}

}  // namespace velquor::app
