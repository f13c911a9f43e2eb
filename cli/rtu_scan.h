#pragma once
// rtu scan: which cards are on the bus and at which rate each one listens.

#include "cli/command_line.h"
#include "cli/output.h"

namespace velquor::cli {

// Judges the values, runs the scan worker and shows each card found and the summary. Exit status:
// 0 when at least one ID answered, 1 when none did or the port failed, 3 when another program
// holds the port, 130 (a signal) or 141 (a closed output) after a stop that still found something.
int rtu_scan(const Invocation& invocation, Output& out);

}  // namespace velquor::cli
