#pragma once
// rtu unify: one rate for the whole bus, after a scan.

#include "cli/command_line.h"
#include "cli/output.h"

namespace velquor::cli {

// Judges the values; without --yes prints the question and exits 2 with nothing sent. Otherwise
// scans the bus as rtu scan does, then moves the cards found at each other rate to --to and checks
// every card there. Exit status: 0 only when every card found answers at --to afterwards, 1 when
// the scan found none or failed or a move or the final check failed, 3 when another program holds
// the port, 130 (a signal) or 141 (a closed output) after a stop during the scan or between two
// groups, which leaves every card either moved and confirmed or where it was found.
int rtu_unify(const Invocation& invocation, Output& out);

}  // namespace velquor::cli
