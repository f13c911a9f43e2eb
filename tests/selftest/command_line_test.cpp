// Where the self-test's report goes, for every way the switch can appear.
#include <gtest/gtest.h>

#include "selftest/command_line.h"

namespace velquor::communication_selftest {
namespace {

struct ArgumentsCase {
    const char* name;
    QStringList arguments;
    // std::nullopt means that no self-test was asked for. Any string, even an empty one, means
    // that it was.
    std::optional<QString> expected;
};

class SelfTestSwitchTest : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(SelfTestSwitchTest, ReportPath) {
    EXPECT_EQ(self_test_report_path(GetParam().arguments), GetParam().expected);
}

// The first exact switch decides, and the argument behind it is taken as the path without a look
// at its form. The default file name is used only when nothing follows the switch.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, SelfTestSwitchTest,
    ::testing::Values(
        ArgumentsCase{"no_arguments", {}, std::nullopt},
        ArgumentsCase{"no_switch", {"--verbose", "report.json"}, std::nullopt},
        // Only the exact switch counts.
        ArgumentsCase{
            "look_alikes", {"--self-test=x.json", "--Self-Test", "-self-test"}, std::nullopt},
        ArgumentsCase{"last_argument", {"--self-test"}, "communication-self-test.json"},
        ArgumentsCase{
            "last_after_others", {"-x", "y", "--self-test"}, "communication-self-test.json"},
        ArgumentsCase{"path_after", {"--self-test", "out/r.json"}, "out/r.json"},
        ArgumentsCase{"any_position", {"a", "--self-test", "r.json", "b"}, "r.json"},
        ArgumentsCase{"option_like_path", {"--self-test", "--help"}, "--help"},
        ArgumentsCase{"two_switches_first_counts",
                      {"--self-test", "a.json", "--self-test", "b.json"},
                      "a.json"},
        // The second switch is what follows the first, so it is the path.
        ArgumentsCase{"switch_after_switch", {"--self-test", "--self-test"}, "--self-test"},
        ArgumentsCase{"empty_path_is_a_path", {"--self-test", ""}, ""},
        ArgumentsCase{
            "non_ascii_path", {"--self-test", "informe-válido.json"}, "informe-válido.json"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SelfTestArguments, TheProgramNameIsNotAnArgument) {
    // The program is named like the switch on purpose. If its name were counted as an argument,
    // the "a" behind it would become the report path and the last check would fail.
    char program[] = "--self-test";
    char first[] = "a";
    // Laid out as main() receives it: the count of 2 includes the program name but not the closing
    // null pointer.
    char* argv[] = {program, first, nullptr};
    EXPECT_EQ(arguments_after_program_name(2, argv), QStringList{QStringLiteral("a")});
    EXPECT_EQ(self_test_report_path(arguments_after_program_name(2, argv)), std::nullopt);
}

}  // namespace
}  // namespace velquor::communication_selftest
