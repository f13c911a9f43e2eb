// The serial-port entry points of a build without Qt Serial Port: no ports, and every open fails.
#include "common/errors.h"
#include "rtu/serial_component.h"
#include "rtu/serial_port.h"

namespace velquor::rtu {

bool serial_port_available() {
    return false;
}

std::vector<std::string> list_serial_port_names() {
    return {};
}

std::unique_ptr<SerialPort> open_serial_port(const std::string& name, int /*baud_rate*/) {
    throw SerialPortError("No se puede abrir " + name + ": " + serial_component_missing_reason());
}

}  // namespace velquor::rtu
