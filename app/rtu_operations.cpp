// The RTU operations behind the tab's controls: the port list and the selections, and the starts
// of the relay walk, the manual relay control and the bus baud-rate change.
#include <QComboBox>
#include <QStringList>
#include <algorithm>
#include <string>
#include <vector>

#include "app/bindings.h"
#include "app/communication_tester_app.h"
#include "app/serial_component.h"

namespace velquor::app {

void CommunicationTesterApp::refresh_ports() {
    if (!options().serial_available) {
        port_combo->clear();
        status_var.set(QStringLiteral("Falta el componente de puerto serie (%1); instalelo con: %2")
                           .arg(serial_component_name(), serial_component_install_command()));
        return;
    }
    const QString remembered = port_var.get();
    std::vector<std::string> names =
        options().list_ports ? options().list_ports() : std::vector<std::string>{};
    // Plain character order: COM10 before COM3.
    std::sort(names.begin(), names.end());
    QStringList choices;
    for (const std::string& name : names) {
        choices << QString::fromStdString(name);
    }
    set_choices(port_combo, choices, port_var);
    if (choices.contains(remembered)) {
        port_var.set(remembered);
    } else {
        port_var.set(choices.isEmpty() ? QString() : choices.front());
    }
    if (choices.isEmpty()) {
        status_var.set(QStringLiteral("No se encontraron puertos seriales"));
    } else {
        status_var.set(QStringLiteral("Listo: RS485 a %1 baudios, 8E1").arg(baud_var.get()));
    }
}

void CommunicationTesterApp::_on_baud_selected() {
    status_var.set(
        QStringLiteral("RS485 seleccionado: %1 baudios, 8E1; se aplicara en el siguiente comando.")
            .arg(baud_var.get()));
}

// The validations and the starts of the RTU procedures are filled in with those procedures.

std::optional<QString> CommunicationTesterApp::_selected_port() {
    return std::nullopt;
}

std::optional<int> CommunicationTesterApp::_selected_baud_rate() {
    return std::nullopt;
}

std::optional<int> CommunicationTesterApp::_selected_target_baud_rate() {
    return std::nullopt;
}

std::optional<int> CommunicationTesterApp::_card_id(int /*index*/) {
    return std::nullopt;
}

void CommunicationTesterApp::start_sequence() {}

void CommunicationTesterApp::stop_sequence() {}

void CommunicationTesterApp::toggle_manual_relay(int /*index*/, int /*bit*/) {}

void CommunicationTesterApp::manual_all_off(int /*index*/) {}

void CommunicationTesterApp::start_baud_change() {}

}  // namespace velquor::app
