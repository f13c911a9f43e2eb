/*
 * Decodes the arguments after argv[0] from the system's 8-bit encoding; an argc of 0 or 1 gives an
 * empty list.
 */
#include "selftest/command_line.h"

namespace velquor::communication_selftest {

QStringList arguments_after_program_name(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    return arguments;
}

}  // namespace velquor::communication_selftest
