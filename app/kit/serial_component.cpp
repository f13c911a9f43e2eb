/*
 * Builds the Spanish messages for a build without serial support from the name, sentence and
 * command that the rtu code supplies. The long text and the status line share that sentence and
 * command, so both give the same instructions.
 */
#include "app/kit/serial_component.h"

#include "rtu/serial_component.h"

namespace velquor::app {

QString serial_component_name() {
    return QString::fromLatin1(rtu::SERIAL_COMPONENT_NAME);
}

QString serial_component_build_command() {
    return QString::fromStdString(rtu::serial_component_build_command());
}

QString missing_serial_component_text() {
    // Both values go into one arg() call, so a percent sign inside the first is never taken for
    // the second's placeholder.
    return QStringLiteral(
               "%1 y no puede usar el bus RS485. Instale los archivos de desarrollo del "
               "componente con el comando siguiente y vuelva a compilar el programa:\n\n%2")
        .arg(QString::fromStdString(rtu::serial_component_missing_sentence()),
             serial_component_build_command());
}

QString missing_serial_component_status() {
    return QStringLiteral("%1; vuelva a compilarlo tras: %2")
        .arg(QString::fromStdString(rtu::serial_component_missing_sentence()),
             serial_component_build_command());
}

}  // namespace velquor::app
