// --version of velquor-cli and velquor-card-sim: the program's name and the project's version, the
// line help2man and the package checks read.
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velquor::testing {
namespace {

struct Run {
    int exit_code = -1;
    std::string out;
    std::string err;
};

Run run(const char* program, const std::vector<std::string>& args) {
    QStringList arguments;
    for (const std::string& arg : args) {
        arguments << QString::fromStdString(arg);
    }
    QProcess process;
    process.start(QString::fromUtf8(program), arguments);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(10000)) << program << " did not end";
    return {process.exitCode(), process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

struct VersionCase {
    std::string name;
    const char* program;
    std::vector<std::string> args;
    std::string out;  // the whole standard output
};

std::ostream& operator<<(std::ostream& out, const VersionCase& c) {
    return out << c.name;
}

class Version : public ::testing::TestWithParam<VersionCase> {};

TEST_P(Version, PrintsTheNameAndTheProjectVersionAndEnds) {
    const auto r = run(GetParam().program, GetParam().args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, GetParam().out);
    EXPECT_EQ(r.err, "");
}

std::vector<VersionCase> version_cases() {
    const std::string cli = std::string("velquor-cli ") + VELQUOR_PROJECT_VERSION + "\n";
    std::vector<VersionCase> cases{
        {"cli_alone", VELQUOR_CLI_PATH, {"--version"}, cli},
        // Like --help, it counts wherever it stands before "--", also among unchecked values.
        {"cli_after_an_order",
         VELQUOR_CLI_PATH,
         {"rtu", "walk", "--port", "/dev/null", "--version"},
         cli},
        {"cli_with_json", VELQUOR_CLI_PATH, {"--json", "--version"}, cli},
    };
#ifdef VELQUOR_CARD_SIM_PROGRAM
    const std::string sim = std::string("velquor-card-sim ") + VELQUOR_PROJECT_VERSION + "\n";
    cases.push_back({"card_sim_alone", VELQUOR_CARD_SIM_PROGRAM, {"--version"}, sim});
    cases.push_back({"card_sim_after_a_kind",
                     VELQUOR_CARD_SIM_PROGRAM,
                     {"modbus-relay", "--port", "0", "--version"},
                     sim});
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Programs, Version, ::testing::ValuesIn(version_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(Version, AfterTheEndOfTheOptionsItIsAnOperandLikeAnyOther) {
    // "rtu -- --version" names an order "--version", which rtu does not have: a usage error.
    const auto r = run(VELQUOR_CLI_PATH, {"rtu", "--", "--version"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out.find(VELQUOR_PROJECT_VERSION), std::string::npos) << r.out;
}

}  // namespace
}  // namespace velquor::testing
