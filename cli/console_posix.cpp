#include <unistd.h>

#include "cli/console.h"

namespace velquor::cli {

ProgressLine prepare_console() {
    return ::isatty(STDERR_FILENO) == 1 ? ProgressLine::escape_codes : ProgressLine::none;
}

std::vector<std::string> command_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace velquor::cli
