// The two Ethernet tabs. Their layouts come with the Ethernet procedures; what exists here is the
// part the event pump and the shutdown already reach: the Ethernet log, the walk's progress bar,
// its start and stop buttons, the input read button, and the hooks the pump calls. The widgets are
// kept hidden until their tab places them.
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include "app/communication_tester_app.h"
#include "app/style.h"

namespace velquor::app {

void CommunicationTesterApp::_build_tcp_ui(QWidget* content) {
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
    _refresh_tcp_buttons();
}

void CommunicationTesterApp::_set_tcp_sequence_controls(bool running) {
    // Hook: the Ethernet outputs tab applies its walk rules here.
    tcp_play_button->setEnabled(!running);
    tcp_stop_button->setEnabled(running);
    _set_tcp_manual_controls(!running);
}

void CommunicationTesterApp::_set_tcp_manual_controls(bool enabled) {
    // Hook: the Ethernet outputs tab applies its manual-action rules here.
    for (QPushButton* relay : tcp_manual_buttons) {
        relay->setEnabled(enabled);
    }
}

void CommunicationTesterApp::_refresh_tcp_buttons() {
    tcp_mask_var.set(QStringLiteral("Mascara: 0x%1").arg(hex2(tcp_mask)));
    for (int bit = 0; bit < static_cast<int>(tcp_manual_buttons.size()); ++bit) {
        paint_relay_button(tcp_manual_buttons[bit], (tcp_mask >> bit) & 1);
    }
}

void CommunicationTesterApp::_build_input_ui(QWidget* content) {
    input_read_button = new QPushButton(QStringLiteral("Probar conexión / leer entradas"), content);
    set_named_style(input_read_button, "Primary");
    input_read_button->hide();
}

void CommunicationTesterApp::_set_input_mask(int mask) {
    // Hook: the inputs tab paints its eight indicators and the mask text here.
    input_mask = mask & 0xFF;
}

void CommunicationTesterApp::_set_input_command_controls(bool /*enabled*/) {
    // Hook: the inputs tab applies the enabling of its text-command panel here.
}

}  // namespace velquor::app
