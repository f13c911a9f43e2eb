// velquor-report-pdf: writes the PDF of a walk's test report from its JSON form. velquor-cli runs
// it for --report FILE.pdf, so that the command line needs no graphical library of its own; it
// never shows anything and always draws on the offscreen platform.
#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/program_arguments.h"
#include "common/project_version.h"
#include "procedures/walk_report_json.h"
#include "report/walk_report_pdf.h"

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

const char* const USAGE =
    "Uso: velquor-report-pdf INFORME.json SALIDA.pdf\n\n"
    "Escribe en SALIDA.pdf, en una pagina A4, el informe de un recorrido de relevadores que\n"
    "velquor-cli o la ventana guardaron en JSON. Con - en lugar de INFORME.json lo lee de la\n"
    "entrada estandar. Sale con 0 cuando el PDF quedo escrito, con 1 cuando el informe no es\n"
    "valido o no se pudo escribir, con 2 ante un error de uso.\n";

// Qt's own messages (the missing runtime folder under cron or sudo, a platform's notes) are in
// English and meant for developers; velquor-cli passes this program's standard error on to the
// technician, so nothing but its own Spanish line may go there.
void drop_qt_message(QtMsgType, const QMessageLogContext&, const QString&) {}

int fail(const std::string& text, int code) {
    std::fputs(("velquor-report-pdf: " + text + "\n").c_str(), stderr);
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(USAGE, stdout);
            return EXIT_OK;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("velquor-report-pdf %s\n", velquor::PROJECT_VERSION);
            return EXIT_OK;
        }
    }
    // The paths in UTF-8, whatever letters they hold.
    const std::vector<std::string> paths = velquor::program_arguments(argc, argv);
    if (paths.size() != 2) {
        return fail("indique el informe JSON y el PDF a escribir. Ayuda: velquor-report-pdf --help",
                    EXIT_USAGE);
    }
    // Fonts are all a PDF needs of the platform; no screen may be asked for.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(drop_qt_message);
    QGuiApplication application(argc, argv);

    const std::string& input = paths[0];
    QFile file;
    const bool opened = input == "-" ? file.open(stdin, QIODevice::ReadOnly)
                                     : (file.setFileName(QString::fromStdString(input)),
                                        file.open(QIODevice::ReadOnly));
    if (!opened) {
        return fail("no se pudo leer " + input + ".", EXIT_FAILED);
    }
    const QByteArray json = file.readAll();
    try {
        const velquor::WalkReport report =
            velquor::walk_report_from_json(std::string_view(json.constData(), json.size()));
        velquor::report::save_walk_report_pdf(report, paths[1]);
    } catch (const std::exception& e) {
        return fail(velquor::error_text(e), EXIT_FAILED);
    }
    return EXIT_OK;
}
