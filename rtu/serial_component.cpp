/*
 * Builds the Spanish wording for a missing serial component and picks the install command by
 * platform at compile time.
 */
#include "rtu/serial_component.h"

namespace velquor::rtu {

std::string serial_component_missing_reason() {
    return std::string("este programa se compilo sin el componente de puerto serie (") +
           SERIAL_COMPONENT_NAME + ")";
}

std::string serial_component_missing_sentence() {
    std::string sentence = serial_component_missing_reason();
    // Works because the reason starts with a one-byte lowercase "e"; rewording it must keep that.
    sentence[0] = 'E';
    return sentence;
}

std::string serial_component_build_command() {
#if defined(_WIN32)
    return "vcpkg install qtserialport";
#elif defined(__APPLE__)
    return "brew install qt";
#else
    return "sudo apt-get install qt6-serialport-dev";
#endif
}

}  // namespace velquor::rtu
