#include "selftest/command_line.h"

namespace velquor::communication_selftest {

std::optional<QString> self_test_report_path(const QStringList& arguments) {
    const qsizetype at = arguments.indexOf(QLatin1String(SELF_TEST_SWITCH));
    if (at < 0) {
        return std::nullopt;
    }
    if (at + 1 < arguments.size()) {
        return arguments[at + 1];
    }
    return QString::fromLatin1(DEFAULT_REPORT_FILE);
}

}  // namespace velquor::communication_selftest
