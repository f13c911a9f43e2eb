#pragma once
// What the window says when this build runs without its serial-port component (Qt Serial Port):
// the component's name and the command that installs it on this platform.

#include <QString>

namespace velquor::app {

inline constexpr char MISSING_SERIAL_TITLE[] = "Dependencia necesaria";

// The component and how to get it, e.g. "sudo apt-get install libqt6serialport6".
QString serial_component_name();
QString serial_component_install_command();

// Two lines separated by a blank line: what is missing, then the install command.
QString missing_serial_component_text();

}  // namespace velquor::app
