#pragma once
// The orders of velquor-cli. Each judges its values with the window's rules (a refusal exits 2
// with nothing sent), runs the very worker body the window runs, shows its events and returns the
// exit status; the caller has already checked the shape of the command line.

#include "cli/command_line.h"
#include "cli/output.h"
#include "procedures/validation.h"

namespace velquor::cli {

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;
inline constexpr int EXIT_PORT_BUSY = 3;  // another program holds the serial port: nothing sent
inline constexpr int EXIT_STOPPED = 130;
// Standard output could no longer be written (`| head`): writing stopped and the work ended as on
// a stop. The status a shell reports for a program that a closed pipe ends, so scripts that accept
// that one accept this too; here the final switch-off has run.
inline constexpr int EXIT_OUTPUT_CLOSED = 141;

// Reports the refusal and the result line; returns EXIT_USAGE.
int refuse(Output& out, const ValidationFailure& failure);

// The exit status once the worker has ended: a failure wins (a card left unconfirmed must not
// read as a mere interruption), then what stopped the work early (a signal or a closed standard
// output, whichever came first), then success.
int finish(Output& out, bool confirmed);

int run_rtu(const Invocation& invocation, Output& out);
int run_eth(const Invocation& invocation, Output& out);
int run_inputs(const Invocation& invocation, Output& out);

}  // namespace velquor::cli
