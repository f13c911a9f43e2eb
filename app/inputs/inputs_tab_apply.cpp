// What each event of the input workers (the read, the text queries) does to the Ethernet inputs
// tab.
#include "app/inputs/inputs_tab.h"

#include <QPushButton>

#include "app/kit/tab_widgets.h"
#include "procedures/log_texts.h"

namespace velquor::app {

void InputsTab::apply(const ev::InputMask& e) {
    _set_input_mask(e.mask);
}

void InputsTab::apply(const ev::InputStatus& e) {
    input_status_var.set(qs(e.text));
}

void InputsTab::apply(const ev::InputReadFinished&) {
    // A read that showed no mask leaves the last one as it was read, before.
    if (!read_answered_) {
        inputs_shown_.outdate();
        _show_input_age();
    }
    // After the close request nothing starts a new read.
    input_read_button->setEnabled(host_.may_enable_traffic(!input_watch_running));
    read_focus_.give_back();
}

void InputsTab::apply(const ev::InputCommandReply& e) {
    const QString command = qs(e.command);
    input_command_response_var.set(
        QStringLiteral("> %1    < %2").arg(command, qs(e.response).trimmed()));
    input_status_var.set(QStringLiteral("Comando respondido · %1").arg(command));
}

void InputsTab::apply(const ev::InputCommandError& e) {
    input_command_response_var.set(qs(e.text));
    input_status_var.set(qs(e.text));
}

void InputsTab::apply(const ev::InputCommandFinished&) {
    // The close request keeps the panel locked for good.
    input_command_busy = host_.closing();
    _set_input_command_controls(!input_command_busy);
    query_focus_.give_back();
}

// ---- events of the continuous reading

void InputsTab::apply(const ev::InputWatchRead& e) {
    _set_input_mask(e.mask);
    input_watch_last_var.set(
        QStringLiteral("Última lectura correcta: %1").arg(qs(clock_text(e.read_at))));
    input_status_var.set(qs(e.text));
    if (const auto line = qs(log_entry(InputWatchEvent{e}))) {
        _append_input_log(*line);
    }
}

void InputsTab::apply(const ev::InputWatchChange& e) {
    if (const auto line = qs(log_entry(InputWatchEvent{e}))) {
        _append_input_log(*line);
    }
}

void InputsTab::apply(const ev::InputWatchError& e) {
    // What the indicators show is of the last good read, no longer of the card.
    inputs_shown_.outdate();
    _show_input_age();
    input_status_var.set(qs(e.text));
    if (const auto line = qs(log_entry(InputWatchEvent{e}))) {
        _append_input_log(*line);
    }
}

void InputsTab::apply(const ev::InputWatchFinished& e) {
    input_watch_running = false;
    _set_input_watch_controls(false);
    if (const auto line = qs(log_entry(InputWatchEvent{e}))) {
        input_status_var.set(*line);
        _append_input_log(*line);
    }
}

}  // namespace velquor::app
