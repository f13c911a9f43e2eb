#pragma once
// Whether the command line asks for the self-test, and where its report goes. The switch may
// stand anywhere; the argument right after the first one is the report path whatever it holds,
// even when it looks like another option.

#include <QString>
#include <QStringList>
#include <optional>

namespace velquor::communication_selftest {

inline constexpr char SELF_TEST_SWITCH[] = "--self-test";
// In the working directory, when the switch is the last argument.
inline constexpr char DEFAULT_REPORT_FILE[] = "communication-self-test.json";

// `arguments` without the program's own name. Empty when no self-test is asked for.
std::optional<QString> self_test_report_path(const QStringList& arguments);

// The arguments after the program's name, decoded before any Qt application object exists.
QStringList arguments_after_program_name(int argc, char** argv);

}  // namespace velquor::communication_selftest
