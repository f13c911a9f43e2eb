#pragma once
// rtu scan: which cards are on the bus and at which rate each one listens. Also the first half of
// rtu unify, which scans and then moves what it found.

#include "cli/command_line.h"
#include "cli/output.h"
#include "cli/serial_session.h"
#include "procedures/scan_settings.h"
#include "procedures/validation.h"

namespace velquor::cli {

// Judges the values, runs the scan worker and shows each card found and the summary. Exit status:
// 0 when at least one ID answered, 1 when none did or the port failed, 3 when another program
// holds the port, 130 (a signal) or 141 (a closed output) after a stop that still found something.
int rtu_scan(const Invocation& invocation, Output& out);

// The scan the options ask for (--ids, --bauds, --margin-ms, --thorough) on `port`, or the
// refusal of one of them.
Validated<ScanSettings> scan_settings_of(const Invocation& invocation, const std::string& port);

// Runs the scan worker on the session's port, showing its events as they come, and returns its
// last one. A signal stops it between two probes.
ev::ScanFinished run_scan(const ScanSettings& settings, SerialSession& session, Output& out);

}  // namespace velquor::cli
