/*
 * Finds the self-test switch among the arguments, picks the report path, and builds the argument
 * list this lookup works on.
 */
#include "selftest/command_line.h"

#include "common/program_arguments.h"

namespace velquor::communication_selftest {

std::optional<QString> self_test_report_path(const QStringList& arguments) {
    const qsizetype at = arguments.indexOf(QLatin1String(SELF_TEST_SWITCH));
    if (at < 0) {
        return std::nullopt;
    }
    // For `--self-test out.json` the switch is at 0 and 1 < 2 holds, so the path is `out.json`.
    if (at + 1 < arguments.size()) {
        return arguments[at + 1];
    }
    return QString::fromLatin1(DEFAULT_REPORT_FILE);
}

QStringList arguments_after_program_name(int argc, char** argv) {
    QStringList arguments;
    for (const std::string& argument : program_arguments(argc, argv)) {
        arguments << QString::fromStdString(argument);
    }
    return arguments;
}

}  // namespace velquor::communication_selftest
