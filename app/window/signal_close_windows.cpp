#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include "app/window/communication_tester_app.h"
#include "app/window/signal_close.h"
#include "common/terminating_signals.h"
#include "common/windows_api.h"

namespace velquor::app {

namespace {

// Windows asks every top-level window whether the session may end (WM_QUERYENDSESSION), then tells
// them it ends (WM_ENDSESSION); the process is ended once those have been answered. The question
// starts the close request; the end is answered only once the window is released (its workers,
// a walk's final switch-off among them, are done), or the grace has passed.
class SessionEndFilter final : public QAbstractNativeEventFilter {
  public:
    explicit SessionEndFilter(CommunicationTesterApp& app) : app_(app) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override {
        if (type != "windows_generic_MSG") {
            return false;
        }
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_QUERYENDSESSION) {
            request_close();
            *result = TRUE;
            return true;
        }
        if (msg->message == WM_ENDSESSION) {
            if (msg->wParam != 0) {
                request_close();
                const QDeadlineTimer grace(SESSION_END_GRACE_MS);
                while (!app_.window_released() && !grace.hasExpired()) {
                    QApplication::processEvents(QEventLoop::AllEvents, 50);
                }
            }
            *result = 0;
            return true;
        }
        return false;
    }

  private:
    // Once: the question comes to every top-level window, the end too.
    void request_close() {
        if (!requested_) {
            requested_ = true;
            make_close_request(app_);
        }
    }

    CommunicationTesterApp& app_;
    bool requested_ = false;
};

}  // namespace

bool close_on_terminating_signals(CommunicationTesterApp& app) {
    static SessionEndFilter* filter = nullptr;
    if (filter != nullptr) {
        return false;
    }
    filter = new SessionEndFilter(app);
    QCoreApplication::instance()->installNativeEventFilter(filter);
    // Once the window is gone nothing is left to close.
    QObject::connect(&app, &QObject::destroyed, [] {
        QCoreApplication::instance()->removeNativeEventFilter(filter);
        delete filter;
        filter = nullptr;
    });
    return true;
}

}  // namespace velquor::app
