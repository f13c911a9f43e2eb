#include "app/window/signal_close.h"

#include <QApplication>
#include <QDialog>

#include "app/window/communication_tester_app.h"

namespace velquor::app {

namespace {

// Dismisses the message boxes that are open, innermost first. Bounded: a box that refuses to go
// must not keep the close request from being made.
void dismiss_modal_dialogs() {
    for (int tries = 0; tries < 8; ++tries) {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return;
        }
        dialog->reject();
    }
}

}  // namespace

void make_close_request(CommunicationTesterApp& app) {
    dismiss_modal_dialogs();
    if (!app.window_released()) {
        app._on_close_by_signal();
    }
}

}  // namespace velquor::app
