// What each event of the input workers (the read, the text queries) does to the Ethernet inputs
// tab.
#include "app/inputs/inputs_tab.h"

#include <QPushButton>

#include "app/kit/tab_widgets.h"

namespace velquor::app {

void InputsTab::apply(const ev::InputMask& e) {
    _set_input_mask(e.mask);
}

void InputsTab::apply(const ev::InputStatus& e) {
    input_status_var.set(qs(e.text));
}

void InputsTab::apply(const ev::InputReadFinished&) {
    // After the close request nothing starts a new read.
    input_read_button->setEnabled(!host_.closing());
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

}  // namespace velquor::app
