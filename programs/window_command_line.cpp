/*
 * Sorts the window program's arguments into one of three outcomes (open the window, show the
 * usage, refuse the line) and builds the usage text. A single left-to-right scan carries the
 * result: a request for help ends it at once, while a refusal is kept as the scan goes on. Nothing
 * is printed here; the caller acts on the result.
 */
#include "programs/window_command_line.h"

#include "selftest/command_line.h"

namespace velquor::window {

WindowCommandLine read_window_command_line(const QStringList& arguments) {
    WindowCommandLine line;
    for (qsizetype at = 0; at < arguments.size(); ++at) {
        const QString& argument = arguments[at];
        if (argument == QStringLiteral("--help") || argument == QStringLiteral("-h")) {
            return {WindowCommandLine::Ask::help, {}};
        }
        // The first refusal stands: "foo --bar" reports foo. This test comes before the --port
        // one, so after a refusal a path is no longer skipped: "foo --port --help" asks for help.
        if (line.ask == WindowCommandLine::Ask::refused) {
            continue;  // a later --help still counts
        }
        if (argument == QStringLiteral("--port")) {
            // In "--port --help" the second word is thus a path, not a request. With --port last,
            // the index passes the end and the loop stops, the line still accepted.
            ++at;  // the path, whatever it looks like
        } else if (argument.startsWith(QStringLiteral("--port="))) {
            // A lone "-" fails the length test below and is refused as an extra argument, not as
            // an option.
            continue;
        } else if (argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            line = {WindowCommandLine::Ask::refused,
                    QStringLiteral("opcion desconocida: %1").arg(argument)};
        } else {
            line = {WindowCommandLine::Ask::refused,
                    QStringLiteral("argumento de mas: %1").arg(argument)};
        }
    }
    return line;
}

// One arg() call fills both places of %1 with the switch and %2 with the default report name.
QString window_usage() {
    return QStringLiteral(
               "Uso: velquor-communication-tester [--port RUTA]\n"
               "     velquor-communication-tester %1 [INFORME]\n"
               "     velquor-communication-tester --help\n"
               "\n"
               "  --port RUTA, --port=RUTA\n"
               "        Pone el puerto serie RUTA el primero de la lista de\n"
               "        \"RTU \u00B7 Salidas\", elegido al abrir la ventana: un adaptador que\n"
               "        el sistema no lista, o el bus simulado de velquor-card-sim. No se\n"
               "        abre hasta la primera operacion.\n"
               "  %1 [INFORME]\n"
               "        Comprueba la copia instalada sin ningun equipo y escribe el informe\n"
               "        JSON en INFORME (%2 en la carpeta\n"
               "        actual); sale con 0 si todo paso.\n"
               "  --help, -h\n"
               "        Muestra esta ayuda.\n"
               "\n"
               "Tambien valen las opciones de Qt, como -platform offscreen o -style fusion.\n")
        .arg(QLatin1String(communication_selftest::SELF_TEST_SWITCH),
             QLatin1String(communication_selftest::DEFAULT_REPORT_FILE));
}

}  // namespace velquor::window
