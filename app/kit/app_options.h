#pragma once
// What the window takes from its surroundings, gathered so that a test can replace each piece:
// whether a serial-port component exists, the list of serial ports, how a port is opened, where the
// brand pictures are, and the screen size. Tests never list or open a real serial device; they
// hand in fake names and an opener that refuses.

#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "procedures/shared_serial_port.h"

namespace velquor::app {

struct AppOptions {
    bool serial_available = false;
    std::function<std::vector<std::string>()> list_ports;
    SharedSerialPort::Opener open_port;
    // The folder the two brand pictures are read from.
    QString resource_folder;
    // Empty: the size of the screen the window is on.
    std::function<QSize()> screen_size;
    // A port named on the command line (a simulated bus, a device the system does not list): first
    // in the port list, ahead of the sorted system ports, and so selected at start. Empty: none.
    std::string given_port;
};

// The program's own: the build's serial-port component, the system's port list and opener, the
// data folder, the real screen. `arguments` is the command line as Qt leaves it (program name
// first): "--port PATH" or "--port=PATH" sets given_port; other arguments are not its business.
// Throws std::invalid_argument, with the text for the user, when --port comes without a path.
AppOptions program_options(const QStringList& arguments = {});

}  // namespace velquor::app
