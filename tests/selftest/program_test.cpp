// The built program's --self-test from the command line: where the report lands for each way of
// writing the switch, the exit status, a run without any display, and a report that cannot be
// written. Each run is the real executable in a scratch working directory, headless.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "report_files.h"

namespace velquor::communication_selftest {
namespace {

using testing::failed_report;
using testing::file_bytes;
using testing::passed_report;
using testing::REPORT_HEAD;

struct Finished {
    int exit_code = -1;
    QByteArray error_output;
};

class SelfTestProgram : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(scratch.isValid()); }

    Finished start(const QStringList& arguments,
                   QProcessEnvironment environment = offscreen_environment(),
                   const std::function<void()>& in_child = {}) {
        QProcess program;
        program.setWorkingDirectory(scratch.path());
        program.setProcessEnvironment(environment);
        if (in_child) {
            program.setChildProcessModifier(in_child);
        }
        program.start(QStringLiteral(VELQUOR_PROGRAM), arguments);
        if (!program.waitForFinished(60000)) {
            program.kill();
            program.waitForFinished(5000);
            ADD_FAILURE() << "the self-test did not end within 60 s";
            return {};
        }
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        return {program.exitCode(), program.readAllStandardError()};
    }

    static QProcessEnvironment offscreen_environment() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return environment;
    }

    QString in_scratch(const QString& name) const { return scratch.filePath(name); }
    QStringList scratch_files() const {
        return QDir(scratch.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    }

    QTemporaryDir scratch;
};

TEST_F(SelfTestProgram, LastArgumentWritesTheDefaultFileInTheWorkingDirectory) {
    EXPECT_EQ(start({QStringLiteral("--self-test")}).exit_code, 0);
    EXPECT_EQ(file_bytes(in_scratch(QStringLiteral("communication-self-test.json"))),
              passed_report());
    EXPECT_EQ(scratch_files(), QStringList{QStringLiteral("communication-self-test.json")});
}

TEST_F(SelfTestProgram, AnyPositionAndAPathInAFolderThatDoesNotExist) {
    EXPECT_EQ(start({QStringLiteral("--verbose"), QStringLiteral("--self-test"),
                     QStringLiteral("new/folder/report.json"), QStringLiteral("extra")})
                  .exit_code,
              0);
    EXPECT_EQ(file_bytes(in_scratch(QStringLiteral("new/folder/report.json"))), passed_report());
}

// Qt's own options included: the program hands Qt none of its arguments in self-test mode.
TEST_F(SelfTestProgram, AnOptionLikeArgumentAfterTheSwitchIsThePath) {
    EXPECT_EQ(start({QStringLiteral("--self-test"), QStringLiteral("-platform")}).exit_code, 0);
    EXPECT_EQ(file_bytes(in_scratch(QStringLiteral("-platform"))), passed_report());
    EXPECT_EQ(scratch_files(), QStringList{QStringLiteral("-platform")});
}

TEST_F(SelfTestProgram, WithTwoSwitchesThePathAfterTheFirstCounts) {
    EXPECT_EQ(start({QStringLiteral("--self-test"), QStringLiteral("first.json"),
                     QStringLiteral("--self-test"), QStringLiteral("second.json")})
                  .exit_code,
              0);
    EXPECT_EQ(file_bytes(in_scratch(QStringLiteral("first.json"))), passed_report());
    EXPECT_EQ(scratch_files(), QStringList{QStringLiteral("first.json")});
}

TEST_F(SelfTestProgram, AnExistingReportIsReplaced) {
    QFile old(in_scratch(QStringLiteral("r.json")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(4096, 'x'));
    old.close();
    EXPECT_EQ(start({QStringLiteral("--self-test"), QStringLiteral("r.json")}).exit_code, 0);
    EXPECT_EQ(file_bytes(in_scratch(QStringLiteral("r.json"))), passed_report());
}

TEST_F(SelfTestProgram, WithoutAnyDisplayTheRunFailsWithItsReport) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"}) {
        environment.remove(QString::fromLatin1(name));
    }
    EXPECT_EQ(
        start({QStringLiteral("--self-test"), QStringLiteral("r.json")}, environment).exit_code, 1);
    const QByteArray report = file_bytes(in_scratch(QStringLiteral("r.json")));
    const QByteArray failed_head =
        REPORT_HEAD +
        "  \"result\": \"FAIL\",\n"
        "  \"error\": \"error while creating the main window: the window system could not be "
        "started\\n";
    EXPECT_TRUE(report.startsWith(failed_head)) << report.toStdString();
    // Qt's own words follow, on one member line; no "tk" and no "checks".
    EXPECT_TRUE(report.endsWith("\"\n}")) << report.toStdString();
    EXPECT_EQ(report.count('\n'), 6) << report.toStdString();
}

TEST_F(SelfTestProgram, AReportThatCannotBeWrittenEndsNonZeroWithoutAReport) {
    ASSERT_TRUE(QDir(scratch.path()).mkdir(QStringLiteral("taken")));
    const Finished finished = start({QStringLiteral("--self-test"), QStringLiteral("taken")});
    EXPECT_NE(finished.exit_code, 0);
    EXPECT_NE(finished.exit_code, 1);
    EXPECT_TRUE(QDir(in_scratch(QStringLiteral("taken"))).isEmpty());
    EXPECT_TRUE(finished.error_output.contains("self-test report not written"))
        << finished.error_output.toStdString();
}

// A report folder where no file may be created, with the report already in it: the run must
// replace the report (in place: the folder allows no new file to rename over it), or, when the
// report itself is read-only too, leave it alone and end non-zero. The superuser ignores
// permission bits, so under root the program runs as the unprivileged "nobody", owner of the
// report; otherwise as the user the tests run as.
struct LockedFolderCase {
    const char* name;
    bool report_writable;
    friend void PrintTo(const LockedFolderCase& c, std::ostream* out) { *out << c.name; }
};

class SelfTestInLockedFolder : public SelfTestProgram,
                               public ::testing::WithParamInterface<LockedFolderCase> {
  protected:
    static constexpr uid_t NOBODY = 65534;
    static constexpr gid_t NOGROUP = 65534;

    void TearDown() override {
        // So that the scratch folder can be removed again.
        ::chmod(QFile::encodeName(in_scratch(QStringLiteral("locked"))).constData(), 0755);
    }

    static bool as_root() { return ::geteuid() == 0; }
};

TEST_P(SelfTestInLockedFolder, ReplacesAWritableReportAndLeavesAReadOnlyOneAlone) {
    const QString folder = in_scratch(QStringLiteral("locked"));
    const QString report = folder + QStringLiteral("/r.json");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray old_content(4096, 'x');
    {
        QFile old(report);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(old_content);
    }
    const QByteArray report_path = QFile::encodeName(report);
    ASSERT_EQ(::chmod(report_path.constData(), GetParam().report_writable ? 0644 : 0444), 0);
    std::function<void()> in_child;
    if (as_root()) {
        ASSERT_EQ(::chmod(QFile::encodeName(scratch.path()).constData(), 0755), 0);
        ASSERT_EQ(::chown(report_path.constData(), NOBODY, NOGROUP), 0);
        in_child = [] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(NOGROUP) != 0 || ::setuid(NOBODY) != 0) {
                ::_exit(121);
            }
        };
    }
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);

    QProcessEnvironment environment = offscreen_environment();
    environment.insert(QStringLiteral("HOME"), scratch.path());
    const Finished finished = start(
        {QStringLiteral("--self-test"), QStringLiteral("locked/r.json")}, environment, in_child);
    ASSERT_NE(finished.exit_code, 121) << "could not run as an unprivileged user";
    if (GetParam().report_writable) {
        EXPECT_EQ(finished.exit_code, 0) << finished.error_output.toStdString();
        EXPECT_EQ(file_bytes(report), passed_report());
    } else {
        EXPECT_NE(finished.exit_code, 0);
        EXPECT_NE(finished.exit_code, 1);
        EXPECT_TRUE(finished.error_output.contains("self-test report not written"))
            << finished.error_output.toStdString();
        EXPECT_EQ(file_bytes(report), old_content);
    }
    // Nothing else was left in the folder (no temporary file beside the report).
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("r.json")});
}

INSTANTIATE_TEST_SUITE_P(Reports, SelfTestInLockedFolder,
                         ::testing::Values(LockedFolderCase{"WritableReport", true},
                                           LockedFolderCase{"ReadOnlyReport", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velquor::communication_selftest
