#pragma once
// The "RTU · Salidas" tab: connection and walk settings, the card rows with their manual relay
// control, the bus scan, the bus baud-rate change, counters, status line and the RTU log. It owns
// the tab's bound values and widgets, its enabling rules, the operations behind its controls (the
// relay walk, the manual commands, the bus scan, the baud change) and what their events do to it.
// Everything it shares with the rest of the window it reaches through its TabHost.
//
// What the technician sees and sets (RtuTabParts) is the tab's own: only the tests' TabProbe
// reads it from outside. UI thread only.

#include <QObject>
#include <QString>
#include <array>
#include <optional>
#include <unordered_set>
#include <vector>

#include "app/kit/tab.h"
#include "app/kit/tab_host.h"
#include "app/widgets/bound_value.h"
#include "app/widgets/log_pane.h"
#include "procedures/events.h"
#include "procedures/rtu_settings.h"
#include "procedures/rtu_validation.h"
#include "procedures/scan_settings.h"
#include "procedures/unify_settings.h"
#include "procedures/walk_report.h"

class QCheckBox;
class QComboBox;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QScrollBar;
class QThread;
class QWheelEvent;
class QWidget;

namespace velquor::app {

class TextSpinBox;
class TabProbe;
class TrafficView;

inline constexpr int DEFAULT_VISIBLE_CARD_COUNT = 1;
// Minimum widths in pixels of the card grid's 13 columns: Sec., Tarjeta, ID, K1..K8, Accion,
// Estado.
inline constexpr std::array<int, 13> RTU_MANUAL_COLUMN_WIDTHS = {60, 72, 82, 64, 64,  64, 64,
                                                                 64, 64, 64, 64, 132, 154};

// The RTU tab's bound values, what it shows and its widgets.
struct RtuTabParts {
    // ---- bound values
    BoundText port_var{QString()};
    BoundText baud_var{QString::number(RTU_DEFAULT_BAUD_RATE)};
    BoundText target_baud_var{QString::number(RTU_DEFAULT_TARGET_BAUD_RATE)};
    BoundText baud_change_status_var{QStringLiteral("Baud de las tarjetas sin verificar")};
    BoundText pause_var{QString::number(WALK_PAUSE_DEFAULT_MS)};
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

    // ---- what the enabling rules follow
    bool sequence_running = false;
    bool baud_change_running = false;
    bool scan_running = false;
    bool unify_running = false;

    // ---- widgets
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
    QPushButton* scan_button = nullptr;
    // "Llevar todas a {rate} bit/s", the rate that of "Cambiar todo el bus a:": enabled once the
    // rows hold the cards of a scan and no RTU worker runs.
    QPushButton* unify_button = nullptr;
    QScrollArea* manual_canvas = nullptr;
    QScrollBar* manual_scrollbar = nullptr;
    QWidget* manual_rows_frame = nullptr;
    QPushButton* play_button = nullptr;
    QPushButton* stop_button = nullptr;
    // "Guardar informe…": enabled while the tab holds a finished walk's report and no walk runs.
    QPushButton* report_button = nullptr;
    QProgressBar* progress = nullptr;
    LogPane* log = nullptr;
    TrafficView* traffic_view = nullptr;
};

class RtuTab : public QObject, public Tab, private RtuTabParts {
  public:
    explicit RtuTab(TabHost& host);
    RtuTab(const RtuTab&) = delete;
    RtuTab& operator=(const RtuTab&) = delete;

    // ---- the shell's view of every tab
    QString title() const override;
    void build(QWidget* content) override;
    void on_close_request() override;
    std::vector<const QThread*> worker_handles() const override;
    // "Bus RTU COM3: IDs 1, 2".
    std::optional<QString> unconfirmed_switch_off_at_close() const override;

    // ---- what the technician does
    void refresh_ports();
    void add_rtu_card(bool initial = false);
    void start_sequence();
    void stop_sequence();
    void toggle_manual_relay(int index, int bit);
    void manual_all_off(int index);
    void start_baud_change();
    // Saves the last finished walk's test report (PDF and JSON) where the user says.
    void save_walk_report();
    // Saves the RTU log's lines where the user says.
    void save_rtu_log();
    // The same of the bus's traffic view, as it stands.
    void save_rtu_traffic();
    // "Buscar tarjetas": which IDs answer on the bus, at which rates. The stop button stops it.
    void start_scan();
    void stop_scan();
    // "Llevar todas a {rate} bit/s": the cards the last scan put in the rows, each group of one
    // rate moved in turn to the rate of "Cambiar todo el bus a:", after a question ("No" the
    // default). The stop button stops it between two groups.
    void start_unify();
    void stop_unify();

    // ---- the effect of each event of the RTU workers; the window's pump calls these
    // (rtu_tab_apply.cpp)
    void apply(const ev::Relay& e);
    void apply(const ev::Mask& e);
    void apply(const ev::Successful& e);
    void apply(const ev::Cycles& e);
    void apply(const ev::Errors& e);
    void apply(const ev::Status& e);
    void apply(const ev::Log& e);
    void apply(const ev::Fatal& e);
    void apply(const ev::SequenceFinished& e);
    void apply(const ev::ManualSuccess& e);
    void apply(const ev::ManualError& e);
    void apply(const ev::ManualFinished& e);
    void apply(const ev::BaudChangeProgress& e);
    void apply(const ev::BaudActive& e);
    void apply(const ev::BaudChangeSuccess& e);
    void apply(const ev::BaudChangeError& e);
    void apply(const ev::BaudChangeFinished& e);
    void apply(const ev::ScanProbe& e);
    void apply(const ev::ScanFound& e);
    void apply(const ev::ScanRefused& e);
    void apply(const ev::ScanError& e);
    void apply(const ev::ScanFinished& e);
    void apply(const ev::UnifyGroupMoved& e);
    void apply(const ev::UnifySuccess& e);
    void apply(const ev::UnifyError& e);
    void apply(const ev::UnifyFinished& e);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    friend class TabProbe;

    // ---- layout (rtu_tab_layout.cpp)
    void _build_rtu_ui(QWidget* content);
    // The sections of the layout, top to bottom; each returns its frame.
    QWidget* _build_connection_frame(QWidget* parent);
    QWidget* _build_cards_frame(QWidget* parent);
    QWidget* _build_start_stop(QWidget* parent);
    QWidget* _build_status_frame(QWidget* parent);

    // ---- the card rows, their scrolling and their relay buttons (rtu_tab_cards.cpp)
    void _finish_adding_rtu_card();
    void _update_manual_scrollregion();
    void _resize_manual_canvas_window();
    void _bind_manual_scroll(QWidget* widget);
    void _on_manual_mousewheel(QWheelEvent* event);
    void _refresh_all_manual_buttons();
    void _refresh_card_buttons(int index);

    // ---- enabling and the log (rtu_tab_controls.cpp)
    void _set_sequence_controls(bool running);
    void _set_manual_controls(bool wanted);
    void _set_baud_change_controls(bool running);
    // The RTU log pane.
    void _append_log(const QString& text);
    // Saves `pane` as "Guardar registro…" does, under the file word `word`.
    void _save_pane(const LogPane& pane, const QString& word);
    // The status line, which keeps "Cerrando..." once the window is closing.
    void _show_status(const QString& text);

    // ---- what the operations validate (rtu_tab_operations.cpp)
    void _on_baud_selected();
    // Without the serial-port component, says so in a dialog and gives false.
    bool _serial_component_present();
    // The port and the rate as the fields hold them, and the enabled rows' ID texts.
    RtuLineInput _line_input() const;
    std::vector<CardIdText> _enabled_rows() const;
    std::optional<SequenceSettings> _sequence_settings();
    void _start_manual_command(int index, int mask);
    std::optional<ScanSettings> _scan_settings();
    // After a scan: asks whether the cards found go in the rows, and puts them there on a yes.
    // `partial`: the scan ended before it tried every pair, stopped or failed.
    void _offer_found_cards(std::vector<ev::ScanCard> cards, std::optional<QString> partial);
    // Tells on each row the rate its card answered the scan at, while the bus is the scan's and
    // the row keeps its ID; on other rows, nothing.
    void _show_scan_rates();
    // The question of bringing `cards` to the rate of "Cambiar todo el bus a:", then the move on a
    // yes.
    void _unify(std::vector<UnifyCard> cards);
    // Whether no RTU worker runs nor the window closes, so the rows and the port are free.
    bool _rtu_idle() const;
    // Shows exactly `count` rows, adding or taking away rows at the end.
    void _show_card_rows(int count);
    void _remove_last_rtu_card();
    // The validated record, or nothing after the refusal's error dialog.
    template <class T>
    std::optional<T> _accepted(const Validated<T>& result) {
        if (!result) {
            return _refused(result.failure());
        }
        return *result;
    }
    std::nullopt_t _refused(const ValidationFailure& failure);

    TabHost& host_;
    // The workers' handles, empty until started; only the shell's start_worker sets them.
    QThread* sequence_thread = nullptr;
    QThread* manual_thread = nullptr;
    QThread* baud_change_thread = nullptr;
    QThread* scan_thread = nullptr;
    QThread* unify_thread = nullptr;
    // The cards of the scan whose cards are in the rows, at the rate each answers at as far as the
    // tab knows; empty until then.
    std::vector<UnifyCard> scanned_cards_;
    // What a scan from the window tries besides every bus rate: every ID, with the usual margin.
    // Tests narrow the IDs and widen the margin through TabProbe, for a quick scan that a loaded
    // machine cannot make miss a card.
    std::vector<int> scan_ids_;
    int scan_margin_ms_ = SCAN_MARGIN_MS;
    // The rows a mixed-rate scan filled: each row's ID and the rate it answered at (none: 0), and
    // the bus (port and rate) they were found on.
    std::array<std::pair<int, int>, CARD_COUNT> scan_rates_{};
    QString scan_rates_bus_;
    // The port of the last walk started, and what its end left unconfirmed while closing.
    QString walk_port_;
    // The settings of the walk started last, and its test report once it has ended.
    std::optional<SequenceSettings> walk_settings_;
    std::optional<WalkReport> walk_report_;
    std::optional<QString> unconfirmed_at_close_;
    // Widgets whose wheel scrolls the card list.
    std::unordered_set<QObject*> manual_scroll_targets_;
};

}  // namespace velquor::app
