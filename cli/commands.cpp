#include "cli/commands.h"

#include "cli/worker_run.h"

namespace velquor::cli {

int refuse(Output& out, const Rejection& rejection) {
    out.rejected(rejection);
    out.result(EXIT_USAGE);
    return EXIT_USAGE;
}

int finish(Output& out, bool confirmed) {
    const int code = !confirmed ? EXIT_FAILED : stop_requested() ? EXIT_STOPPED : EXIT_OK;
    out.result(code);
    return code;
}

}  // namespace velquor::cli
