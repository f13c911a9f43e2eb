// Entry point: the window, its event pump and the GUI main loop, which ends when the shutdown has
// let every worker finish and released the window; or, with --self-test, the self-test alone.
#include <QApplication>
#include <QObject>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <utility>

#include "app/window/communication_tester_app.h"
#include "app/window/program_options.h"
#include "app/window/qt_translations.h"
#include "app/window/signal_close.h"
#include "programs/window_command_line.h"
#include "selftest/command_line.h"
#include "selftest/communication_selftest.h"

namespace {

// Without a display Qt aborts with a long message; say plainly what to do instead.
bool display_reachable() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
#else
    return true;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    namespace selftest = velquor::communication_selftest;
    // Decided before Qt sees the arguments: whatever follows the switch is the report path.
    if (const auto report_path =
            selftest::self_test_report_path(selftest::arguments_after_program_name(argc, argv))) {
        // Without a display the self-test still ends with its report, so no check comes first.
        return selftest::run(
            [](QWidget* root) {
                return std::make_unique<velquor::app::CommunicationTesterApp>(
                    root, velquor::app::program_options());
            },
            *report_path);
    }
    namespace program = velquor::window;
    // Asked for before the display is: the usage needs none. Qt's own options are still among
    // these arguments, so only a request for help is taken from them here.
    if (program::read_window_command_line(selftest::arguments_after_program_name(argc, argv)).ask ==
        program::WindowCommandLine::Ask::help) {
        std::fputs(program::window_usage().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (!display_reachable()) {
        std::fputs(
            "velquor-communication-tester: no hay pantalla (DISPLAY y WAYLAND_DISPLAY vacias); "
            "ejecute en un escritorio, con xvfb-run velquor-communication-tester, o con "
            "QT_QPA_PLATFORM=offscreen\n",
            stderr);
        return 2;
    }
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // Ties the window to its menu entry, whose name and icon the desktop then shows.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.velquor.CommunicationTester"));
    // Without the catalogue Qt's own buttons stay English; the program still works.
    velquor::app::install_qt_translations(application);

    // Qt has taken its own options out by now; whatever is left must be the program's.
    const QStringList arguments = QApplication::arguments().mid(1);
    if (const auto line = program::read_window_command_line(arguments);
        line.ask == program::WindowCommandLine::Ask::refused) {
        std::fprintf(stderr, "velquor-communication-tester: %s\n\n%s",
                     line.refusal.toLocal8Bit().constData(),
                     program::window_usage().toLocal8Bit().constData());
        return 2;
    }

    velquor::app::AppOptions options;
    try {
        options = velquor::app::program_options(QApplication::arguments());
    } catch (const std::invalid_argument& error) {
        std::fprintf(stderr, "velquor-communication-tester: %s\n", error.what());
        return 2;
    }

    auto* window = new QWidget();
    QObject::connect(window, &QObject::destroyed, &application, &QApplication::quit);
    velquor::app::CommunicationTesterApp app(window, std::move(options));
    window->show();
    // A logout, a shutdown, a closed terminal or Ctrl-C closes the window as its close button
    // does: a walk makes its final switch-off before the process ends.
    velquor::app::close_on_terminating_signals(app);
    app.warn_if_serial_port_missing();
    return application.exec();
}
