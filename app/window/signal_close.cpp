/*
 * Carries out the close for both the POSIX signal notifier and the Windows session-end filter.
 */
#include "app/window/signal_close.h"

#include "app/window/communication_tester_app.h"
#include "app/window/dialogs.h"

namespace velquor::app {

void make_close_request(CommunicationTesterApp& app) {
    cancel_open_dialogs_and_menus();
    // A repeated signal can arrive after release.
    if (!app.window_released()) {
        app._on_close_by_signal();
    }
}

}  // namespace velquor::app
