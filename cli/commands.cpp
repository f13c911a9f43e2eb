/*
 * Closes an order: refuse reports a rejected value before the result line, finish settles how the
 * work ended, and both return the same status they hand to Output::result.
 */
#include "cli/commands.h"

#include "cli/worker_run.h"

namespace velquor::cli {

int refuse(Output& out, const ValidationFailure& failure) {
    out.rejected(failure);
    out.result(EXIT_USAGE);
    return EXIT_USAGE;
}

int finish(Output& out, bool confirmed) {
    int code = EXIT_OK;
    if (!confirmed) {
        code = EXIT_FAILED;
    } else if (stop_cause() == StopCause::signal) {
        code = EXIT_STOPPED;
    } else if (stop_cause() == StopCause::output_closed) {
        code = EXIT_OUTPUT_CLOSED;
    }
    out.result(code);
    return code;
}

}  // namespace velquor::cli
