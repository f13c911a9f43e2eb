#pragma once
// What the window takes from its surroundings, gathered so that a test can replace each piece:
// whether a serial-port component exists, the list of serial ports, how a port is opened, where the
// brand pictures are, and the screen size. Tests never list or open a real serial device; they
// hand in fake names and an opener that refuses. The program's own are program_options()
// (window/program_options.h).

#include <QSize>
#include <QString>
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

}  // namespace velquor::app
