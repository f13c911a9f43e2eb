#pragma once
// The way in to the shell's own steps from outside the window, for the tests, the self-test and the
// benchmarks, as TabProbe is to a tab's inside; the shell and the tabs never include it. A test
// runs one pass of the pump where the timer would, asks whether a worker still runs, makes the
// close request of the close button, fits the window to a given screen and shows an error through
// the dialog seam.
//
//   ShellProbe::process_events(*app)
//   ShellProbe::any_worker_alive(*app)

#include <QSize>
#include <QString>

#include "app/window/communication_tester_app.h"

namespace velquor::app {

class ShellProbe {
  public:
    static void process_events(CommunicationTesterApp& app) { app._process_events(); }
    static bool any_worker_alive(const CommunicationTesterApp& app) {
        return app._any_worker_alive();
    }
    static void close(CommunicationTesterApp& app) { app._on_close(); }
    static void fit_window_to_screen(CommunicationTesterApp& app, QSize screen) {
        app._fit_window_to_screen(screen);
    }
    static void show_error(CommunicationTesterApp& app, const QString& title, const QString& text) {
        app._show_error(title, text);
    }
};

}  // namespace velquor::app
