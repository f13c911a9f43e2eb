// Whole self-test runs on the real window, headless, each checked by the report file's exact
// bytes: a passed run, the brand-picture rules of step 2, a failing check that stops the run, an
// error text outside ASCII, and a report that cannot be written.
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <numeric>

#include <gtest/gtest.h>

#include "app/widgets/brand_images.h"
#include "app_fixture.h"
#include "report_files.h"
#include "selftest/communication_selftest.h"
#include "selftest/session.h"

namespace velquor::communication_selftest {
namespace {

using app::AppOptions;
using app::CommunicationTesterApp;
using app::ShellProbe;
using testing::failed_report;
using testing::file_bytes;
using testing::passed_report;

// Builds the callback that run() and run_checks() use to create the application. `after` gets the
// finished object before it is handed over, so a test can spoil one value and then let the checks
// meet it.
AppFactory factory(AppOptions options,
                   std::function<void(CommunicationTesterApp&)> after = nullptr) {
    // Both captures are copies because the returned callback is called after factory() has
    // returned and its parameters are gone.
    return [options, after](QWidget* root) {
        auto app = std::make_unique<CommunicationTesterApp>(root, options);
        // The default nullptr makes an empty std::function, and calling one of those throws
        // std::bad_function_call.
        if (after) {
            after(*app);
        }
        return app;
    };
}

class SelfTestRun : public ::testing::Test {
  protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its folder.
    void SetUp() override { ASSERT_TRUE(scratch.isValid()); }

    QString report_path() const { return scratch.filePath(QStringLiteral("report.json")); }

    // A data folder holding only the named pictures from the source tree.
    QString pictures_folder(const QStringList& names) {
        // The folder sits inside `scratch` and goes away with it. It must exist before the loop,
        // since QFile::copy creates no folders.
        const QString folder = scratch.filePath(QStringLiteral("pictures"));
        QDir().mkpath(folder);
        for (const QString& name : names) {
            QFile::copy(QStringLiteral(VELQUOR_TEST_RESOURCES "/") + name,
                        folder + QLatin1Char('/') + name);
        }
        return folder;
    }

    // gtest builds a new fixture for each test, so no report from an earlier test can be mistaken
    // for the current one. The destructor removes the folder and its contents.
    QTemporaryDir scratch;
};

// The steps run in order, each once, without gaps.
TEST(StandardChecks, StepsInOrder) {
    std::vector<int> steps;
    for (const Check& check : standard_checks()) {
        steps.push_back(check.step);
    }
    // iota fills this with 1 to 28. Comparing whole vectors catches a missing, repeated or swapped
    // step as well as a wrong total, so adding a step to the list means changing 28 here.
    std::vector<int> expected(28);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(steps, expected);
}

TEST_F(SelfTestRun, PassedRunWritesTheSixKeysAndReturnsZero) {
    EXPECT_EQ(run(factory(app::testing::test_options()), report_path()), RESULT_PASSED);
    EXPECT_EQ(file_bytes(report_path()), passed_report());
}

TEST_F(SelfTestRun, MissingFoldersOfTheReportPathAreCreated) {
    // Three levels are missing: `not`, `not/yet` and `not/yet/there`.
    const QString path = scratch.filePath(QStringLiteral("not/yet/there/report.json"));
    EXPECT_EQ(run(factory(app::testing::test_options()), path), RESULT_PASSED);
    EXPECT_EQ(file_bytes(path), passed_report());
}

TEST_F(SelfTestRun, MissingLogoFailsStepTwoEvenWithTheIcon) {
    AppOptions options = app::testing::test_options();
    // Only the icon is copied, so the logo is the one picture the run cannot find here.
    options.resource_folder = pictures_folder({QLatin1String(app::APP_ICON_FILE)});
    EXPECT_EQ(run(factory(options), report_path()), RESULT_FAILED);
    // The doubled backslashes put a literal \n in the expected bytes, which is how JSON writes a
    // line break inside a string.
    EXPECT_EQ(file_bytes(report_path()),
              failed_report("check 2 failed: brand images loaded\\nlogo_image present\\n"
                            "expected: true\\nactual: false"));
}

TEST_F(SelfTestRun, MissingIconAlonePassesBecauseTheIconFallsBackToTheLogo) {
    AppOptions options = app::testing::test_options();
    // The mirror of the case above: the logo is there and the icon is not, and the report must
    // equal that of a run with both.
    options.resource_folder = pictures_folder({QLatin1String(app::LOGO_FILE)});
    EXPECT_EQ(run(factory(options), report_path()), RESULT_PASSED);
    EXPECT_EQ(file_bytes(report_path()), passed_report());
}

TEST_F(SelfTestRun, NonAsciiTextOfAFailureIsWrittenAsUtf8) {
    // Tab indexes start at 0, so 1 is the second tab. Steps 1 and 2 still pass, and step 3 reports
    // the whole list of titles, not just the changed one.
    const auto rename_second_tab = [](CommunicationTesterApp& app) {
        app.notebook->setTabText(1, QStringLiteral("Ethernet · Salidas válidas"));
    };
    EXPECT_EQ(run(factory(app::testing::test_options(), rename_second_tab), report_path()),
              RESULT_FAILED);
    // The expected text spells out its UTF-8 bytes: C2 B7 is the middle dot and C3 A1 is the
    // accented a.
    EXPECT_EQ(
        file_bytes(report_path()),
        failed_report("check 3 failed: notebook tabs\\nnotebook tab titles\\n"
                      "expected: [\\\"RTU \xC2\xB7 Salidas\\\", \\\"Ethernet \xC2\xB7 Salidas\\\", "
                      "\\\"Ethernet \xC2\xB7 Entradas\\\"]\\n"
                      "actual: [\\\"RTU \xC2\xB7 Salidas\\\", \\\"Ethernet \xC2\xB7 Salidas "
                      "v\xC3\xA1lidas\\\", \\\"Ethernet \xC2\xB7 Entradas\\\"]"));
}

// A failing check in the middle ends the run: later checks never run.
TEST_F(SelfTestRun, AFailedCheckStopsTheRunThere) {
    std::vector<int> ran;
    const std::vector<Check> checks{
        {1, QStringLiteral("first"), [&ran](Session&) { ran.push_back(1); }},
        {2, QStringLiteral("second"),
         [&ran](Session&) {
             ran.push_back(2);
             // The thrown text follows the check's name in the report, after a line break. Its own
             // line breaks and quotes come out escaped as \n and \".
             throw CheckFailed("pause_var\nexpected: \"500\"\nactual: \"501\"");
         }},
        {3, QStringLiteral("third"), [&ran](Session&) { ran.push_back(3); }},
    };
    EXPECT_EQ(run_checks(factory(app::testing::test_options()), report_path(), checks),
              RESULT_FAILED);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_EQ(file_bytes(report_path()),
              failed_report("check 2 failed: second\\npause_var\\nexpected: \\\"500\\\"\\n"
                            "actual: \\\"501\\\""));
}

// The real list: a wrong default at step 5 ends the run before step 6 writes the host.
TEST_F(SelfTestRun, AFailedStandardCheckStopsTheLaterSteps) {
    // The watcher shares ownership of the counter, so the count stays valid for the watcher and
    // for the test, whichever goes first.
    auto host_writes = std::make_shared<int>(0);
    const auto wrong_port = [host_writes](CommunicationTesterApp& app) {
        probe(app.outputs).tcp_port_var.set(QStringLiteral("503"));
        // Watching starts once the application is built, so values written by its constructor are
        // not counted.
        probe(app.outputs).tcp_host_var.watch([host_writes](const QString&) { ++*host_writes; });
    };
    EXPECT_EQ(run(factory(app::testing::test_options(), wrong_port), report_path()), RESULT_FAILED);
    EXPECT_EQ(*host_writes, 0);
    EXPECT_EQ(file_bytes(report_path()),
              failed_report("check 5 failed: Ethernet outputs defaults\\ntcp_port_var\\n"
                            "expected: \\\"502\\\"\\nactual: \\\"503\\\""));
}

// The same on the inputs tab: a wrong frame title at step 21 ends the run before step 24 picks a
// query, and the title's accented text reaches the report as UTF-8.
TEST_F(SelfTestRun, AFailedInputsCheckStopsTheLaterSteps) {
    auto choice_writes = std::make_shared<int>(0);
    const auto wrong_title = [choice_writes](CommunicationTesterApp& app) {
        probe(app.inputs)
            .input_text_commands_frame->setTitle(QStringLiteral("Comandos de texto · DI"));
        // Counts writes to the choice from here on; a single one would show that the run went past
        // step 21.
        probe(app.inputs).input_command_choice_var.watch([choice_writes](const QString&) {
            ++*choice_writes;
        });
    };
    EXPECT_EQ(run(factory(app::testing::test_options(), wrong_title), report_path()),
              RESULT_FAILED);
    EXPECT_EQ(*choice_writes, 0);
    EXPECT_EQ(file_bytes(report_path()),
              failed_report("check 21 failed: Ethernet inputs on the text protocol\\n"
                            "title of input_text_commands_frame\\n"
                            "expected: \\\"Comandos TCP de texto \xC2\xB7 entradas digitales\\\"\\n"
                            "actual: \\\"Comandos de texto \xC2\xB7 DI\\\""));
}

// An error raised by an operation is named with its step; its message keeps its accents.
TEST_F(SelfTestRun, AnErrorInAStepNamesTheStepAndItsMessage) {
    // The report takes the number from the check itself, not from its place in the list: this only
    // entry is reported as step 7.
    const std::vector<Check> checks{
        {7, QStringLiteral("drive the outputs tab"),
         [](Session&) { throw std::runtime_error("Número de relevador inválido"); }},
    };
    EXPECT_EQ(run_checks(factory(app::testing::test_options()), report_path(), checks),
              RESULT_FAILED);
    // An exception other than CheckFailed gives "error in step 7 (name): message", where a failed
    // check gives "check 7 failed: name" and its details on new lines.
    EXPECT_EQ(file_bytes(report_path()),
              failed_report("error in step 7 (drive the outputs tab): N\xC3\xBAmero de relevador "
                            "inv\xC3\xA1lido"));
}

// A dialog would wait for a person forever on a headless run; the run records it and fails.
TEST_F(SelfTestRun, ADialogFailsTheStepThatCausedIt) {
    const std::vector<Check> checks{
        {9, QStringLiteral("send a guided command"),
         [](Session& s) {
             // The step itself returns normally; the failure comes from the recorded dialog, whose
             // title and text are both quoted in the report.
             ShellProbe::show_error(s.app, QStringLiteral("Puerto"),
                                    QStringLiteral("Seleccione un puerto."));
         }},
    };
    EXPECT_EQ(run_checks(factory(app::testing::test_options()), report_path(), checks),
              RESULT_FAILED);
    EXPECT_EQ(file_bytes(report_path()),
              failed_report("check 9 failed: send a guided command\\na dialog was shown: "
                            "\\\"Puerto\\\": \\\"Seleccione un puerto.\\\""));
}

TEST_F(SelfTestRun, AnApplicationObjectThatCannotBeBuiltFailsTheRun) {
    // The return type must be written out: a lambda that only throws is deduced as void, which
    // does not convert to AppFactory.
    const AppFactory throwing = [](QWidget*) -> std::unique_ptr<CommunicationTesterApp> {
        throw std::runtime_error("no se pudo crear la ventana");
    };
    EXPECT_EQ(run(throwing, report_path()), RESULT_FAILED);
    // No step has begun, so the message carries no step number, yet the report is still written.
    EXPECT_EQ(file_bytes(report_path()),
              failed_report("error while building the application object: no se pudo crear la "
                            "ventana"));
}

TEST_F(SelfTestRun, AReportThatCannotBeWrittenIsNoReport) {
    // The path names an existing folder.
    const QString path = scratch.filePath(QStringLiteral("taken"));
    // A folder cannot be opened for writing as a file, which makes the report fail even for root,
    // unlike a folder without write permission.
    ASSERT_TRUE(QDir().mkpath(path));
    EXPECT_EQ(run(factory(app::testing::test_options()), path), RESULT_NO_REPORT);
    // The failed attempt must leave nothing behind inside the folder either.
    EXPECT_TRUE(QDir(path).isEmpty());
}

TEST_F(SelfTestRun, TheWindowIsTransparentAndGoneAfterTheRun) {
    // QPointer turns null when its object is destroyed, so it can be tested after the run without
    // touching a dead window.
    QPointer<QWidget> window;
    const AppFactory keep = [&window](QWidget* root) {
        window = root;
        // Checked inside the factory, so the window must already be transparent before the
        // application is built on it.
        EXPECT_EQ(root->windowOpacity(), 0.0);
        return std::make_unique<CommunicationTesterApp>(root, app::testing::test_options());
    };
    EXPECT_EQ(run(keep, report_path()), RESULT_PASSED);
    // The window must be destroyed by the time run() returns, not merely hidden.
    EXPECT_TRUE(window.isNull());
}

}  // namespace
}  // namespace velquor::communication_selftest
