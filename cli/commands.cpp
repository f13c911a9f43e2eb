#include "cli/commands.h"

#include "cli/worker_run.h"

namespace velquor::cli {

int refuse(Output& out, const ValidationFailure& failure) {
    out.rejected(failure);
    out.result(EXIT_USAGE);
    return EXIT_USAGE;
}

int finish(Output& out, bool confirmed) {
    const int code = !confirmed ? EXIT_FAILED : stop_requested() ? EXIT_STOPPED : EXIT_OK;
    out.result(code);
    return code;
}

}  // namespace velquor::cli
