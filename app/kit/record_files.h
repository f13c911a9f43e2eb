#pragma once
// What the window saves when the technician asks for it, and only then: a log pane's lines and a
// finished walk's test report (its PDF and, beside it, its JSON). Each save asks where through the
// window's file-name question, writes every file whole or not at all, and tells a failure in
// Spanish: a file that could not be written is never reported as saved.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "procedures/walk_report.h"

namespace velquor::app {

class LogPane;
class TabHost;

// ---- logs

// "velquor-rtu-2026-12-14-1530.txt": the tab's word ("rtu", "ethernet") and the moment.
QString log_file_name(const QString& tab_word, const QDateTime& at);
// A log as its file holds it, in UTF-8: the lines in order, each ending in a line break; when the
// pane had dropped lines, a first line says how many are missing.
QByteArray log_file_text(const QStringList& lines, std::int64_t dropped_lines);
// Asks for a file and saves the pane's lines as they stand when asked. The path saved, or nothing
// when the user cancelled or the file could not be saved (an error dialog has said why).
std::optional<QString> save_log(TabHost& host, const LogPane& pane, const QString& tab_word);
// The line the tab's status and log show once a log is saved, as for a report.
QString log_saved_text(const QString& path);

// ---- test reports

struct SavedReport {
    QString pdf;
    QString json;
};

// "velquor-informe-rtu-2026-12-14-1530.pdf": the kind of walk and the moment it started.
QString report_file_name(const WalkReport& report);
// The PDF a chosen name stands for ("informe" or "informe.json" end in ".pdf"), and the JSON
// beside it: the same folder and name, ending in ".json".
QString report_pdf_path(const QString& chosen);
QString report_json_path(const QString& pdf_path);
// Asks who and what the report is for (the technician, the work order, the cards' serial
// numbers), then for the PDF's file, and saves the report with them as PDF and, beside it, as
// JSON. Both paths, or nothing when the user cancelled, refused fields were typed or a file could
// not be saved (an error dialog has said why, and whether the PDF was saved without its JSON).
std::optional<SavedReport> save_report(TabHost& host, const WalkReport& report);
// The line the tab's status and log show once a report is saved.
QString report_saved_text(const SavedReport& saved, const WalkReport& report);

}  // namespace velquor::app
