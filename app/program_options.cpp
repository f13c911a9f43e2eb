#include "app/app_options.h"
#include "app/resource_path.h"
#include "rtu/serial_port.h"

namespace velquor::app {

// Kept apart from the window's sources: only the program itself reaches the system's serial ports.
AppOptions program_options() {
    AppOptions options;
    options.serial_available = rtu::serial_port_available();
    options.list_ports = rtu::list_serial_port_names;
    options.open_port = rtu::open_serial_port;
    options.resource_folder = data_folder();
    return options;
}

}  // namespace velquor::app
