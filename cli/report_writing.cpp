/*
 * Judges the --report option before a walk and writes the finished report after it. A JSON report
 * is saved directly, while a PDF is drawn by a helper process that reads the same JSON on its
 * standard input. Both steps look the helper up through report_pdf_program, since it can disappear
 * in between. Failures while saving or drawing travel as exceptions up to write_report, which
 * turns them into a message and a false result.
 */
#include "cli/report_writing.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <exception>

#include "common/errors.h"
#include "procedures/report_file.h"
#include "procedures/walk_report_json.h"

namespace velquor::cli {

namespace {

// Drawing one page takes well under a second; a helper that hangs must not hold the station.
constexpr int PDF_PROGRAM_LIMIT_MS = 60000;
constexpr char PDF_PROGRAM_PREFIX[] = "velquor-report-pdf: ";

const char* const PDF_PROGRAM_MISSING =
    "No se puede escribir un informe PDF: falta velquor-report-pdf, que instala el paquete "
    "velquor-communication-tester. Instale ese paquete o pida el informe en .json.";

// Symbolic links and ".." must not make the build folder look like an install tree.
QString canonical(const QString& folder) {
    // canonicalFilePath is empty for a folder that does not exist; the cleaned path then stands
    // in, so two missing folders do not compare equal merely for both being empty.
    const QString resolved = QFileInfo(folder).canonicalFilePath();
    return resolved.isEmpty() ? QDir::cleanPath(folder) : resolved;
}

// Hands the report's JSON to velquor-report-pdf on its standard input.
void draw_pdf(const std::string& program, const std::string& path, const std::string& json) {
    const std::string failed = "No se pudo guardar " + path + ": ";
    QProcess helper;
    helper.start(QString::fromStdString(program),
                 {QStringLiteral("-"), QString::fromStdString(path)});
    if (!helper.waitForStarted(10000)) {
        throw OsError(failed + "no arranco velquor-report-pdf.");
    }
    helper.write(json.data(), static_cast<qint64>(json.size()));
    // Closing the channel gives the helper its end of input once the JSON is written; without it,
    // a helper reading to the end would wait until the time limit.
    helper.closeWriteChannel();
    if (!helper.waitForFinished(PDF_PROGRAM_LIMIT_MS)) {
        helper.kill();
        // After the kill, this waits for the process to end before the exception destroys the
        // QProcess.
        helper.waitForFinished(10000);
        throw OsError(failed + "velquor-report-pdf no termino a tiempo.");
    }
    if (helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0) {
        return;
    }
    // Only the helper's own line: anything else on its standard error (a library's note, in
    // English) is not for the technician.
    std::string why;
    for (const QByteArray& line : helper.readAllStandardError().split('\n')) {
        if (line.startsWith(PDF_PROGRAM_PREFIX)) {
            // The size less one leaves out the terminating null, so exactly the prefix is cut. If
            // several lines carry the prefix, the last one wins, and it replaces the general
            // failure text entirely.
            why = line.mid(sizeof PDF_PROGRAM_PREFIX - 1).trimmed().toStdString();
        }
    }
    throw OsError(why.empty() ? failed + "velquor-report-pdf fallo." : why);
}

}  // namespace

std::optional<std::string> report_pdf_program() {
    const QString here = QCoreApplication::applicationDirPath();
    // Run from the build folder, the program uses the helper's build path; from anywhere else, the
    // path is worked out from the program's own folder.
    const QString candidate =
        canonical(here) == canonical(QStringLiteral(VELQUOR_CLI_BUILD_DIR))
            ? QStringLiteral(VELQUOR_REPORT_PDF_BUILD_PATH)
            : QDir::cleanPath(here + QLatin1Char('/') +
                              QStringLiteral(VELQUOR_REPORT_PDF_FROM_PROGRAM_DIR) +
                              QStringLiteral(VELQUOR_PROGRAM_SUFFIX));
    const QFileInfo program(candidate);
    if (candidate.isEmpty() || !program.isFile() || !program.isExecutable()) {
        return std::nullopt;
    }
    return program.absoluteFilePath().toStdString();
}

Validated<std::optional<ReportRequest>> check_report_request(const Invocation& invocation) {
    if (!invocation.has_value("report")) {
        return std::optional<ReportRequest>();
    }
    ReportRequest request{invocation.value("report")};
    const QString name = QString::fromStdString(request.path);
    request.pdf = name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive);
    // The case of the ending does not matter: "card.PDF" is a PDF and "card.Json" is JSON, but
    // "card.txt" or a name without an ending is refused.
    if (!request.pdf && !name.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive)) {
        return ValidationFailure{
            REPORT_TITLE,
            "El informe se guarda en un archivo .pdf o .json, no en " + request.path + "."};
    }
    if (const auto problem = save_path_problem(request.path)) {
        return ValidationFailure{REPORT_TITLE, *problem};
    }
    if (request.pdf && !report_pdf_program()) {
        return ValidationFailure{REPORT_TITLE, PDF_PROGRAM_MISSING};
    }
    return std::optional<ReportRequest>(request);
}

bool write_report(Output& out, const ReportRequest& request, const WalkReport& report) {
    const std::string json = walk_report_json(report);
    try {
        if (!request.pdf) {
            save_file(request.path, json);
        } else if (const auto program = report_pdf_program()) {
            draw_pdf(*program, request.path, json);
        } else {
            throw OsError(PDF_PROGRAM_MISSING);  // removed while the walk ran
        }
    } catch (const std::exception& e) {
        out.report_failed(error_text(e));
        return false;
    }
    // Reached only when saving or drawing threw nothing, so a verdict is never announced for a
    // report that failed.
    out.report_saved(request.path, verdict(report));
    return true;
}

}  // namespace velquor::cli
