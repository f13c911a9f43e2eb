#pragma once
// --report FILE.pdf|FILE.json of the two walks: the walk's test report, written once the walk has
// ended, whatever the outcome, so a test station keeps one record per card. The JSON is written
// here. velquor-cli links no graphical library, so a PDF is drawn by velquor-report-pdf, the
// helper that the window's package installs beside its programs; without it a PDF is refused
// before the walk starts, and JSON always works.

#include <optional>
#include <string>

#include "cli/command_line.h"
#include "cli/output.h"
#include "procedures/validation.h"
#include "procedures/walk_report.h"

namespace velquor::cli {

// The title of every refusal of --report.
inline constexpr char REPORT_TITLE[] = "Informe";

struct ReportRequest {
    std::string path;
    bool pdf = false;  // false: JSON
};

// The option's value, judged before the walk: a file ending in .pdf or .json in a folder that can
// take it and, for a PDF, the helper installed. Nothing when --report was not given.
Validated<std::optional<ReportRequest>> check_report_request(const Invocation& invocation);

// Writes the report and says so; false, after saying why, when it could not be written.
bool write_report(Output& out, const ReportRequest& request, const WalkReport& report);

// Where velquor-report-pdf is for this velquor-cli, or nothing when it is not installed: beside it
// in the build folder, else where the window's package puts it relative to this program's folder.
std::optional<std::string> report_pdf_program();

}  // namespace velquor::cli
