/*
 * Copies argv into owned strings, leaving out argv[0], the program's name.
 */
#include "common/program_arguments.h"

namespace velquor {

std::vector<std::string> program_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace velquor
