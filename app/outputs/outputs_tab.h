#pragma once
// The "Ethernet · Salidas" tab: one relay card over Modbus TCP or the text protocol. It holds the
// protocol choice (with one remembered port per protocol), the destination, the guided and free
// text commands, the walk settings, the eight manual relay buttons, start and stop, the status
// frame, the status line and the Ethernet log. It owns the tab's bound values and widgets, its
// enabling rules, the operations behind its controls (the relay walk and the manual actions, run
// by the worker bodies of procedures/) and what their events do to it; the rest of the window it
// reaches through its TabHost.
//
// What the technician sees and sets (OutputsTabParts) is the tab's own: only the tests' TabProbe
// reads it from outside. UI thread only.

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "app/kit/shown_reading.h"
#include "app/kit/tab.h"
#include "app/kit/tab_host.h"
#include "app/widgets/action_focus.h"
#include "app/widgets/bound_value.h"
#include "app/widgets/log_pane.h"
#include "procedures/events.h"
#include "procedures/tcp_settings.h"
#include "procedures/walk_report.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QThread;
class QWidget;

namespace velquor::app {

class TabProbe;
class TextLine;
class TrafficView;
class TextSpinBox;

// The Ethernet outputs tab's bound values, what it shows and its widgets.
struct OutputsTabParts {
    // ---- destination and protocol
    BoundText tcp_host_var{QLatin1String(TCP_DEFAULT_HOST)};
    BoundText network_protocol_var;
    BoundText tcp_port_var{QString::number(TCP_DEFAULT_PORT)};
    BoundText tcp_unit_id_var{QString::number(TCP_DEFAULT_UNIT_ID)};
    BoundText tcp_timeout_var{QString::number(TCP_DEFAULT_TIMEOUT_MS)};

    // ---- walk settings
    BoundText tcp_pause_var{QString::number(WALK_PAUSE_DEFAULT_MS)};
    BoundFlag tcp_repeat_var{true};
    BoundFlag tcp_turn_off_var{true};

    // ---- text commands
    BoundText command_choice_var;
    BoundText command_relay_var{QStringLiteral("1")};
    BoundText command_mask_var{QStringLiteral("0")};
    BoundText command_description_var;
    BoundText command_preview_var;
    BoundFlag command_advanced_var{false};
    BoundText raw_command_var{QStringLiteral("PING")};
    // The protocol choice and the text-command controls are locked while an action runs.
    bool network_controls_busy = false;

    // ---- relays, status and counters
    int tcp_mask = 0;
    BoundText tcp_mask_var{QStringLiteral("Mascara: 0x00")};
    BoundText tcp_health_var{QStringLiteral("Sin comprobar")};
    BoundText tcp_current_var{QStringLiteral("Detenido")};
    BoundText tcp_requests_var{QStringLiteral("0")};
    BoundText tcp_cycles_var{QStringLiteral("0")};
    BoundText tcp_errors_var{QStringLiteral("0")};
    BoundText tcp_status_var{QStringLiteral("Listo para probar %1:%2")
                                 .arg(QLatin1String(TCP_DEFAULT_HOST))
                                 .arg(TCP_DEFAULT_PORT)};

    // ---- what the enabling rules follow
    bool tcp_sequence_running = false;

    // ---- widgets
    QComboBox* network_protocol_combo = nullptr;
    QLineEdit* tcp_host_entry = nullptr;
    TextSpinBox* tcp_port_spin = nullptr;
    TextSpinBox* tcp_unit_id_spin = nullptr;
    TextSpinBox* tcp_timeout_spin = nullptr;
    QGroupBox* text_commands_frame = nullptr;
    QComboBox* command_combo = nullptr;
    QComboBox* command_relay_combo = nullptr;
    TextSpinBox* command_mask_spin = nullptr;
    QPushButton* command_send_button = nullptr;
    QCheckBox* command_advanced_check = nullptr;
    QWidget* raw_advanced_frame = nullptr;
    QLineEdit* raw_command_entry = nullptr;
    QPushButton* raw_send_button = nullptr;
    TextSpinBox* tcp_pause_spin = nullptr;
    QCheckBox* tcp_repeat_check = nullptr;
    QCheckBox* tcp_off_check = nullptr;
    // K1 to K8, in bit order.
    std::vector<QPushButton*> tcp_manual_buttons;
    TextLine* tcp_mask_line = nullptr;
    TextLine* tcp_health_line = nullptr;
    QPushButton* tcp_read_button = nullptr;
    QPushButton* tcp_all_off_button = nullptr;
    QPushButton* tcp_play_button = nullptr;
    QPushButton* tcp_stop_button = nullptr;
    // "Guardar informe…": enabled while the tab holds a finished walk's report and no walk runs.
    QPushButton* tcp_report_button = nullptr;
    QProgressBar* tcp_progress = nullptr;
    LogPane* tcp_log = nullptr;
    TrafficView* traffic_view = nullptr;
};

class OutputsTab : public QObject, public Tab, private OutputsTabParts {
  public:
    explicit OutputsTab(TabHost& host);
    OutputsTab(const OutputsTab&) = delete;
    OutputsTab& operator=(const OutputsTab&) = delete;

    // ---- the shell's view of every tab
    QString title() const override;
    void build(QWidget* content) override;
    void on_close_request() override;
    std::vector<const QThread*> worker_handles() const override;
    // "Tarjeta Ethernet 192.168.0.10:502".
    std::optional<QString> unconfirmed_switch_off_at_close() const override;

    // ---- what the technician does
    void start_tcp_sequence();
    void stop_tcp_sequence();
    void read_tcp_status();
    void toggle_tcp_manual_relay(int bit);
    void tcp_manual_all_off();
    void send_selected_tcp_command();
    void send_raw_tcp_command();
    // Saves the last finished walk's test report (PDF and JSON) where the user says.
    void save_tcp_walk_report();
    // Saves the Ethernet log's lines where the user says.
    void save_tcp_log();
    // The same of the Ethernet traffic view, as it stands.
    void save_tcp_traffic();

    // ---- the effect of each event of the Ethernet relay workers; the window's pump calls these
    // (outputs_tab_apply.cpp)
    void apply(const ev::TcpRelay& e);
    void apply(const ev::TcpMask& e);
    void apply(const ev::TcpSuccessful& e);
    void apply(const ev::TcpCycles& e);
    void apply(const ev::TcpErrors& e);
    void apply(const ev::TcpHealth& e);
    void apply(const ev::TcpStatus& e);
    void apply(const ev::TcpLog& e);
    void apply(const ev::TcpFatal& e);
    void apply(const ev::TcpSequenceFinished& e);
    void apply(const ev::TcpManualSuccess& e);
    void apply(const ev::TcpManualError& e);
    void apply(const ev::TcpRawReply& e);
    void apply(const ev::TcpManualFinished& e);

    // Every manual action starts through one entry: the action ("read", "toggle", "off" or
    // "raw"), the relay bit of a toggle and the command line of a raw action.
    using ManualCommandStart = std::function<void(const QString& action, std::optional<int> bit,
                                                  std::optional<QString> command)>;

  private:
    friend class TabProbe;

    // ---- layout (outputs_tab_layout.cpp)
    void _build_tcp_ui(QWidget* content);
    // The sections of the layout, top to bottom; each returns its frame.
    QWidget* _build_protocol_frame(QWidget* parent);
    QWidget* _build_destination_frame(QWidget* parent);
    QWidget* _build_text_commands_frame(QWidget* parent);
    QWidget* _build_walk_frame(QWidget* parent);
    QWidget* _build_manual_frame(QWidget* parent);
    QWidget* _build_start_stop(QWidget* parent);
    QWidget* _build_status_frame(QWidget* parent);
    // Connects a control's click to an operation it starts: the focus comes back to the control
    // once the action is over.
    void _on_click(QPushButton* control, void (OutputsTab::*operation)());

    // ---- choices, enabling and the log (outputs_tab_controls.cpp)
    void _network_selection_changed();
    void _update_network_controls(bool busy = false);
    void _refresh_command_preview();
    void _command_selection_changed();
    void _toggle_advanced_command();
    void _set_tcp_sequence_controls(bool running);
    void _set_tcp_manual_controls(bool enabled);
    void _refresh_tcp_buttons();
    // The card has just confirmed `mask`: the relays show it, current.
    void _show_confirmed_mask(int mask);
    // What the relays and the mask show stopped coming from the card.
    void _outdate_relays();
    // Where the relays are read from now: host, port and protocol.
    QString _tcp_destination() const;
    // The Ethernet log pane.
    void _append_tcp_log(const QString& text);
    // Saves `pane` as "Guardar registro…" does, under the file word `word`.
    void _save_pane(const LogPane& pane, const QString& word);
    // The status line, which keeps "Cerrando..." once the window is closing.
    void _show_tcp_status(const QString& text);
    // Logs the destination traffic now goes to, when it is not the one logged last.
    void _log_destination(const TcpConnectionSettings& settings);

    // ---- what the events show beyond their fields (outputs_tab_apply.cpp)
    // Shows the card's health text; one the line cannot hold goes whole into the log as well.
    void _show_health(const QString& text);
    // Shows a text of the program's own on the health line ("Falla o sin comunicacion"): no
    // reading of the card, so never old.
    void _show_health_note(const QString& text);

    // ---- what the operations validate and start (outputs_tab_operations.cpp)
    // The typed destination (and walk settings), or nothing after the dialog of the first value
    // refused.
    std::optional<TcpConnectionSettings> _tcp_connection_settings();
    std::optional<TcpSequenceSettings> _tcp_sequence_settings();
    // The real start: validates the destination, locks the controls and starts the worker.
    void _launch_tcp_manual_command(const QString& action, std::optional<int> bit,
                                    std::optional<QString> command);

    TabHost& host_;
    ActionFocus focus_;
    // Holds the real start (_launch_tcp_manual_command) unless the self-test puts a recorder in
    // its place (through TabProbe) to see what the send operations would start.
    ManualCommandStart _start_tcp_manual_command;
    // The port text last used with each protocol, as typed.
    std::map<QString, QString> network_ports;
    // The protocol whose port the port field holds now.
    QString network_previous_protocol;
    // The workers' handles, empty until started; only the shell's start_worker sets them.
    QThread* tcp_sequence_thread = nullptr;
    QThread* tcp_manual_thread = nullptr;
    // The walk's last failure text: the final switch-off may reconnect after it, and its
    // "Conectando a ..." must not be what the status line shows once the walk has ended.
    QString tcp_last_failure;
    // The card of the last walk started ("host:port"), and what its end left unconfirmed while
    // closing.
    QString walk_destination_;
    std::optional<QString> unconfirmed_at_close_;
    // The settings of the walk started last, and its test report once it has ended.
    std::optional<TcpSequenceSettings> tcp_walk_settings_;
    std::optional<WalkReport> tcp_walk_report_;
    // The destination the log named last.
    QString logged_destination_;
    // Whether the relays and the mask shown are what the card says now.
    ShownReading relays_shown_;
    // Whether the health shown is the card's now; one that names the relay mask (the text
    // protocol's STATUS line) turns old once the relays change after it.
    ShownReading health_shown_;
    bool health_names_mask_ = false;
};

}  // namespace velquor::app
