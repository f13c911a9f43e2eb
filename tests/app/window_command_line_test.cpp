// The built program's own command line, run as a technician runs it: --help prints the usage and
// ends without a window (also without any display), a typo or an unknown option is refused with
// the usage before any window is made, and Qt's own options still reach Qt.
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace velquor::app::testing {
namespace {

using ::testing::HasSubstr;

const QString PROGRAM = QStringLiteral(VELQUOR_PROGRAM_BUILD_DIR "/velquor-communication-tester");

struct Ended {
    bool ended = false;
    int exit_code = -1;
    std::string out;
    std::string err;
};

std::ostream& operator<<(std::ostream& os, const Ended& e) {
    return os << (e.ended ? "exit " + std::to_string(e.exit_code) : std::string("still running"))
              << "\n--- stdout\n"
              << e.out << "--- stderr\n"
              << e.err;
}

QProcessEnvironment offscreen() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

// Runs the program and waits up to `limit_ms` for it to end on its own; one that opened its
// window instead is asked to close and reported as not ended.
Ended run_program(const QStringList& arguments,
                  const QProcessEnvironment& environment = offscreen(), int limit_ms = 10000) {
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(PROGRAM, arguments);
    EXPECT_TRUE(program.waitForStarted(10000)) << "the program did not start";
    Ended result;
    result.ended = program.waitForFinished(limit_ms);
    if (!result.ended) {
        program.terminate();  // SIGTERM, as a closed terminal sends
        if (!program.waitForFinished(20000)) {
            program.kill();
            program.waitForFinished(5000);
        }
    } else {
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        result.exit_code = program.exitCode();
    }
    result.out = program.readAllStandardOutput().toStdString();
    result.err = program.readAllStandardError().toStdString();
    return result;
}

// The usage names every option of the program.
void expect_usage(const std::string& text) {
    EXPECT_THAT(text, HasSubstr("Uso: velquor-communication-tester"));
    for (const char* option : {"--port RUTA", "--self-test [INFORME]", "--help"}) {
        EXPECT_THAT(text, HasSubstr(option)) << option;
    }
}

TEST(WindowCommandLine, HelpPrintsTheUsageAndEndsWithoutAWindow) {
    for (const QString& help : {QStringLiteral("--help"), QStringLiteral("-h")}) {
        const Ended r = run_program({QStringLiteral("--port"), QStringLiteral("/tmp/bus"), help});
        ASSERT_TRUE(r.ended) << r;
        EXPECT_EQ(r.exit_code, 0) << r;
        expect_usage(r.out);
        EXPECT_TRUE(r.err.empty()) << r;
    }
}

TEST(WindowCommandLine, HelpNeedsNoDisplay) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(QString::fromLatin1(name));
    }
    const Ended r = run_program({QStringLiteral("--help")}, environment);
    ASSERT_TRUE(r.ended) << r;
    EXPECT_EQ(r.exit_code, 0) << r;
    expect_usage(r.out);
}

struct RefusedCase {
    const char* name;
    QStringList arguments;
    std::string said;  // what standard error names first
    friend void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }
};

class WindowCommandLineRefusal : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(WindowCommandLineRefusal, IsReportedWithTheUsageAndExitsTwoInsteadOfOpeningTheWindow) {
    const Ended r = run_program(GetParam().arguments);
    ASSERT_TRUE(r.ended) << r;
    EXPECT_EQ(r.exit_code, 2) << r;
    // On a line of its own: Qt may have warned about its surroundings before.
    EXPECT_THAT(r.err, ::testing::ContainsRegex(
                           "(^|\n)velquor-communication-tester: " + GetParam().said + "\n"))
        << r;
    expect_usage(r.err);
    EXPECT_TRUE(r.out.empty()) << r;
}

INSTANTIATE_TEST_SUITE_P(
    WindowCommandLine, WindowCommandLineRefusal,
    ::testing::Values(RefusedCase{"Typo",
                                  {QStringLiteral("--prot"), QStringLiteral("/tmp/bus")},
                                  "opcion desconocida: --prot"},
                      RefusedCase{"UnknownAfterThePort",
                                  {QStringLiteral("--port=/tmp/bus"), QStringLiteral("--verbose")},
                                  "opcion desconocida: --verbose"},
                      // A port written without its option is not taken as one.
                      RefusedCase{"StrayWord",
                                  {QStringLiteral("/dev/ttyUSB0")},
                                  "argumento de mas: /dev/ttyUSB0"},
                      // Qt takes its own options first; what is left over is still judged.
                      RefusedCase{"TypoAmongQtsOptions",
                                  {QStringLiteral("-platform"), QStringLiteral("offscreen"),
                                   QStringLiteral("--prot")},
                                  "opcion desconocida: --prot"}),
    [](const auto& info) { return std::string(info.param.name); });

// Qt's own options and a port are a line the window runs with: it is still open after the time a
// refusal takes, and closes on SIGTERM.
TEST(WindowCommandLine, QtsOwnOptionsAndAPortOpenTheWindow) {
    const Ended r = run_program(
        {QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("-style"),
         QStringLiteral("fusion"), QStringLiteral("--port"), QStringLiteral("/tmp/velquor-no-bus")},
        offscreen(), 3000);
    EXPECT_FALSE(r.ended) << r;
    EXPECT_THAT(r.err, ::testing::Not(HasSubstr("Uso:"))) << r;
}

}  // namespace
}  // namespace velquor::app::testing
