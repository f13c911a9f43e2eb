#pragma once
// The words every front end uses about a build made without its serial-port component
// (Qt Serial Port). The component is compiled in or not at all: nothing installed beside such a
// program adds it, only a new build with the component's development files present.

#include <string>

namespace velquor::rtu {

inline constexpr char SERIAL_COMPONENT_NAME[] = "Qt Serial Port";

// "este programa se compilo sin el componente de puerto serie (Qt Serial Port)"
std::string serial_component_missing_reason();
// The same as a sentence of its own: "Este programa se compilo sin el componente de puerto serie
// (Qt Serial Port)", without a final period.
std::string serial_component_missing_sentence();

// The command that installs what a new build needs on this platform, e.g.
// "sudo apt-get install qt6-serialport-dev".
std::string serial_component_build_command();

}  // namespace velquor::rtu
