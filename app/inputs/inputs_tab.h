#pragma once
// The "Ethernet · Entradas" tab: reading the eight inputs of one input card over Modbus TCP or the
// text protocol, and its read-only text queries. It owns the tab's bound values and widgets, its
// enabling rules, the operations behind its controls and what their events do to it; the rest of
// the window it reaches through its TabHost.
//
// What the technician sees and sets (InputsTabParts) is the tab's own: only the tests' TabProbe
// reads it from outside. UI thread only.

#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "app/kit/shown_reading.h"
#include "app/kit/tab.h"
#include "app/kit/tab_host.h"
#include "app/widgets/action_focus.h"
#include "app/widgets/bound_value.h"
#include "procedures/events.h"
#include "procedures/input_watch_settings.h"
#include "procedures/stop_signal.h"
#include "procedures/tcp_settings.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QThread;
class QWidget;

namespace velquor::app {

class TabProbe;
class TextSpinBox;
class LogPane;

// The Ethernet inputs tab's bound values, what it shows and its widgets.
struct InputsTabParts {
    // ---- bound values
    BoundText input_host_var;
    BoundText input_protocol_var;
    BoundText input_port_var;
    BoundText input_unit_var;
    BoundText input_timeout_var;
    BoundText input_status_var{QStringLiteral("Modbus TCP · solo lectura")};
    BoundText input_mask_var{QStringLiteral("Máscara DI: sin leer")};
    BoundText input_command_choice_var;
    BoundText input_command_number_var{QStringLiteral("1")};
    BoundText input_command_description_var;
    BoundText input_command_preview_var{QStringLiteral("PING")};
    BoundText input_command_response_var{QStringLiteral("Respuesta: —")};
    BoundText input_raw_command_var{QStringLiteral("PING")};
    BoundFlag input_command_advanced_var{false};
    // "Leer continuamente": the milliseconds from one read to the next, and when the last good
    // read came.
    BoundText input_watch_interval_var{QString::number(INPUT_WATCH_INTERVAL_MS)};
    BoundText input_watch_last_var{QStringLiteral("Última lectura correcta: —")};
    // The last mask shown, 0 to 255.
    int input_mask = 0;
    // The indicators show a mask older than the last read, which failed: they are painted muted.
    bool input_indicators_old = false;

    // ---- what the enabling rules follow
    // A text command is under way; also set for good by the close request.
    bool input_command_busy = false;
    // The continuous reading runs, from its start until its worker's last event.
    bool input_watch_running = false;

    // ---- widgets
    QComboBox* input_protocol_combo = nullptr;
    QLineEdit* input_host_entry = nullptr;
    TextSpinBox* input_port_entry = nullptr;
    TextSpinBox* input_unit_entry = nullptr;
    TextSpinBox* input_timeout_entry = nullptr;
    QPushButton* input_read_button = nullptr;
    QPushButton* input_watch_button = nullptr;
    TextSpinBox* input_watch_interval_entry = nullptr;
    QPushButton* input_watch_stop_button = nullptr;
    QGroupBox* input_text_commands_frame = nullptr;
    QComboBox* input_command_combo = nullptr;
    QComboBox* input_command_number_combo = nullptr;
    QPushButton* input_command_send_button = nullptr;
    QCheckBox* input_command_advanced_check = nullptr;
    QWidget* input_raw_advanced_frame = nullptr;
    QLineEdit* input_raw_command_entry = nullptr;
    QPushButton* input_raw_send_button = nullptr;
    // DI1 to DI8, in bit order.
    std::vector<QLabel*> input_indicators;
    // The reads' log: the continuous reading's start, changes, failures and end.
    LogPane* input_log = nullptr;
    QLabel* input_mask_label = nullptr;
};

class InputsTab : public QObject, public Tab, private InputsTabParts {
  public:
    explicit InputsTab(TabHost& host);
    InputsTab(const InputsTab&) = delete;
    InputsTab& operator=(const InputsTab&) = delete;

    // ---- the shell's view of every tab
    QString title() const override;
    void build(QWidget* content) override;
    void on_close_request() override;
    std::vector<const QThread*> worker_handles() const override;

    // ---- what the technician does
    void read_input_indicators();
    // "Leer continuamente": a read every interval until the stop button or the close.
    void start_input_watch();
    void stop_input_watch();
    void send_selected_input_command();
    void send_raw_input_command();

    // ---- the effect of each event of the input workers; the window's pump calls these
    // (inputs_tab_apply.cpp)
    void apply(const ev::InputMask& e);
    void apply(const ev::InputStatus& e);
    void apply(const ev::InputReadFinished& e);
    void apply(const ev::InputCommandReply& e);
    void apply(const ev::InputCommandError& e);
    void apply(const ev::InputCommandFinished& e);
    void apply(const ev::InputWatchRead& e);
    void apply(const ev::InputWatchChange& e);
    void apply(const ev::InputWatchError& e);
    void apply(const ev::InputWatchFinished& e);

    // Starts a text command.
    using TextCommandStart = std::function<void(const QString& command)>;

  private:
    friend class TabProbe;

    // ---- layout (inputs_tab_layout.cpp)
    void _build_input_ui(QWidget* content);
    // The sections of the layout, top to bottom; each returns its frame.
    QWidget* _build_protocol_frame(QWidget* parent);
    QWidget* _build_destination_frame(QWidget* parent);
    QWidget* _build_read_row(QWidget* parent);
    QWidget* _build_text_commands_frame(QWidget* parent);
    QWidget* _build_indicators_frame(QWidget* parent);
    QWidget* _build_map_frame(QWidget* parent);
    // Connects a control's click to an operation it starts: the focus comes back to the control
    // once the action is over.
    void _on_click(QPushButton* control, ActionFocus& focus, void (InputsTab::*operation)());

    // ---- choices and enabling (inputs_tab_controls.cpp)
    void _input_protocol_changed();
    void _refresh_input_command_preview();
    void _input_command_selection_changed();
    void _set_input_command_controls(bool enabled);
    void _toggle_input_advanced_command();
    void _set_input_mask(int mask);
    // Enabling of the one read and of the continuous reading, by whether the latter runs.
    void _set_input_watch_controls(bool running);
    void _append_input_log(const QString& text);
    void _paint_indicator(QLabel* indicator, std::optional<bool> on);
    // Where the inputs are read from now: host, port and protocol.
    QString _input_destination() const;
    // Marks the mask shown old when it was read elsewhere, and repaints what shows it.
    void _follow_input_destination();
    void _show_input_age();

    // ---- what the operations validate and start (inputs_tab_operations.cpp)
    std::optional<InputConnectionSettings> _input_connection_settings();
    InputConnectionInput _typed_connection() const;
    void _show_failure(const ValidationFailure& failure);
    // What _start_input_text_command does by default: validates the destination and starts the
    // worker.
    void start_input_text_command(const QString& command);

    TabHost& host_;
    // Every text command starts through this entry, which the self-test replaces (through
    // TabProbe) with a recorder so that no card is contacted.
    TextCommandStart _start_input_text_command;
    // The workers' handles, empty until started; only the shell's start_worker sets them.
    QThread* input_read_thread = nullptr;
    QThread* input_command_thread = nullptr;
    QThread* input_watch_thread = nullptr;
    // The continuous reading's own stop: the stop button and the close request set it.
    StopSignal watch_stop_;
    // The read and the queries run independently, each with its own way back for the focus.
    ActionFocus read_focus_;
    ActionFocus query_focus_;
    QString indicator_font_;
    // Whether the mask shown is what the card says now.
    ShownReading inputs_shown_;
    // The read under way has shown a mask.
    bool read_answered_ = false;
};

}  // namespace velquor::app
