#include "app/window/signal_close.h"

#include <QObject>
#include <QWidget>

#include "app/window/communication_tester_app.h"
#include "common/terminating_signals.h"

#include <fcntl.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

namespace velquor::app {

namespace {

// Written by the handler, read by the notifier; made once per process.
int signal_pipe[2] = {-1, -1};

extern "C" void on_terminating_signal(int) {
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a close request that is still to be read.
    [[maybe_unused]] const auto written = ::write(signal_pipe[1], &byte, 1);
    errno = saved;
}

void restore_default_actions() {
    for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        std::signal(number, SIG_DFL);
    }
}

}  // namespace

bool close_on_terminating_signals(CommunicationTesterApp& app) {
    if (signal_pipe[0] < 0 && ::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        signal_pipe[0] = signal_pipe[1] = -1;
        return false;
    }
    auto* notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char bytes[64];
        while (::read(signal_pipe[0], bytes, sizeof bytes) > 0) {
        }
        make_close_request(app);
    });
    // Once the window is gone nothing is left to close: a signal ends the process again.
    QObject::connect(notifier, &QObject::destroyed, [] { restore_default_actions(); });
    catch_terminating_signals(on_terminating_signal);
    return true;
}

}  // namespace velquor::app
