// A probe of the real window for documentation and measurements, never for a technician: it
// builds the window exactly as the program does, except that the port list is a fixed pair of
// Windows-style names and no port is ever opened, and then
//   --screenshot FILE [--rows N]  saves a picture of the window with N card rows (default 1);
//   --first-pass                  prints the wall-clock time at which the first pump pass ran;
//   --idle                        just keeps the window open (for CPU measurements).
//   --screenshot FILE --rows N --walk-for S
//                                 runs a relay walk for S seconds over N simulated cards on a
//                                 pseudo-terminal (the only port listed and opened) before the
//                                 picture, to show the tab at work.
//   --port PATH                   as the program's option; PATH (say, the bus of velquor-card-sim)
//                                 is then the only port listed and opened, and a walk runs on it.
//   --screenshot FILE --question  asks the bus baud-change question in the program's own message
//                                 box and saves the screen with the box over the window (then
//                                 answers "No": nothing starts).
//   --screenshot FILE --scan      runs "Buscar tarjetas" on the port given with --port (say, a
//                                 mixed-rate bus of velquor-card-sim) and saves the screen with
//                                 the question about the cards found over the window (then
//                                 answers "Sí": the rows take the cards).
//   --screenshot FILE --scan --unify
//                                 the same, the rows question answered "Sí" unseen, and saves
//                                 the screen with the question that follows on a bus at several
//                                 rates, "Llevar todas a {rate} bit/s" (then answers "No").
//   --screenshot FILE --inputs modbus|text|watch|old
//                                 shows the inputs tab after a read of a simulated Modbus TCP input
//                                 card, or after a guided query of a simulated text input card,
//                                 or reading continuously, all on 127.0.0.1; old: after a good
//                                 read and then a read of the same card gone (refused), with the
//                                 tooltip of an indicator shown (the screen is photographed,
//                                 tooltip included).
//   --screenshot FILE --report-form
//                                 saves the screen with the form "Guardar informe…" asks first
//                                 (the technician, the work order, three cards' serial numbers)
//                                 over the window, then cancels it.
//   --tab N                       shows tab N (0: RTU, 1: Ethernet outputs, 2: Ethernet inputs).
//   --text-commands               on the Ethernet outputs tab: the text protocol, a guided relay
//                                 command chosen and the free-command frame open.
//   --tcp-walk-for S              runs an Ethernet relay walk for S seconds against a simulated
//                                 Modbus TCP relay card on 127.0.0.1 before the picture.
//   --long-reply                  with --tcp-walk-for: the card speaks the text protocol and every
//                                 STATUS line it sends is 250 characters long.
//   --relays-old                  on the Ethernet outputs tab: K3 switched on a simulated text
//   relay
//                                 card on 127.0.0.1, then a read of the same card gone (refused):
//                                 the relays and the mask shown muted.
//   --size WxH                    gives the window this size (not maximised) before the picture.
//   --traffic                     opens the "Tráfico" view of the tab shown (the RTU bus's on tab
//                                 0, the Ethernet one on the others) and scrolls the page to it.
//   --ended                       with --walk-for S: stops the walk after S seconds and takes the
//                                 picture once it has ended, its closing line in the log.
//   --focus-start                 gives the keyboard focus to the RTU tab's "Iniciar prueba".
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStringList>
#include <QTabWidget>
#include <QTimer>
#include <QToolTip>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/kit/traffic_view.h"
#include "app/window/communication_tester_app.h"
#include "app/window/program_options.h"
#include "app/window/qt_translations.h"
#include "app/window/signal_close.h"
#include "app/window/tab_probe.h"
#include "common/errors.h"
#include "rtu/serial_port.h"
#if VELQUOR_PROBE_HAS_SIMULATED_BUS
#include "sim/rtu/simulated_rtu_bus.h"
#endif
#if VELQUOR_PROBE_HAS_SIMULATED_CARDS
#include "sim/net/modbus_tcp_card.h"
#include "sim/net/text_tcp_card.h"
#endif

namespace {

using velquor::app::CommunicationTesterApp;
using velquor::app::TabProbe;

// The probe's command line: flags, and the value after a flag.
class Arguments {
  public:
    explicit Arguments(QStringList args) : args_(std::move(args)) {}
    const QStringList& all() const { return args_; }
    bool has(const QString& flag) const { return args_.contains(flag); }
    QString value_after(const QString& flag, const QString& fallback) const {
        const qsizetype at = args_.indexOf(flag);
        return at >= 0 && at + 1 < args_.size() ? args_.at(at + 1) : fallback;
    }
    double seconds_after(const QString& flag) const {
        return value_after(flag, QStringLiteral("0")).toDouble();
    }
    int rows() const { return value_after(QStringLiteral("--rows"), QStringLiteral("1")).toInt(); }

  private:
    QStringList args_;
};

// The program's options, except that the port list is a fixed pair of names and no port opens but
// the one given with --port.
velquor::app::AppOptions probe_options(const Arguments& args) {
    velquor::app::AppOptions options = velquor::app::program_options(args.all());
    const std::string given_port = options.given_port;
    options.list_ports = [given_port] {
        return given_port.empty() ? std::vector<std::string>{"COM3", "COM4"}
                                  : std::vector<std::string>{};
    };
    options.open_port = [given_port](const std::string& name,
                                     int baud) -> std::unique_ptr<velquor::rtu::SerialPort> {
        if (given_port.empty() || name != given_port) {
            throw velquor::SerialPortError("the window probe opens no port but the one given");
        }
        return velquor::rtu::open_serial_port(name, baud);
    };
    return options;
}

#if VELQUOR_PROBE_HAS_SIMULATED_BUS
// A bus of `cards` simulated cards on a pseudo-terminal, made the only port listed and opened.
std::unique_ptr<velquor::sim::SimulatedRtuBus> simulated_bus(int cards,
                                                             velquor::app::AppOptions& options) {
    auto bus = std::make_unique<velquor::sim::SimulatedRtuBus>();
    for (int id = 1; id <= cards; ++id) {
        bus->add_card({.slave_id = id});
    }
    const std::string pty = bus->port_path();
    options.list_ports = [pty] { return std::vector<std::string>{pty}; };
    options.open_port = [pty](const std::string& name, int baud) {
        if (name != pty) {
            throw velquor::SerialPortError("the window probe opens only its simulated bus");
        }
        return velquor::rtu::open_serial_port(name, baud);
    };
    return bus;
}
#endif

// --first-pass: prints when the first pump pass ran, then ends.
int first_pass(QApplication& application, CommunicationTesterApp& app) {
    // The first pass applies whatever is queued; a status text queued now marks it.
    probe(app.rtu).status_var.watch([](const QString& text) {
        if (text == QStringLiteral("probe")) {
            std::printf("first-pass-epoch-ms %lld\n",
                        static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
            std::fflush(stdout);
            QTimer::singleShot(0, [] { QApplication::exit(0); });
        }
    });
    app.events.put(velquor::ev::Status{"probe"});
    return application.exec();
}

// --text-commands: the text protocol, a guided relay command chosen and the free-command frame
// open on the Ethernet outputs tab.
void show_text_commands(CommunicationTesterApp& app) {
    velquor::app::OutputsTab& outputs = app.outputs;
    app.notebook->setCurrentIndex(1);
    probe(outputs).network_protocol_var.set(QStringLiteral("TCP de texto"));
    TabProbe::network_selection_changed(outputs);
    probe(outputs).command_choice_var.set(QStringLiteral("Activar un rele"));
    TabProbe::command_selection_changed(outputs);
    probe(outputs).command_relay_var.set(QStringLiteral("3"));
    probe(outputs).command_advanced_var.set(true);
    TabProbe::toggle_advanced_command(outputs);
    probe(outputs).raw_command_var.set(QStringLiteral("GET 3"));
}

#if VELQUOR_PROBE_HAS_SIMULATED_CARDS
// The simulated cards of a picture, on 127.0.0.1; they answer until the picture is taken.
struct SimulatedCards {
    std::unique_ptr<velquor::sim::ModbusTcpCard> modbus_inputs;
    std::unique_ptr<velquor::sim::TextTcpCard> text_inputs;
    std::unique_ptr<velquor::sim::ModbusTcpCard> relay;
    std::unique_ptr<velquor::sim::TextTcpCard> text_relay;
};

// --inputs modbus|text|watch: a read of a simulated Modbus TCP input card, a guided query of a
// simulated text input card, or "Leer continuamente" on the Modbus card while two of its inputs
// change.
void read_inputs(CommunicationTesterApp& app, const QString& kind, SimulatedCards& cards) {
    velquor::app::InputsTab& tab = app.inputs;
    app.notebook->setCurrentIndex(2);
    probe(tab).input_host_var.set(QStringLiteral("127.0.0.1"));
    if (kind == QStringLiteral("text")) {
        cards.text_inputs =
            std::make_unique<velquor::sim::TextTcpCard>(velquor::sim::TextCardKind::input);
        cards.text_inputs->set_mask(0x25);
        probe(tab).input_protocol_var.set(QStringLiteral("TCP de texto"));
        TabProbe::input_protocol_changed(tab);
        probe(tab).input_port_var.set(QString::number(cards.text_inputs->port()));
        probe(tab).input_command_choice_var.set(QStringLiteral("Consultar una entrada"));
        probe(tab).input_command_number_var.set(QStringLiteral("3"));
        TabProbe::input_command_selection_changed(tab);
        probe(tab).input_command_advanced_var.set(true);
        TabProbe::toggle_input_advanced_command(tab);
        tab.send_selected_input_command();
    } else {
        cards.modbus_inputs =
            std::make_unique<velquor::sim::ModbusTcpCard>(velquor::sim::ModbusCardKind::input);
        cards.modbus_inputs->set_discrete_inputs(0x85);
        probe(tab).input_port_var.set(QString::number(cards.modbus_inputs->port()));
        if (kind == QStringLiteral("watch")) {
            probe(tab).input_watch_interval_var.set(QStringLiteral("200"));
            tab.start_input_watch();
            velquor::sim::ModbusTcpCard* card = cards.modbus_inputs.get();
            QTimer::singleShot(500, &app, [card] { card->set_discrete_inputs(0x84); });
            QTimer::singleShot(900, &app, [card] { card->set_discrete_inputs(0x8C); });
            return;
        }
        tab.read_input_indicators();
    }
    if (kind == QStringLiteral("old")) {
        // The card unplugged once it has answered: the next read is refused.
        QTimer::singleShot(600, [&tab, &cards] {
            cards.modbus_inputs.reset();
            tab.read_input_indicators();
        });
        QTimer::singleShot(1100, [&tab] {
            QLabel* indicator = probe(tab).input_indicators.front();
            QToolTip::showText(indicator->mapToGlobal(indicator->rect().center()),
                               indicator->toolTip(), indicator);
        });
    }
}

// --relays-old: a relay switched, then the card gone: what the tab shows of it is old.
void outdate_relays(CommunicationTesterApp& app, SimulatedCards& cards) {
    velquor::app::OutputsTab& outputs = app.outputs;
    app.notebook->setCurrentIndex(1);
    cards.text_relay =
        std::make_unique<velquor::sim::TextTcpCard>(velquor::sim::TextCardKind::relay);
    probe(outputs).network_protocol_var.set(QStringLiteral("TCP de texto"));
    TabProbe::network_selection_changed(outputs);
    probe(outputs).tcp_host_var.set(QStringLiteral("127.0.0.1"));
    probe(outputs).tcp_port_var.set(QString::number(cards.text_relay->port()));
    outputs.toggle_tcp_manual_relay(2);
    QTimer::singleShot(600, [&outputs, &cards] {
        cards.text_relay.reset();
        outputs.read_tcp_status();
    });
}

// --tcp-walk-for S: an Ethernet relay walk against a simulated relay card, the text one with
// 250-character STATUS lines for --long-reply.
void start_tcp_walk(CommunicationTesterApp& app, bool long_reply, SimulatedCards& cards) {
    velquor::app::OutputsTab& outputs = app.outputs;
    // Loopback only: the card listens on 127.0.0.1 and the tab is aimed at it.
    std::uint16_t port = 0;
    if (long_reply) {
        cards.text_relay =
            std::make_unique<velquor::sim::TextTcpCard>(velquor::sim::TextCardKind::relay);
        // The card pads each STATUS line to 250 characters (252 with its CR LF).
        cards.text_relay->set_faults(
            {.pad_to = 252, .when = [](std::string_view c) { return c == "STATUS"; }});
        probe(outputs).network_protocol_var.set(QStringLiteral("TCP de texto"));
        TabProbe::network_selection_changed(outputs);
        port = cards.text_relay->port();
    } else {
        cards.relay =
            std::make_unique<velquor::sim::ModbusTcpCard>(velquor::sim::ModbusCardKind::relay);
        port = cards.relay->port();
    }
    app.notebook->setCurrentIndex(1);
    probe(outputs).tcp_host_var.set(QStringLiteral("127.0.0.1"));
    probe(outputs).tcp_port_var.set(QString::number(port));
    probe(outputs).tcp_pause_var.set(QStringLiteral("250"));
    outputs.start_tcp_sequence();
}
#endif

// --traffic: the traffic view of the tab shown opened, and in sight by the time of the picture.
void show_traffic(CommunicationTesterApp& app, int tab, int delay_ms) {
    velquor::app::TrafficView* view =
        tab == 0 ? probe(app.rtu).traffic_view : probe(app.outputs).traffic_view;
    view->toggle->setChecked(true);
    QTimer::singleShot(std::max(0, delay_ms - 400), view, [view] {
        for (QWidget* up = view->parentWidget(); up != nullptr; up = up->parentWidget()) {
            if (auto* page = qobject_cast<QScrollArea*>(up)) {
                page->ensureWidgetVisible(view, 0, 0);
                return;
            }
        }
    });
}

// --walk-for S: a relay walk on the RTU tab's bus.
void start_rtu_walk(CommunicationTesterApp& app) {
    app.serial.set_open_wait(velquor::Seconds::zero());
    probe(app.rtu).pause_var.set(QStringLiteral("150"));
    app.rtu.start_sequence();
}

// --question, --scan: after `delay_ms`, asks the baud-change question or runs the scan, and saves
// the screen with the program's message box over the window, then answers it ("No" to the
// question: nothing starts; "Sí" to the scan's: the rows take the cards).
int photograph_question(QApplication& application, QWidget* window, CommunicationTesterApp& app,
                        const QString& file, bool scan, bool unify, int delay_ms) {
    // The question box runs its own loop; this timer photographs it from inside that.
    auto* watch = new QTimer(&application);
    QObject::connect(watch, &QTimer::timeout, [&, watch] {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr) {
            return;
        }
        auto* question = qobject_cast<QMessageBox*>(box);
        // --unify: the rows question first, answered yes without a picture.
        if (unify && question != nullptr &&
            !box->windowTitle().startsWith(QStringLiteral("Llevar todas"))) {
            question->button(QMessageBox::Yes)->click();
            return;
        }
        watch->stop();
        QApplication::processEvents();
        const QRect area = window->frameGeometry().united(box->frameGeometry());
        const bool saved = window->screen()
                               ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                               .save(file);
        std::printf("%s %s\n", saved ? "saved" : "could not save", qPrintable(file));
        if (question != nullptr) {
            question->button(scan && !unify ? QMessageBox::Yes : QMessageBox::No)->click();
        }
        QTimer::singleShot(0, [saved] { QApplication::exit(saved ? 0 : 1); });
    });
    if (scan) {
        app.serial.set_open_wait(velquor::Seconds::zero());
        // A bus where nothing answers asks nothing: the probe gives up in time.
        QTimer::singleShot(90000, [] {
            std::printf("no question came\n");
            QApplication::exit(1);
        });
    }
    QTimer::singleShot(delay_ms, [&app, watch, scan] {
        watch->start(200);
        if (scan) {
            app.rtu.start_scan();
        } else {
            app.rtu.start_baud_change();
        }
    });
    return application.exec();
}

// --report-form: after `delay_ms`, opens the report's form for cards 1, 2 and 5, saves the screen
// with it over the window and cancels it.
int photograph_report_form(QApplication& application, QWidget* window, CommunicationTesterApp& app,
                           const QString& file, int delay_ms) {
    auto* watch = new QTimer(&application);
    bool saved = false;
    QObject::connect(watch, &QTimer::timeout, [&, watch] {
        auto* form = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (form == nullptr) {
            return;
        }
        watch->stop();
        QApplication::processEvents();
        const QRect area = window->frameGeometry().united(form->frameGeometry());
        saved = window->screen()
                    ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                    .save(file);
        std::printf("%s %s\n", saved ? "saved" : "could not save", qPrintable(file));
        form->reject();
    });
    QTimer::singleShot(delay_ms, [&app, watch, &saved] {
        watch->start(200);
        app.report_fields(QStringLiteral("Datos del informe"), {1, 2, 5});
        QApplication::exit(saved ? 0 : 1);
    });
    return application.exec();
}

// --ended: the walk is stopped before the picture, which waits for its end.
bool args_want_ended_walk = false;

// After `delay_ms`, saves a picture of the window; a walk running is stopped after it, and its
// final switch-off goes out before the probe ends.
int photograph_window(QApplication& application, QWidget* window, CommunicationTesterApp& app,
                      const QString& file, int delay_ms, bool tcp_walk, bool rtu_walk,
                      bool with_tooltip) {
    // Let the window map, lay out and paint before it is photographed.
    QTimer::singleShot(delay_ms, [&, tcp_walk, rtu_walk, with_tooltip] {
        if (rtu_walk && args_want_ended_walk) {
            app.rtu.stop_sequence();
            QTimer::singleShot(2500, [&] {
                const bool saved = window->grab().save(file);
                std::printf("%s %s\n", saved ? "saved" : "could not save", qPrintable(file));
                QApplication::exit(saved ? 0 : 1);
            });
            return;
        }
        // A tooltip is a window of its own: only the screen shows it over the window.
        const QRect area = window->frameGeometry();
        const bool saved =
            with_tooltip ? window->screen()
                               ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                               .save(file)
                         : window->grab().save(file);
        std::printf("%s %s\n", saved ? "saved" : "could not save", qPrintable(file));
        if (tcp_walk) {
            app.outputs.stop_tcp_sequence();
            QTimer::singleShot(2000, [saved] { QApplication::exit(saved ? 0 : 1); });
            return;
        }
        if (rtu_walk) {
            app.rtu.stop_sequence();
            QTimer::singleShot(3000, [saved] { QApplication::exit(saved ? 0 : 1); });
            return;
        }
        // A continuous reading runs until stopped; the probe waits for its worker before it ends.
        app.inputs.stop_input_watch();
        QApplication::exit(saved ? 0 : 1);
    });
    return application.exec();
}

// --screenshot FILE: sets the scene the other flags ask for, then photographs it.
int screenshot(QApplication& application, const Arguments& args, QWidget* window,
               CommunicationTesterApp& app) {
    const QString file =
        args.value_after(QStringLiteral("--screenshot"), QStringLiteral("window.png"));
    for (int i = 1; i < args.rows(); ++i) {
        app.rtu.add_rtu_card(false);
    }
    int delay_ms = 1500;
    app.notebook->setCurrentIndex(
        args.value_after(QStringLiteral("--tab"), QStringLiteral("0")).toInt());
    if (args.has(QStringLiteral("--text-commands"))) {
        show_text_commands(app);
    }
    const double tcp_walk_seconds = args.seconds_after(QStringLiteral("--tcp-walk-for"));
#if VELQUOR_PROBE_HAS_SIMULATED_CARDS
    SimulatedCards cards;
    const QString inputs = args.value_after(QStringLiteral("--inputs"), QString());
    if (!inputs.isEmpty()) {
        read_inputs(app, inputs, cards);
    }
    if (args.has(QStringLiteral("--relays-old"))) {
        outdate_relays(app, cards);
    }
    if (tcp_walk_seconds > 0) {
        start_tcp_walk(app, args.has(QStringLiteral("--long-reply")), cards);
        delay_ms = static_cast<int>(tcp_walk_seconds * 1000);
    }
#endif
    const QStringList size =
        args.value_after(QStringLiteral("--size"), QString()).split(QLatin1Char('x'));
    if (size.size() == 2) {
        window->setWindowState(Qt::WindowNoState);
        window->resize(size[0].toInt(), size[1].toInt());
    }
    if (args.has(QStringLiteral("--focus-start"))) {
        window->activateWindow();
        probe(app.rtu).play_button->setFocus(Qt::TabFocusReason);
    }
    args_want_ended_walk = args.has(QStringLiteral("--ended"));
    const double walk_seconds = args.seconds_after(QStringLiteral("--walk-for"));
    if (args.has(QStringLiteral("--traffic"))) {
        show_traffic(app, app.notebook->currentIndex(),
                     walk_seconds > 0 ? static_cast<int>(walk_seconds * 1000) : delay_ms);
    }
    if (walk_seconds > 0) {
        start_rtu_walk(app);
        delay_ms = static_cast<int>(walk_seconds * 1000);
    }
    if (args.has(QStringLiteral("--report-form"))) {
        return photograph_report_form(application, window, app, file, delay_ms);
    }
    const bool scan = args.has(QStringLiteral("--scan"));
    if (args.has(QStringLiteral("--question")) || scan) {
        return photograph_question(application, window, app, file, scan,
                                   args.has(QStringLiteral("--unify")), delay_ms);
    }
    return photograph_window(
        application, window, app, file, delay_ms, tcp_walk_seconds > 0, walk_seconds > 0,
        args.value_after(QStringLiteral("--inputs"), QString()) == QStringLiteral("old"));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    velquor::app::install_qt_translations(application);
    const Arguments args(QApplication::arguments());
    velquor::app::AppOptions options = probe_options(args);
#if VELQUOR_PROBE_HAS_SIMULATED_BUS
    std::unique_ptr<velquor::sim::SimulatedRtuBus> bus;
    if (args.seconds_after(QStringLiteral("--walk-for")) > 0 && options.given_port.empty()) {
        bus = simulated_bus(args.rows(), options);
    }
#endif

    auto* window = new QWidget();
    CommunicationTesterApp app(window, options);
    window->show();
    // As the program does: a signal, a logoff or a shutdown closes the window as its close button.
    velquor::app::close_on_terminating_signals(app);
    if (args.has(QStringLiteral("--first-pass"))) {
        return first_pass(application, app);
    }
    if (args.has(QStringLiteral("--screenshot"))) {
        return screenshot(application, args, window, app);
    }
    return application.exec();
}
