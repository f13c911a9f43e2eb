#include "app/serial_component.h"

namespace velquor::app {

QString serial_component_name() {
    return QStringLiteral("Qt Serial Port");
}

QString serial_component_install_command() {
#if defined(Q_OS_WIN)
    // On Windows the component is a library shipped beside the program; windeployqt puts it there.
    return QStringLiteral("windeployqt velquor-communication-tester.exe");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("brew install qt");
#else
    return QStringLiteral("sudo apt-get install libqt6serialport6");
#endif
}

QString missing_serial_component_text() {
    return QStringLiteral(
               "No se encontro el componente de puerto serie (%1). Instalelo con el comando "
               "siguiente:\n\n%2")
        .arg(serial_component_name(), serial_component_install_command());
}

}  // namespace velquor::app
