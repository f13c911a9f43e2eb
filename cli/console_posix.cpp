/*
 * Allows a progress line only when standard error is a terminal.
 */
#include <unistd.h>

#include "cli/console.h"

namespace velquor::cli {

ProgressLine prepare_console() {
    return ::isatty(STDERR_FILENO) == 1 ? ProgressLine::escape_codes : ProgressLine::none;
}

}  // namespace velquor::cli
