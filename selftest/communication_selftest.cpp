/*
 * Runs the checks against a real but transparent window and turns the outcome into report members
 * and an exit status. The stages follow one another, and the first failure skips those that are
 * left. Its text is kept until the window and application objects are torn down; only then is the
 * report completed and written. Creating the QApplication differs: a fatal Qt message there writes
 * the report and ends the process inside the message handler.
 */
#include "selftest/communication_selftest.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <utility>

#include "app/window/communication_tester_app.h"
#include "selftest/report.h"
#include "selftest/session.h"

namespace velquor::communication_selftest {
namespace {

Report report_start() {
    return Report{
        {QStringLiteral("product"), QString::fromLatin1(app::APP_NAME)},
        {QStringLiteral("version"), QString::fromLatin1(app::APP_VERSION)},
        {QStringLiteral("device_contacted"), false},
    };
}

void add_failure(Report& report, const QString& error) {
    report.push_back({QStringLiteral("result"), QStringLiteral("FAIL")});
    report.push_back({QStringLiteral("error"), error});
}

// Writes the report; a report that cannot be written is no report at all.
int write_report(const Report& report, const QString& path, int result) {
    // `result` becomes the exit status only once the file is written; otherwise RESULT_NO_REPORT
    // replaces it, even when the checks passed.
    try {
        write_report_file(path, report_bytes(report));
    } catch (const ReportWriteError& error) {
        std::fprintf(stderr, "velquor-communication-tester: self-test report not written: %s\n",
                     error.what());
        return RESULT_NO_REPORT;
    }
    return result;
}

// Qt ends the process from inside the platform plugin when no display can be reached. While the
// GUI application object is being made, that end still writes a failed report.
struct GuiStartGuard {
    Report report;
    QString report_path;
    QStringList messages;
    QtMessageHandler previous = nullptr;
};
// A Qt message handler is a plain function without user data, so it reaches its state through this
// pointer. It refers to a local of gui_application() and is set only while the QApplication is
// constructed.
GuiStartGuard* gui_start_guard = nullptr;

void guard_gui_start_messages(QtMsgType type, const QMessageLogContext& context,
                              const QString& message) {
    GuiStartGuard* guard = gui_start_guard;
    if (guard == nullptr) {
        return;
    }
    guard->messages << message;
    if (guard->previous != nullptr) {
        guard->previous(type, context, message);
    }
    // Qt aborts the process once a handler returns from a fatal message, so the report has to be
    // written here. std::_Exit skips static destructors and atexit handlers, which could meet a
    // half-built application object.
    if (type == QtFatalMsg) {
        add_failure(guard->report,
                    QStringLiteral("error while creating the main window: the window system "
                                   "could not be started\n") +
                        guard->messages.join(QLatin1Char('\n')));
        std::_Exit(write_report(guard->report, guard->report_path, RESULT_FAILED));
    }
}

// The program's self-test path reaches here before any Qt application object exists; the tests
// already have one.
std::unique_ptr<QApplication> gui_application(const Report& report, const QString& report_path) {
    // Null tells run_checks() that it owns no application object. A QCoreApplication alone is
    // refused because widgets need a QApplication.
    if (QCoreApplication::instance() != nullptr) {
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
            throw std::runtime_error("the running Qt application object has no widgets");
        }
        return nullptr;
    }
    // Qt's own command-line options are not taken: the arguments after the switch are the
    // report path, whatever they look like.
    static int argc = 1;
    // Static, because QApplication refers to argc and argv for as long as it lives.
    static char program_name[] = "velquor-communication-tester";
    static char* argv[] = {program_name, nullptr};
    GuiStartGuard guard{report, report_path, {}, nullptr};
    gui_start_guard = &guard;
    guard.previous = qInstallMessageHandler(guard_gui_start_messages);
    auto application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(guard.previous);
    gui_start_guard = nullptr;
    return application;
}

QString step_failure(const Check& check, const QString& detail) {
    // The second arg() inserts both texts in one pass, so a `%3` inside a check's name is not
    // taken for a placeholder.
    return QStringLiteral("check %1 failed: %2\n%3").arg(check.step).arg(check.what, detail);
}

QString step_error(const Check& check, const QString& message) {
    return QStringLiteral("error in step %1 (%2): %3").arg(check.step).arg(check.what, message);
}

// Runs one check; the diagnostic when it failed.
std::optional<QString> run_check(const Check& check, Session& session) {
    try {
        check.body(session);
    } catch (const CheckFailed& failure) {
        // CheckFailed is itself a std::exception, so its handler comes first; otherwise a failed
        // expectation would be reported as an error.
        return step_failure(check, QString::fromUtf8(failure.what()));
    } catch (const std::exception& error) {
        return step_error(check, QString::fromUtf8(error.what()));
    } catch (...) {
        return step_error(check, QStringLiteral("unknown error"));
    }
    // A dialog means an operation refused something the checks feed it; none may stay unseen.
    if (!session.dialogs.isEmpty()) {
        // The list is not cleared between checks: the run ends at the first check that leaves an
        // entry in it.
        return step_failure(check, QStringLiteral("a dialog was shown: ") +
                                       session.dialogs.join(QStringLiteral("; ")));
    }
    return std::nullopt;
}

}  // namespace

void process_pending_ui_work() {
    QCoreApplication::sendPostedEvents();
    // Returns as soon as nothing is pending; the bound only matters if something kept posting.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1000);
}

int run_checks(const AppFactory& make_app, const QString& report_path,
               const std::vector<Check>& checks) {
    Report report = report_start();
    std::unique_ptr<QApplication> own_application;
    // Becomes null if the window is deleted elsewhere, which makes the delete below harmless.
    QPointer<QWidget> root;
    std::unique_ptr<app::CommunicationTesterApp> app;
    std::optional<QString> failure;
    QString building = QStringLiteral("creating the main window");
    try {
        own_application = gui_application(report, report_path);
        root = new QWidget();
        // The window must really be shown for visibility and positions to be real; zero opacity
        // keeps it out of sight.
        root->setWindowOpacity(0.0);
        building = QStringLiteral("building the application object");
        app = make_app(root.data());
        if (!app) {
            throw std::runtime_error("no application object was built");
        }
        building = QStringLiteral("showing the window");
        root->show();
        process_pending_ui_work();
    } catch (const std::exception& error) {
        failure =
            QStringLiteral("error while %1: %2").arg(building, QString::fromUtf8(error.what()));
    }
    if (!failure) {
        Session session{*app, *root, {}, {}, {}};
        app->dialog = [&session](app::DialogKind, const QString& title, const QString& text) {
            session.dialogs << QStringLiteral("\"%1\": \"%2\"").arg(title, text);
            return false;
        };
        for (const Check& check : checks) {
            failure = run_check(check, session);
            if (failure) {
                break;
            }
        }
        // The recorder above refers to `session`, which ends with this block, while `app` lives a
        // little longer. This replacement captures nothing, so a dialog requested during
        // destruction cannot reach the dead session.
        app->dialog = [](app::DialogKind, const QString&, const QString&) { return false; };
    }
    // `app` was built on the window and goes before it; the QApplication has to outlive the
    // widgets and goes last.
    app.reset();
    delete root.data();
    own_application.reset();

    if (failure) {
        add_failure(report, *failure);
        return write_report(report, report_path, RESULT_FAILED);
    }
    report.push_back({QStringLiteral("result"), QStringLiteral("PASS")});
    report.push_back({QStringLiteral("tk"), QString::fromLatin1(qVersion())});
    report.push_back({QStringLiteral("checks"), QString::fromLatin1(CHECKS_TEXT)});
    return write_report(report, report_path, RESULT_PASSED);
}

int run(const AppFactory& make_app, const QString& report_path) {
    return run_checks(make_app, report_path, standard_checks());
}

}  // namespace velquor::communication_selftest
