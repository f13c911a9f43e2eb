#include "app/kit/record_files.h"

#include <QDir>
#include <QFileInfo>
#include <exception>

#include "app/kit/tab_host.h"
#include "app/kit/tab_widgets.h"
#include "app/widgets/log_pane.h"
#include "common/errors.h"
#include "procedures/report_fields.h"
#include "procedures/report_file.h"
#include "procedures/walk_report_json.h"
#include "report/walk_report_pdf.h"

namespace velquor::app {

namespace {

const QString STAMP_FORMAT = QStringLiteral("yyyy-MM-dd-HHmm");

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

QString walk_word(const WalkReport& report) {
    return report.walk == WalkKind::rtu ? QStringLiteral("rtu") : QStringLiteral("ethernet");
}

}  // namespace

// ---- logs

QString log_file_name(const QString& tab_word, const QDateTime& at) {
    return QStringLiteral("velquor-%1-%2.txt").arg(tab_word, at.toString(STAMP_FORMAT));
}

QByteArray log_file_text(const QStringList& lines, std::int64_t dropped_lines) {
    QString text;
    if (dropped_lines > 0) {
        // The pane keeps a bounded number of lines: what it let go is not in the window any more,
        // and the file must not pass for the whole session.
        text += QStringLiteral(
                    "Registro incompleto: faltan las %1 lineas mas antiguas, que la ventana ya "
                    "habia descartado.\n")
                    .arg(dropped_lines);
    }
    for (const QString& line : lines) {
        text += line;
        text += QLatin1Char('\n');
    }
    return text.toUtf8();
}

std::optional<QString> save_log(TabHost& host, const LogPane& pane, const QString& tab_word) {
    // What the pane shows now: lines a running walk adds while the dialog is open are not in it.
    const QByteArray text = log_file_text(pane.lines(), pane.dropped_lines());
    const QString path = host.ask_save_file_name(
        QStringLiteral("Guardar registro"), log_file_name(tab_word, QDateTime::currentDateTime()),
        QStringLiteral("Texto (*.txt)"));
    if (path.isEmpty()) {
        return std::nullopt;
    }
    try {
        save_file(path.toStdString(), std::string_view(text.constData(), text.size()));
    } catch (const std::exception& e) {
        host.show_error(QStringLiteral("Registro no guardado"), qs(error_text(e)));
        return std::nullopt;
    }
    return path;
}

QString log_saved_text(const QString& path) {
    return QStringLiteral("Registro guardado en %1").arg(shown(path));
}

// ---- test reports

QString report_file_name(const WalkReport& report) {
    QDateTime started = QDateTime::fromString(qs(report.started_at), Qt::ISODate);
    if (!started.isValid()) {
        started = QDateTime::currentDateTime();
    }
    // The clock of the walk as it was written, not converted to another zone.
    return QStringLiteral("velquor-informe-%1-%2.pdf")
        .arg(walk_word(report), started.toString(STAMP_FORMAT));
}

QString report_pdf_path(const QString& chosen) {
    if (chosen.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
        return chosen;
    }
    // Otherwise the JSON beside it could take the very name the user gave the PDF.
    return chosen + QStringLiteral(".pdf");
}

QString report_json_path(const QString& pdf_path) {
    const QFileInfo pdf(pdf_path);
    return pdf.dir().filePath(pdf.completeBaseName() + QStringLiteral(".json"));
}

std::optional<SavedReport> save_report(TabHost& host, const WalkReport& walked) {
    // Who and what for: asked for each report, kept in none but this one.
    std::vector<int> card_ids;
    for (const CardOutcome& card : walked.cards) {
        card_ids.push_back(card.id);
    }
    const auto typed = host.ask_report_fields(card_ids);
    if (!typed) {
        return std::nullopt;
    }
    const auto fields = report_fields(*typed, card_ids);
    if (!fields) {
        host.show_error(qs(fields.failure().title), qs(fields.failure().text));
        return std::nullopt;
    }
    WalkReport report = walked;
    report.fields = *fields;
    const QString chosen =
        host.ask_save_file_name(QStringLiteral("Guardar informe"), report_file_name(report),
                                QStringLiteral("Informe PDF (*.pdf)"));
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    const SavedReport saved{report_pdf_path(chosen), report_json_path(report_pdf_path(chosen))};
    const QString title = QStringLiteral("Informe no guardado");
    // Both names are looked at before either file is written, so a JSON that cannot go where the
    // PDF goes leaves no PDF behind.
    for (const QString& path : {saved.pdf, saved.json}) {
        if (const auto problem = save_path_problem(path.toStdString())) {
            host.show_error(
                title, QStringLiteral("No se pudo guardar %1: %2").arg(shown(path), qs(*problem)));
            return std::nullopt;
        }
    }
    try {
        report::save_walk_report_pdf(report, saved.pdf.toStdString());
    } catch (const std::exception& e) {
        host.show_error(title, qs(error_text(e)));
        return std::nullopt;
    }
    try {
        save_file(saved.json.toStdString(), walk_report_json(report));
    } catch (const std::exception& e) {
        host.show_error(title, QStringLiteral("%1\n\nEl PDF se guardo en %2, sin su JSON.")
                                   .arg(qs(error_text(e)), shown(saved.pdf)));
        return std::nullopt;
    }
    return saved;
}

QString report_saved_text(const SavedReport& saved, const WalkReport& report) {
    return QStringLiteral("Informe guardado en %1 y %2: %3.")
        .arg(shown(saved.pdf), shown(saved.json), qs(verdict(report)));
}

}  // namespace velquor::app
