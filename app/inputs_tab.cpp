// The "Ethernet · Entradas" tab. What exists here so far is the part the event pump and the
// shutdown reach: the read button, the enabling hooks and the effects of the input workers'
// events. The button stays hidden until the tab's layout places it.
#include "app/inputs_tab.h"

#include <QPushButton>

#include "app/style.h"
#include "app/tab_widgets.h"

namespace velquor::app {

InputsTab::InputsTab(TabHost& host) : host_(host) {}

void InputsTab::_build_input_ui(QWidget* content) {
    input_read_button = new QPushButton(QStringLiteral("Probar conexión / leer entradas"), content);
    set_named_style(input_read_button, "Primary");
    input_read_button->hide();
}

void InputsTab::_set_input_mask(int mask) {
    // Hook: the tab paints its eight indicators and the mask text here.
    input_mask = mask & 0xFF;
}

void InputsTab::_set_input_command_controls(bool /*enabled*/) {
    // Hook: the tab applies the enabling of its text-command panel here.
}

// Locks the tab for closing. Setting the busy flag matters as much as the disabling: the protocol,
// command and advanced handlers work out the panel from !input_command_busy and would otherwise
// unlock it again.
void InputsTab::on_close_request() {
    input_read_button->setEnabled(false);
    input_command_busy = true;
    _set_input_command_controls(false);
}

// The event pump keeps the window until none of these threads runs, so a worker of a new kind must
// be added here to be waited for. A null handle counts as not running.
std::vector<const QThread*> InputsTab::worker_handles() const {
    return {input_read_thread, input_command_thread};
}

void InputsTab::apply(const ev::InputMask& e) {
    _set_input_mask(e.mask & 0xFF);
}

void InputsTab::apply(const ev::InputStatus& e) {
    input_status_var.set(qs(e.text));
}

void InputsTab::apply(const ev::InputReadFinished&) {
    input_read_button->setEnabled(true);
}

void InputsTab::apply(const ev::InputCommandReply& e) {
    const QString command = qs(e.command);
    // Both texts go in through one arg call, so a "%2" inside the command stays as it is.
    // trimmed() removes a line ending and outer blanks from the reply.
    input_command_response_var.set(
        QStringLiteral("> %1    < %2").arg(command, qs(e.response).trimmed()));
    input_status_var.set(QStringLiteral("Comando respondido · %1").arg(command));
}

// Shows the same text in the panel and in the status line. The controls are left as they are:
// unlocking waits for InputCommandFinished.
void InputsTab::apply(const ev::InputCommandError& e) {
    input_command_response_var.set(qs(e.text));
    input_status_var.set(qs(e.text));
}

void InputsTab::apply(const ev::InputCommandFinished&) {
    input_command_busy = false;
    _set_input_command_controls(true);
}

}  // namespace velquor::app
