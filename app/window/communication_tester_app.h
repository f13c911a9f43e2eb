#pragma once
// The application object: the one main window that holds the three tabs. The window itself is a
// shell: the look, header and footer, the notebook, the event pump that hands each event to the
// tab it belongs to, the logs' shared writing, the orderly shutdown, the dialog seam and the
// worker bookkeeping. Each tab is an object of its own that owns its bound values, widgets,
// enabling rules and operations, and reaches the shell only through TabHost. The tabs' operations
// are public; what a tab shows is private, and tests read it through TabProbe (tab_probe.h);
// the shell's own steps (a pass of the pump, the close, the fit) are private too, and tests drive
// them through ShellProbe (shell_probe.h). The shell and the tabs include neither probe.
//
//   rtu      RtuTab      "RTU · Salidas"        app.rtu.start_sequence(), probe(app.rtu).port_var
//   outputs  OutputsTab  "Ethernet · Salidas"   app.outputs.read_tcp_status(),
//                                               probe(app.outputs).tcp_status_var
//   inputs   InputsTab   "Ethernet · Entradas"  app.inputs.read_input_indicators(),
//                                               probe(app.inputs).input_mask
//
// The shell's own fields keep the names the workers, the self-test and the tests use (events,
// scan_events, closing, stop_event, tcp_stop_event, close_abort, serial, dialog); they are public
// for them. Everything here is touched by the UI thread only; workers reach the window through
// `events` and `scan_events` alone.

#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/inputs/inputs_tab.h"
#include "app/kit/app_options.h"
#include "app/kit/tab.h"
#include "app/kit/tab_host.h"
#include "app/kit/traffic_view.h"
#include "app/outputs/outputs_tab.h"
#include "app/rtu/rtu_tab.h"
#include "app/window/dialogs.h"
#include "common/project_version.h"
#include "procedures/event_channel.h"
#include "procedures/events.h"
#include "procedures/shared_serial_port.h"
#include "procedures/stop_signal.h"

class QScrollArea;
class QTabWidget;
class QThread;
class QWheelEvent;
class QWidget;

namespace velquor::app {

// The product's name and version, as the build gives them to every program.
inline constexpr const auto& APP_NAME = PRODUCT_NAME;
inline constexpr const auto& APP_VERSION = PROJECT_VERSION;

class CommunicationTesterApp : public QObject {
  public:
    // The tabs, in tab order.
    using Tabs = std::tuple<RtuTab, OutputsTab, InputsTab>;
    static constexpr std::size_t TAB_COUNT = std::tuple_size_v<Tabs>;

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
    // The content frames of the tab pages, in tab order.
    std::array<QWidget*, TAB_COUNT> tab_contents{};

    // Shows the "Dependencia necesaria" warning 100 ms from now when this build runs without
    // its serial-port component. The entry point calls it once the window is built.
    void warn_if_serial_port_missing();

    // ---- dialogs: every modal message goes through here, and every question of where to save a
    // file through save_file_name; tests replace them.
    DialogSeam dialog;
    FileNameSeam save_file_name;
    // The form of a report's technician, work order and serial numbers.
    ReportFieldsSeam report_fields;

    // ---- event pump, logs, shutdown, and what the workers share
    EventChannel events;
    // The bus scan's events, which travel apart from the others; each pass takes both.
    ScanEventChannel scan_events;
    // Those of bringing the bus to one rate and of reading the inputs continuously, the same way.
    UnifyEventChannel unify_events;
    InputWatchEventChannel input_watch_events;
    bool closing = false;
    StopSignal stop_event;
    StopSignal tcp_stop_event;
    // Requested by the close request, so no Ethernet request outlives it by more than its grace.
    RequestAbort close_abort;
    // The frame traces the "Tráfico" views show; before the port, which reports to the first.
    TrafficTrace rtu_traffic;
    TrafficTrace ethernet_traffic;
    // The shared serial port and its lock.
    SharedSerialPort serial;

    // True once the pump has closed the port and let the window go.
    bool window_released() const { return window_released_; }

    // What the pump has done so far, for the measurements and the tests of its responsiveness.
    struct PumpStats {
        std::int64_t passes = 0;
        std::int64_t events_taken = 0;    // off the channel
        std::int64_t events_applied = 0;  // the others were overwritten within their pass
        std::int64_t largest_pass_events = 0;
        std::int64_t longest_pass_ns = 0;
    };
    const PumpStats& pump_stats() const { return pump_stats_; }

    // The options the window was built with.
    const AppOptions& options() const { return options_; }

    // How often, in this process, a tab asked the shell for something from a thread other than the
    // window's. Tabs take what their workers need on the UI thread before the start; a worker
    // that reaches the shell instead races with the close. The window tests check it stays 0.
    static std::int64_t host_calls_off_ui_thread();

  private:
    // The shell as its tabs see it.
    class Host final : public TabHost {
      public:
        explicit Host(CommunicationTesterApp& app) : app_(app) {}
        void show_error(const QString& title, const QString& text) override;
        void show_info(const QString& title, const QString& text) override;
        bool ask_yes_no(const QString& title, const QString& text) override;
        QString ask_save_file_name(const QString& title, const QString& file_name,
                                   const QString& filter) override;
        std::optional<ReportFieldsInput> ask_report_fields(
            const std::vector<int>& card_ids) override;
        void start_worker(QThread*& handle, std::function<void()> body) override;
        bool worker_alive(const QThread* handle) const override;
        EventChannel& events() override { return on_ui_thread(app_.events); }
        ScanEventChannel& scan_events() override { return on_ui_thread(app_.scan_events); }
        UnifyEventChannel& unify_events() override { return on_ui_thread(app_.unify_events); }
        InputWatchEventChannel& input_watch_events() override {
            return on_ui_thread(app_.input_watch_events);
        }
        StopSignal& stop_event() override { return on_ui_thread(app_.stop_event); }
        StopSignal& tcp_stop_event() override { return on_ui_thread(app_.tcp_stop_event); }
        const RequestAbort& close_abort() const override { return on_ui_thread(app_.close_abort); }
        bool closing() const override { return on_ui_thread(app_.closing); }
        SharedSerialPort& serial() override { return on_ui_thread(app_.serial); }
        TrafficTrace& rtu_traffic() override { return on_ui_thread(app_.rtu_traffic); }
        TrafficTrace& ethernet_traffic() override { return on_ui_thread(app_.ethernet_traffic); }
        void append_to_pane(LogPane* pane, const QString& text) override;
        const AppOptions& options() const override { return on_ui_thread(app_.options_); }

      private:
        // Counts a call from any thread but the window's, then hands `value` back.
        template <typename T>
        T& on_ui_thread(T& value) const {
            note_calling_thread();
            return value;
        }
        void note_calling_thread() const;

        CommunicationTesterApp& app_;
    };

    AppOptions options_;
    Host host_{*this};

    Tabs tabs_;
    // The same tabs as the shell sees each of them.
    std::array<Tab*, TAB_COUNT> tab_list_;

  public:
    // ---- the tabs by name
    RtuTab& rtu = std::get<RtuTab>(tabs_);
    OutputsTab& outputs = std::get<OutputsTab>(tabs_);
    InputsTab& inputs = std::get<InputsTab>(tabs_);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Tests, the self-test and the benchmarks drive the pump, the close and the fit through it.
    friend class ShellProbe;
    // The signal close (signal_close.h), on every platform through this one function.
    friend void make_close_request(CommunicationTesterApp& app);

    void _configure_style();
    void _load_brand_assets();
    void _build_ui();
    QWidget* _create_scrollable_tab(QWidget* page);
    // `screen` replaces the screen size (tests); by default the options' or the real one.
    void _fit_window_to_screen(std::optional<QSize> screen = std::nullopt);
    QString _resource_path(const QString& file_name) const;

    void _show_error(const QString& title, const QString& text);
    void _show_info(const QString& title, const QString& text);
    void _show_warning(const QString& title, const QString& text);
    bool _ask_yes_no(const QString& title, const QString& text);
    QString _ask_save_file_name(const QString& title, const QString& file_name,
                                const QString& filter);

    // One pass of the pump: takes what the workers posted and hands each event to its tab.
    void _process_events();
    void _append_to_pane(LogPane* pane, const QString& text);
    // The close request of the window's close button.
    void _on_close();
    // The close request of a terminating signal (a logout, a shutdown, kill): _on_close, except
    // that nobody may be there to answer a message box, so the last warning goes to standard
    // error and the window goes without waiting for a click.
    void _on_close_by_signal();
    bool _any_worker_alive() const;
    // Once the close has let every worker end and the port is closed: when a walk it stopped could
    // not confirm its final switch-off, a warning names the cards that may still have a relay on,
    // since the log that says so goes with the window.
    void _warn_of_unconfirmed_switch_off();

    // Hands one event to the tab that it belongs to.
    template <typename E>
    void _dispatch(const E& event);
    void _start_worker(QThread*& handle, std::function<void()> body);
    // Whether the thread of `handle` is still running. Once it has ended, everything its worker
    // did is visible to the UI thread (see worker_finished_).
    bool _worker_alive(const QThread* handle) const;
    bool _is_page_wheel_target(QObject* watched) const;
    void _on_page_wheel(QObject* watched, QWheelEvent* event);
    void _update_page(QScrollArea* area, QWidget* content);
    // Appends finished lines (each ending in a line break) to a pane and trims it.
    void _write_to_pane(LogPane* pane, QString entries);

    QTimer pump_timer_;
    // The folder of the last file saved, proposed for the next one; forgotten with the window.
    QString save_folder_;
    bool window_released_ = false;
    bool closing_by_signal_ = false;
    PumpStats pump_stats_;
    // While a pass applies its events, their log lines wait here, per pane, to be written at once.
    bool collecting_log_lines_ = false;
    std::vector<std::pair<LogPane*, QString>> pending_log_lines_;
    // The tab pages' scroll areas and their content frames, for the page wheel rule.
    std::vector<std::pair<QScrollArea*, QWidget*>> pages_;
    // Set by each worker started here as the last thing its body does. QThread's own join is
    // invisible to thread checkers (Qt synchronises it internally), so the UI thread reads this
    // flag after a worker has ended to order the worker's last writes before what follows
    // (closing the port, freeing the channel).
    std::unordered_map<const QThread*, std::shared_ptr<std::atomic<bool>>> worker_finished_;
};

}  // namespace velquor::app
