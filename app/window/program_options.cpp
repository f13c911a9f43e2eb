/*
 * Reads the serial port from the command line and fills in the window's options. The port lister
 * and opener are stored as callables, not run here.
 */
#include "app/window/program_options.h"

#include "app/window/resource_path.h"
#include "rtu/serial_port.h"

#include <stdexcept>

namespace velquor::app {

// Kept apart from the window's sources: only the program itself reaches the system's serial ports.
AppOptions program_options(const QStringList& arguments) {
    AppOptions options;
    for (qsizetype at = 1; at < arguments.size(); ++at) {
        const QString& argument = arguments[at];
        QString port;
        if (argument == QStringLiteral("--port")) {
            // The increment consumes the value, so it is not examined as an option itself. A final
            // "--port" leaves the text empty and throws below; when the option is repeated, the
            // last one wins.
            port = at + 1 < arguments.size() ? arguments[++at] : QString();
        } else if (argument.startsWith(QStringLiteral("--port="))) {
            port = argument.mid(7);
        } else {
            continue;
        }
        if (port.trimmed().isEmpty()) {
            throw std::invalid_argument("--port necesita la ruta o el nombre de un puerto serie");
        }
        options.given_port = port.toStdString();
    }
    options.serial_available = rtu::serial_port_available();
    options.list_ports = rtu::list_serial_port_names;
    options.open_port = rtu::open_serial_port;
    options.resource_folder = data_folder();
    return options;
}

}  // namespace velquor::app
