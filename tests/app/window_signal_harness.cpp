// The real window, built as the program builds it and with the program's own signal handling
// (close_on_terminating_signals, as main installs it), running a relay walk that it starts itself,
// for the process tests of the signals. It talks only to what its arguments name:
//
//   window_signal_harness --tcp modbus|text HOST PORT [--pause-ms N] [--timeout-ms N]
//       an Ethernet relay walk on the Ethernet outputs tab;
//   window_signal_harness --rtu PTY IDS [--pause-ms N]
//       an RTU relay walk over the cards IDS ("1,3") on the pseudo-terminal PTY, the only port
//       listed and opened.
//   --message-boxes (with either): the window's messages are its real message boxes, which wait
//       for a click as they do for a person.
//
// Standard output, one line each, flushed at once: "status: {text}" for every text the RTU and
// Ethernet status lines show, "dialog: {title} | {text}" for every message the window gives
// (answered as with Enter, without a box, unless --message-boxes), "released" once the window has
// gone, and "exit {code}" when the main loop has returned.
#include <QApplication>
#include <QStringList>
#include <QWidget>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/window/communication_tester_app.h"
#include "app/window/dialogs.h"
#include "app/window/program_options.h"
#include "app/window/signal_close.h"
#include "app/window/tab_probe.h"
#include "common/errors.h"
#include "rtu/serial_port.h"

namespace {

void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    using velquor::app::CommunicationTesterApp;
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList args = QApplication::arguments();
    const auto after = [&args](const QString& flag, int offset) {
        const qsizetype at = args.indexOf(flag);
        return at >= 0 && at + offset < args.size() ? args.at(at + offset) : QString();
    };
    const bool tcp = args.contains(QStringLiteral("--tcp"));
    const bool rtu = args.contains(QStringLiteral("--rtu"));
    if (tcp == rtu) {
        std::fputs("window_signal_harness: give --tcp or --rtu\n", stderr);
        return 2;
    }

    velquor::app::AppOptions options = velquor::app::program_options();
    const std::string pty = rtu ? after(QStringLiteral("--rtu"), 1).toStdString() : std::string();
    options.serial_available = true;
    options.list_ports = [pty] {
        return pty.empty() ? std::vector<std::string>{} : std::vector<std::string>{pty};
    };
    options.open_port = [pty](const std::string& name, int baud) {
        if (pty.empty() || name != pty) {
            throw velquor::SerialPortError("the harness opens no port but the one given");
        }
        return velquor::rtu::open_serial_port(name, baud);
    };
    options.screen_size = [] { return QSize(1920, 1080); };

    auto* window = new QWidget();
    QObject::connect(window, &QObject::destroyed, &application, &QApplication::quit);
    CommunicationTesterApp app(window, std::move(options));
    if (args.contains(QStringLiteral("--message-boxes"))) {
        app.dialog = velquor::app::message_box_dialogs(window);
    } else {
        app.dialog = [](velquor::app::DialogKind, const QString& title, const QString& text) {
            say(QStringLiteral("dialog: %1 | %2").arg(title, text));
            return true;
        };
    }
    probe(app.rtu).status_var.watch(
        [](const QString& text) { say(QStringLiteral("status: ") + text); });
    probe(app.outputs).tcp_status_var.watch([](const QString& text) {
        say(QStringLiteral("status: ") + text);
    });
    QObject::connect(window, &QObject::destroyed, [] { say(QStringLiteral("released")); });
    window->show();
    if (!velquor::app::close_on_terminating_signals(app)) {
        std::fputs("window_signal_harness: the signals could not be caught\n", stderr);
        return 2;
    }

    const QString pause = after(QStringLiteral("--pause-ms"), 1);
    if (tcp) {
        velquor::app::OutputsTab& tab = app.outputs;
        probe(tab).network_protocol_var.set(after(QStringLiteral("--tcp"), 1) ==
                                                    QStringLiteral("text")
                                                ? QStringLiteral("TCP de texto")
                                                : QStringLiteral("Modbus TCP"));
        velquor::app::TabProbe::network_selection_changed(tab);
        probe(tab).tcp_host_var.set(after(QStringLiteral("--tcp"), 2));
        probe(tab).tcp_port_var.set(after(QStringLiteral("--tcp"), 3));
        const QString timeout = after(QStringLiteral("--timeout-ms"), 1);
        if (!timeout.isEmpty()) {
            probe(tab).tcp_timeout_var.set(timeout);
        }
        if (!pause.isEmpty()) {
            probe(tab).tcp_pause_var.set(pause);
        }
        tab.start_tcp_sequence();
    } else {
        app.serial.set_open_wait(
            velquor::Seconds::zero());  // nothing on a pseudo-terminal needs to boot
        const QStringList ids = after(QStringLiteral("--rtu"), 2).split(QLatin1Char(','));
        for (qsizetype row = 0; row < ids.size(); ++row) {
            if (row > 0) {
                app.rtu.add_rtu_card();
            }
            probe(app.rtu).card_enabled_vars[static_cast<std::size_t>(row)].set(true);
            probe(app.rtu).card_id_vars[static_cast<std::size_t>(row)].set(ids[row]);
        }
        if (!pause.isEmpty()) {
            probe(app.rtu).pause_var.set(pause);
        }
        app.rtu.start_sequence();
    }
    const int code = application.exec();
    say(QStringLiteral("exit %1").arg(code));
    return code;
}
