#pragma once
// What the window says when this build was made without its serial-port component (Qt Serial
// Port): that the program was built without it, and the command that installs what a new build
// needs on this platform. Nothing installed beside the program adds the component afterwards.

#include <QString>

namespace velquor::app {

inline constexpr char MISSING_SERIAL_TITLE[] = "Dependencia necesaria";

// The component, and the command before a new build, e.g. "sudo apt-get install
// qt6-serialport-dev".
QString serial_component_name();
QString serial_component_build_command();

// Two lines separated by a blank line: what the build lacks and what to do, then the command.
// The warning at start and the refusal of every RTU operation say this.
QString missing_serial_component_text();

// The same in one line, for the RTU status line.
QString missing_serial_component_status();

}  // namespace velquor::app
