#pragma once
// The "Ethernet · Salidas" tab: one relay card over Modbus TCP or the text protocol, its relay
// walk and manual actions, status and the Ethernet log. It owns the tab's bound values and
// widgets, its enabling rules, the operations behind its controls and what their events do to it;
// the rest of the window it reaches through its TabHost.
//
// Fields and operations keep the names the workers, the self-test and the tests use; they are
// public for them. UI thread only.

#include <QObject>
#include <QString>
#include <vector>

#include "app/bound_value.h"
#include "app/tab_host.h"
#include "procedures/events.h"

class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QThread;
class QWidget;

namespace velquor::app {

inline constexpr char TCP_DEFAULT_HOST[] = "192.168.0.10";
inline constexpr int TCP_DEFAULT_PORT = 502;

class OutputsTab : public QObject {
  public:
    explicit OutputsTab(TabHost& host);
    OutputsTab(const OutputsTab&) = delete;
    OutputsTab& operator=(const OutputsTab&) = delete;

    // ---- bound values and state the events write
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

    // ---- workers
    QThread* tcp_sequence_thread = nullptr;
    QThread* tcp_manual_thread = nullptr;
    bool tcp_sequence_running = false;

    // ---- widgets
    std::vector<QPushButton*> tcp_manual_buttons;
    QProgressBar* tcp_progress = nullptr;
    QPushButton* tcp_play_button = nullptr;
    QPushButton* tcp_stop_button = nullptr;
    QPlainTextEdit* tcp_log = nullptr;

    // ---- layout and enabling
    void _build_tcp_ui(QWidget* content);
    void _set_tcp_sequence_controls(bool running);
    void _set_tcp_manual_controls(bool enabled);
    void _refresh_tcp_buttons();
    // The Ethernet log pane.
    void _append_tcp_log(const QString& text);

    // ---- what the window asks of every tab
    // The effect of each event of the Ethernet relay workers; the window's pump calls these.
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
    // The close request: say so and lock the controls that start device traffic.
    void on_close_request();
    // The handles of this tab's workers, for the shutdown.
    std::vector<const QThread*> worker_handles() const;

  private:
    TabHost& host_;
};

}  // namespace velquor::app
