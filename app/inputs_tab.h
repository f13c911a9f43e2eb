#pragma once
// The "Ethernet · Entradas" tab: reading the eight inputs of one input card over Modbus TCP or the
// text protocol, and its read-only text queries. It owns the tab's bound values and widgets, its
// enabling rules, the operations behind its controls and what their events do to it; the rest of
// the window it reaches through its TabHost.
//
// Fields and operations keep the names the workers, the self-test and the tests use; they are
// public for them. UI thread only.

#include <QObject>
#include <QString>
#include <vector>

#include "app/bound_value.h"
#include "app/tab_host.h"
#include "procedures/events.h"

class QPushButton;
class QThread;
class QWidget;

namespace velquor::app {

class InputsTab : public QObject {
  public:
    explicit InputsTab(TabHost& host);
    InputsTab(const InputsTab&) = delete;
    InputsTab& operator=(const InputsTab&) = delete;

    // ---- bound values and state the events write
    BoundText input_status_var{QStringLiteral("Modbus TCP · solo lectura")};
    BoundText input_command_response_var{QStringLiteral("Respuesta: —")};
    int input_mask = 0;

    // ---- workers
    QThread* input_read_thread = nullptr;
    QThread* input_command_thread = nullptr;
    bool input_command_busy = false;

    // ---- widgets
    QPushButton* input_read_button = nullptr;

    // ---- layout and enabling
    void _build_input_ui(QWidget* content);
    void _set_input_mask(int mask);
    void _set_input_command_controls(bool enabled);

    // ---- what the window asks of every tab
    // The effect of each event of the input workers; the window's pump calls these.
    void apply(const ev::InputMask& e);
    void apply(const ev::InputStatus& e);
    void apply(const ev::InputReadFinished& e);
    void apply(const ev::InputCommandReply& e);
    void apply(const ev::InputCommandError& e);
    void apply(const ev::InputCommandFinished& e);
    // The close request: lock the controls that start device traffic.
    void on_close_request();
    // The handles of this tab's workers, for the shutdown.
    std::vector<const QThread*> worker_handles() const;

  private:
    TabHost& host_;
};

}  // namespace velquor::app
