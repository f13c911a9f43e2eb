// Entry point: the window, its event pump and the GUI main loop, which ends when the shutdown has
// let every worker finish and released the window.
#include <QApplication>
#include <QObject>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "app/app_options.h"
#include "app/communication_tester_app.h"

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
    app.warn_if_serial_port_missing();
    return application.exec();
}
