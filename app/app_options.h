#pragma once
// What the window takes from its surroundings, gathered so that a test can replace each piece:
// whether a serial-port component exists, the list of serial ports, how a port is opened, where the
// brand pictures are, and the screen size. Tests never list or open a real serial device; they
// hand in fake names and an opener that refuses.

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
};

// The program's own: the build's serial-port component, the system's port list and opener, the
// data folder, the real screen.
AppOptions program_options();

}  // namespace velquor::app
