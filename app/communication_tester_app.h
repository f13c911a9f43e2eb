#pragma once
// The application object: the one main window with its three tabs, every piece of UI state, the
// worker bookkeeping, the event pump that applies what workers report, the two logs and the
// orderly shutdown. Everything here is touched by the UI thread only; workers reach the window
// through `events` alone.
//
// Fields and operations keep the names the rest of the program (start operations, workers, the
// self-test) uses, and are public for them and for the tests.

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/app_options.h"
#include "app/bound_value.h"
#include "app/dialogs.h"
#include "procedures/event_channel.h"
#include "procedures/events.h"
#include "procedures/rtu_settings.h"
#include "procedures/shared_serial_port.h"
#include "procedures/stop_signal.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QScrollBar;
class QTabWidget;
class QThread;
class QWheelEvent;
class QWidget;

namespace velquor::app {

class TextSpinBox;

inline constexpr char APP_NAME[] = "Velquor Communication Tester";
inline constexpr char APP_VERSION[] = "2.7.4";

inline constexpr int DEFAULT_VISIBLE_CARD_COUNT = 1;
// Minimum widths in pixels of the card grid's 13 columns: Sec., Tarjeta, ID, K1..K8, Accion,
// Estado.
inline constexpr std::array<int, 13> RTU_MANUAL_COLUMN_WIDTHS = {60, 72, 82, 64, 64,  64, 64,
                                                                 64, 64, 64, 64, 132, 154};

inline constexpr char TCP_DEFAULT_HOST[] = "192.168.0.10";
inline constexpr int TCP_DEFAULT_PORT = 502;

class CommunicationTesterApp : public QObject {
  public:
    // Builds the whole window on `root` (which the application object does not own; the pump
    // deletes it at shutdown) and arms the event pump.
    CommunicationTesterApp(QWidget* root, AppOptions options);
    ~CommunicationTesterApp() override;
    CommunicationTesterApp(const CommunicationTesterApp&) = delete;
    CommunicationTesterApp& operator=(const CommunicationTesterApp&) = delete;

    // ---- main window and look
    QWidget* root;
    QImage logo_image;
    QImage app_icon_image;
    QTabWidget* notebook = nullptr;
    // The content frames of the three tab pages, in tab order.
    std::array<QWidget*, 3> tab_contents{};

    void _configure_style();
    void _load_brand_assets();
    void _build_ui();
    QWidget* _create_scrollable_tab(QWidget* page);
    // `screen` replaces the screen size (tests); by default the options' or the real one.
    void _fit_window_to_screen(std::optional<QSize> screen = std::nullopt);
    QString _resource_path(const QString& file_name) const;

    // Shows the "Dependencia necesaria" warning 100 ms from now when this build runs without
    // its serial-port component. The entry point calls it once the window is built.
    void warn_if_serial_port_missing();

    // ---- dialogs: every modal message goes through here; tests replace it.
    DialogSeam dialog;
    void _show_error(const QString& title, const QString& text);
    void _show_info(const QString& title, const QString& text);
    void _show_warning(const QString& title, const QString& text);
    bool _ask_yes_no(const QString& title, const QString& text);

    // ---- event pump, logs, shutdown
    EventChannel events;
    bool closing = false;
    StopSignal stop_event;
    StopSignal tcp_stop_event;
    // Worker handles: empty until a worker starts; alive while set and running.
    QThread* sequence_thread = nullptr;
    QThread* manual_thread = nullptr;
    QThread* baud_change_thread = nullptr;
    QThread* tcp_sequence_thread = nullptr;
    QThread* tcp_manual_thread = nullptr;
    QThread* input_read_thread = nullptr;
    QThread* input_command_thread = nullptr;
    bool sequence_running = false;
    bool baud_change_running = false;
    bool tcp_sequence_running = false;
    bool input_command_busy = false;
    // The shared serial port and its lock.
    SharedSerialPort serial;

    void _process_events();
    void _append_log(const QString& text);
    void _append_tcp_log(const QString& text);
    void _on_close();
    bool _any_worker_alive() const;
    // True once the pump has closed the port and let the window go.
    bool window_released() const { return window_released_; }

    // ---- RTU tab state
    BoundText port_var{QString()};
    BoundText baud_var{QStringLiteral("9600")};
    BoundText target_baud_var{QStringLiteral("19200")};
    BoundText baud_change_status_var{QStringLiteral("Baud de las tarjetas sin verificar")};
    BoundText pause_var{QStringLiteral("500")};
    BoundFlag repeat_var{true};
    BoundFlag turn_off_var{true};
    std::array<BoundFlag, CARD_COUNT> card_enabled_vars;
    std::array<BoundText, CARD_COUNT> card_id_vars;
    std::array<BoundText, CARD_COUNT> card_mask_vars;
    std::array<int, CARD_COUNT> card_masks{};
    BoundText current_var{QStringLiteral("Detenido")};
    BoundText requests_var{QStringLiteral("0")};
    BoundText cycles_var{QStringLiteral("0")};
    BoundText errors_var{QStringLiteral("0")};
    BoundText status_var{QStringLiteral("Seleccione el puerto del adaptador RS485")};
    int visible_card_count = 0;
    BoundText cards_count_var;

    // ---- RTU tab widgets
    std::vector<QCheckBox*> card_enable_checks;
    std::vector<TextSpinBox*> card_id_spins;
    std::vector<std::array<QPushButton*, RELAY_COUNT>> manual_buttons;
    std::vector<QPushButton*> all_off_buttons;
    std::vector<std::array<QWidget*, 13>> card_row_widgets;
    QComboBox* port_combo = nullptr;
    QPushButton* refresh_button = nullptr;
    QComboBox* baud_combo = nullptr;
    QComboBox* target_baud_combo = nullptr;
    QPushButton* change_baud_button = nullptr;
    TextSpinBox* pause_spin = nullptr;
    QCheckBox* repeat_check = nullptr;
    QCheckBox* off_check = nullptr;
    QPushButton* add_card_button = nullptr;
    QScrollArea* manual_canvas = nullptr;
    QScrollBar* manual_scrollbar = nullptr;
    QWidget* manual_rows_frame = nullptr;
    QPushButton* play_button = nullptr;
    QPushButton* stop_button = nullptr;
    QProgressBar* progress = nullptr;
    QPlainTextEdit* log = nullptr;

    void _build_rtu_ui(QWidget* content);
    void add_rtu_card(bool initial = false);
    void _finish_adding_rtu_card();
    void _update_manual_scrollregion();
    void _resize_manual_canvas_window();
    void _bind_manual_scroll(QWidget* widget);
    void _on_manual_mousewheel(QWheelEvent* event);
    void _set_sequence_controls(bool running);
    void _set_manual_controls(bool enabled);
    void _set_baud_change_controls(bool running);
    void _refresh_all_manual_buttons();
    void _refresh_card_buttons(int index);

    // ---- RTU operations behind the tab's controls (rtu_operations.cpp)
    void refresh_ports();
    void _on_baud_selected();
    std::optional<QString> _selected_port();
    std::optional<int> _selected_baud_rate();
    std::optional<int> _selected_target_baud_rate();
    std::optional<int> _card_id(int index);
    std::optional<SequenceSettings> _sequence_settings();
    void start_sequence();
    void stop_sequence();
    void toggle_manual_relay(int index, int bit);
    void manual_all_off(int index);
    void _start_manual_command(int index, int mask);
    std::optional<std::vector<CardConfig>> _baud_change_cards();
    void start_baud_change();

    // ---- Ethernet outputs tab: the state the pump writes. The tab's own widgets are built by
    // _build_tcp_ui; until then the few the pump and the shutdown reach exist unplaced.
    BoundText tcp_status_var{QStringLiteral("Listo para probar %1:%2")
                                 .arg(QLatin1String(TCP_DEFAULT_HOST))
                                 .arg(TCP_DEFAULT_PORT)};
    BoundText tcp_health_var{QStringLiteral("Sin comprobar")};
    BoundText tcp_current_var{QStringLiteral("Detenido")};
    BoundText tcp_requests_var{QStringLiteral("0")};
    BoundText tcp_cycles_var{QStringLiteral("0")};
    BoundText tcp_errors_var{QStringLiteral("0")};
    int tcp_mask = 0;
    BoundText tcp_mask_var{QStringLiteral("Mascara: 0x00")};
    std::vector<QPushButton*> tcp_manual_buttons;
    QProgressBar* tcp_progress = nullptr;
    QPushButton* tcp_play_button = nullptr;
    QPushButton* tcp_stop_button = nullptr;
    QPlainTextEdit* tcp_log = nullptr;

    void _build_tcp_ui(QWidget* content);
    void _set_tcp_sequence_controls(bool running);
    void _set_tcp_manual_controls(bool enabled);
    void _refresh_tcp_buttons();

    // ---- Ethernet inputs tab: the state the pump writes.
    BoundText input_status_var{QStringLiteral("Modbus TCP · solo lectura")};
    BoundText input_command_response_var{QStringLiteral("Respuesta: —")};
    int input_mask = 0;
    QPushButton* input_read_button = nullptr;

    void _build_input_ui(QWidget* content);
    void _set_input_mask(int mask);
    void _set_input_command_controls(bool enabled);

    // The options the window was built with.
    const AppOptions& options() const { return options_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void _apply(const ev::Relay& e);
    void _apply(const ev::Mask& e);
    void _apply(const ev::Successful& e);
    void _apply(const ev::Cycles& e);
    void _apply(const ev::Errors& e);
    void _apply(const ev::Status& e);
    void _apply(const ev::Log& e);
    void _apply(const ev::Fatal& e);
    void _apply(const ev::SequenceFinished& e);
    void _apply(const ev::ManualSuccess& e);
    void _apply(const ev::ManualError& e);
    void _apply(const ev::ManualFinished& e);
    void _apply(const ev::BaudChangeProgress& e);
    void _apply(const ev::BaudActive& e);
    void _apply(const ev::BaudChangeSuccess& e);
    void _apply(const ev::BaudChangeError& e);
    void _apply(const ev::BaudChangeFinished& e);
    void _apply(const ev::TcpRelay& e);
    void _apply(const ev::TcpMask& e);
    void _apply(const ev::TcpSuccessful& e);
    void _apply(const ev::TcpCycles& e);
    void _apply(const ev::TcpErrors& e);
    void _apply(const ev::TcpHealth& e);
    void _apply(const ev::TcpStatus& e);
    void _apply(const ev::TcpLog& e);
    void _apply(const ev::TcpFatal& e);
    void _apply(const ev::TcpSequenceFinished& e);
    void _apply(const ev::TcpManualSuccess& e);
    void _apply(const ev::TcpManualError& e);
    void _apply(const ev::TcpRawReply& e);
    void _apply(const ev::TcpManualFinished& e);
    void _apply(const ev::InputMask& e);
    void _apply(const ev::InputStatus& e);
    void _apply(const ev::InputReadFinished& e);
    void _apply(const ev::InputCommandReply& e);
    void _apply(const ev::InputCommandError& e);
    void _apply(const ev::InputCommandFinished& e);

    void _append_to_pane(QPlainTextEdit* pane, const QString& text);
    // Starts `body` on a new worker thread and makes `handle` refer to it.
    void _start_worker(QThread*& handle, std::function<void()> body);
    // Whether the thread of `handle` is still running. Once it has ended, everything its worker
    // did is visible to the UI thread (see worker_finished_).
    bool _worker_alive(const QThread* handle) const;
    std::optional<int> _validated_rate(const BoundText& var, const QString& title);
    // The enabled rows with their validated, distinct IDs, or nothing after a dialog.
    std::optional<std::vector<CardConfig>> _enabled_cards(const QString& empty_title,
                                                          const QString& empty_text);
    bool _is_page_wheel_target(QObject* watched) const;
    void _on_page_wheel(QObject* watched, QWheelEvent* event);
    void _update_page(QScrollArea* area, QWidget* content);

    AppOptions options_;
    QTimer pump_timer_;
    bool window_released_ = false;
    // The tab pages' scroll areas and their content frames, for the page wheel rule.
    std::vector<std::pair<QScrollArea*, QWidget*>> pages_;
    // Set by each worker started here as the last thing its body does. QThread's own join is
    // invisible to thread checkers (Qt synchronises it internally), so the UI thread reads this
    // flag after a worker has ended to order the worker's last writes before what follows
    // (closing the port, freeing the channel).
    std::unordered_map<const QThread*, std::shared_ptr<std::atomic<bool>>> worker_finished_;
    // Widgets whose wheel scrolls the card list.
    std::unordered_set<QObject*> manual_scroll_targets_;
};

// Two upper-case hexadecimal digits, zero-padded: 5 gives "05".
QString hex2(int value);

// Slave IDs in decimal joined by a comma and a blank: "3, 7".
QString join_ids(const std::vector<int>& ids);

}  // namespace velquor::app
