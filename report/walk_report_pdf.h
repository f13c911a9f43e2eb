#pragma once
// A walk's test report as one A4 page of PDF, for people: the program's logo, name and version,
// where and how the walk ran, the verdict in large letters, and a table of the cards by K1 to K8
// with a green cell for each relay confirmed, a red one for each relay the card did not confirm
// and a grey one for a relay the walk never reached. However many cards and failures the report
// holds, it stays on one page (the page is scaled down to fit).
//
// Drawn with Qt's own PDF writer, so it needs Qt Gui and a QGuiApplication (the offscreen
// platform will do). The window uses it directly; velquor-cli, which has no graphical library,
// runs the small program velquor-report-pdf instead.

#include <QIODevice>
#include <QString>
#include <string>

#include "procedures/walk_report.h"

namespace velquor::report {

// The page as the rich text it is drawn from.
QString walk_report_html(const WalkReport& report);

// Writes the PDF to `device`; false when the device took less than all of it.
bool write_walk_report_pdf(const WalkReport& report, QIODevice& device);

// Saves the PDF at `path`, whole or not at all. Throws OsError in Spanish.
void save_walk_report_pdf(const WalkReport& report, const std::string& path);

}  // namespace velquor::report
