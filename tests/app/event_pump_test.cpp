// The event pump: what every RTU-side event does to the window, the Ethernet and input events on
// their state, the two logs with their trim, and the shutdown with and without a live worker.
#include <QCloseEvent>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBlock>
#include <QThread>
#include <condition_variable>
#include <mutex>
#include "app/text_spin_box.h"

#include "app/widget_state.h"
#include "app_fixture.h"

namespace velquor::app::testing {
namespace {

QStringList pane_lines(const QPlainTextEdit* pane) {
    QStringList lines = pane->toPlainText().split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

// The last entry's text, without its time stamp; the stamp itself must be [HH:MM:SS].
QString last_entry(const QPlainTextEdit* pane) {
    const QStringList lines = pane_lines(pane);
    if (lines.isEmpty()) {
        return {};
    }
    static const QRegularExpression stamp(QStringLiteral(R"(^\[\d\d:\d\d:\d\d\] )"));
    QString line = lines.last();
    if (!stamp.match(line).hasMatch()) {
        return QStringLiteral("<no time stamp> ") + line;
    }
    return line.mid(11);
}

struct PumpCase {
    const char* name;
    std::function<void(CommunicationTesterApp&)> before;
    Event event;
    std::function<void(CommunicationTesterApp&)> check;
};

class RtuEventTest : public AppTest, public ::testing::WithParamInterface<PumpCase> {};

TEST_P(RtuEventTest, EffectOnTheWindow) {
    const PumpCase& c = GetParam();
    app->add_rtu_card(false);  // two rows, so a row's painting can be told from its neighbour's
    if (c.before) {
        c.before(*app);
    }
    app->events.put(c.event);
    app->_process_events();
    EXPECT_TRUE(app->events.empty());
    c.check(*app);
}

void expect_idle(CommunicationTesterApp& a) {
    EXPECT_FALSE(a.sequence_running);
    EXPECT_EQ(enabling_state(a.play_button), "normal");
    EXPECT_EQ(enabling_state(a.stop_button), "disabled");
    EXPECT_EQ(enabling_state(a.port_combo), "readonly");
    EXPECT_EQ(enabling_state(a.manual_buttons[0][0]), "normal");
    EXPECT_EQ(enabling_state(a.change_baud_button), "normal");
}

const PumpCase kRtuCases[] = {
    {"relay", nullptr, ev::Relay{2, 7, 4, 13, 24},
     [](CommunicationTesterApp& a) {
         EXPECT_EQ(a.current_var.get(), QStringLiteral("Tarjeta 3, ID 7: K5 (bit 4)"));
         EXPECT_EQ(a.progress->maximum(), 24);
         EXPECT_EQ(a.progress->value(), 13);
     }},
    {"mask_paints_only_its_row", nullptr, ev::Mask{1, 0x81},
     [](CommunicationTesterApp& a) {
         EXPECT_EQ(a.card_masks[1], 0x81);
         EXPECT_EQ(a.card_mask_vars[1].get(), QStringLiteral("Mascara: 0x81"));
         const QStringList expected = {"ON", "OFF", "OFF", "OFF", "OFF", "OFF", "OFF", "ON"};
         for (int bit = 0; bit < 8; ++bit) {
             EXPECT_EQ(a.manual_buttons[1][bit]->text(), expected[bit]) << "K" << bit + 1;
             EXPECT_EQ(a.manual_buttons[1][bit]->property("relay").toString(),
                       expected[bit].toLower());
             EXPECT_EQ(a.manual_buttons[0][bit]->text(), QStringLiteral("OFF"));
         }
         EXPECT_EQ(a.card_masks[0], 0);
     }},
    {"successful", nullptr, ev::Successful{12},
     [](CommunicationTesterApp& a) { EXPECT_EQ(a.requests_var.get(), QStringLiteral("12")); }},
    {"cycles", nullptr, ev::Cycles{3},
     [](CommunicationTesterApp& a) {
         EXPECT_EQ(a.cycles_var.get(), QStringLiteral("3"));
         EXPECT_EQ(last_entry(a.log), QStringLiteral("Ciclo global 3 completado."));
     }},
    {"errors", nullptr, ev::Errors{2},
     [](CommunicationTesterApp& a) { EXPECT_EQ(a.errors_var.get(), QStringLiteral("2")); }},
    {"status", nullptr, ev::Status{"Conectado a COM3; RS485 9600 8E1"},
     [](CommunicationTesterApp& a) {
         EXPECT_EQ(a.status_var.get(), QStringLiteral("Conectado a COM3; RS485 9600 8E1"));
     }},
    {"log", nullptr, ev::Log{"Tarjeta 1, ID 1: apagado confirmado"},
     [](CommunicationTesterApp& a) {
         EXPECT_EQ(last_entry(a.log), QStringLiteral("Tarjeta 1, ID 1: apagado confirmado"));
     }},
    {"fatal", nullptr, ev::Fatal{"Error de puerto serie: acceso denegado"},
     [](CommunicationTesterApp& a) {
         EXPECT_EQ(a.status_var.get(), QStringLiteral("Error de puerto serie: acceso denegado"));
         EXPECT_EQ(last_entry(a.log), QStringLiteral("Error de puerto serie: acceso denegado"));
     }},
    {"sequence_finished_normally",
     [](CommunicationTesterApp& a) {
         a.sequence_running = true;
         a._set_sequence_controls(true);
         a.current_var.set(QStringLiteral("Tarjeta 1, ID 1: K1 (bit 0)"));
     },
     ev::SequenceFinished{false},
     [](CommunicationTesterApp& a) {
         EXPECT_EQ(a.current_var.get(), QStringLiteral("Detenido"));
         EXPECT_EQ(a.status_var.get(), QStringLiteral("Secuencia detenida; puerto conectado"));
         expect_idle(a);
     }},
    {"sequence_finished_by_failure_keeps_the_failure_text",
     [](CommunicationTesterApp& a) {
         a.sequence_running = true;
         a._set_sequence_controls(true);
         a.events.put(ev::Fatal{"Tarjeta 1, ID 1: sin respuesta"});
     },
     ev::SequenceFinished{true},
     [](CommunicationTesterApp& a) {
         EXPECT_EQ(a.current_var.get(), QStringLiteral("Detenido"));
         EXPECT_EQ(a.status_var.get(), QStringLiteral("Tarjeta 1, ID 1: sin respuesta"));
         expect_idle(a);
     }},
    {"manual_success", nullptr, ev::ManualSuccess{0, 5, 5},
     [](CommunicationTesterApp& a) {
         EXPECT_EQ(a.card_masks[0], 5);
         EXPECT_EQ(a.card_mask_vars[0].get(), QStringLiteral("Mascara: 0x05"));
         EXPECT_EQ(a.manual_buttons[0][0]->text(), QStringLiteral("ON"));
         EXPECT_EQ(a.manual_buttons[0][1]->text(), QStringLiteral("OFF"));
         EXPECT_EQ(a.manual_buttons[0][2]->text(), QStringLiteral("ON"));
         EXPECT_EQ(a.status_var.get(), QStringLiteral("Tarjeta 1, ID 5: mascara 0x05 confirmada"));
         EXPECT_EQ(last_entry(a.log), QStringLiteral("Control manual tarjeta 1, ID 5: 0x05."));
     }},
    {"manual_error", nullptr, ev::ManualError{"Tarjeta 2, ID 2: sin respuesta"},
     [](CommunicationTesterApp& a) {
         EXPECT_EQ(a.status_var.get(), QStringLiteral("Tarjeta 2, ID 2: sin respuesta"));
         EXPECT_EQ(last_entry(a.log), QStringLiteral("Tarjeta 2, ID 2: sin respuesta"));
     }},
    {"manual_finished_when_idle_enables_manual_controls",
     [](CommunicationTesterApp& a) { a._set_manual_controls(false); }, ev::ManualFinished{},
     [](CommunicationTesterApp& a) {
         EXPECT_EQ(enabling_state(a.manual_buttons[1][7]), "normal");
         EXPECT_EQ(enabling_state(a.all_off_buttons[1]), "normal");
         EXPECT_EQ(enabling_state(a.target_baud_combo), "readonly");
         EXPECT_EQ(enabling_state(a.change_baud_button), "normal");
     }},
    {"manual_finished_during_a_walk_leaves_them_disabled",
     [](CommunicationTesterApp& a) {
         a.sequence_running = true;
         a._set_sequence_controls(true);
     },
     ev::ManualFinished{},
     [](CommunicationTesterApp& a) {
         EXPECT_EQ(enabling_state(a.manual_buttons[0][0]), "disabled");
         EXPECT_EQ(enabling_state(a.target_baud_combo), "disabled");
         EXPECT_EQ(enabling_state(a.stop_button), "normal");
     }},
    {"manual_finished_during_a_baud_change_leaves_them_disabled",
     [](CommunicationTesterApp& a) {
         a.baud_change_running = true;
         a._set_baud_change_controls(true);
     },
     ev::ManualFinished{},
     [](CommunicationTesterApp& a) {
         EXPECT_EQ(enabling_state(a.manual_buttons[0][0]), "disabled");
         EXPECT_EQ(enabling_state(a.change_baud_button), "disabled");
     }},
    {"baud_change_progress", nullptr, ev::BaudChangeProgress{"Leyendo baud de ID 1..."},
     [](CommunicationTesterApp& a) {
         EXPECT_EQ(a.baud_change_status_var.get(), QStringLiteral("Leyendo baud de ID 1..."));
         EXPECT_EQ(a.status_var.get(), QStringLiteral("Leyendo baud de ID 1..."));
     }},
    {"baud_active_moves_the_baud_selection", nullptr, ev::BaudActive{38400},
     [](CommunicationTesterApp& a) {
         EXPECT_EQ(a.baud_var.get(), QStringLiteral("38400"));
         EXPECT_EQ(a.baud_combo->currentText(), QStringLiteral("38400"));
         EXPECT_EQ(
             a.status_var.get(),
             QStringLiteral("Puerto y bus operando a 38400 baudios; verificando tarjetas..."));
     }},
    {"baud_change_success", nullptr, ev::BaudChangeSuccess{19200, {3, 7}},
     [](CommunicationTesterApp& a) {
         const QString message =
             QStringLiteral("Confirmado: IDs 3, 7 guardaron y responden a 19200 baudios, 8E1.");
         EXPECT_EQ(a.baud_change_status_var.get(), message);
         EXPECT_EQ(a.status_var.get(), message);
         EXPECT_EQ(last_entry(a.log), message);
     }},
    {"baud_change_error", nullptr, ev::BaudChangeError{"ID 3 no responde"},
     [](CommunicationTesterApp& a) {
         EXPECT_EQ(a.baud_change_status_var.get(),
                   QStringLiteral("No confirmado; revise el registro de eventos"));
         EXPECT_EQ(a.status_var.get(),
                   QStringLiteral("Cambio de baud no confirmado: ID 3 no responde"));
         EXPECT_EQ(last_entry(a.log),
                   QStringLiteral("Cambio de baud no confirmado: ID 3 no responde"));
     }},
    {"baud_change_finished",
     [](CommunicationTesterApp& a) {
         a.baud_change_running = true;
         a._set_baud_change_controls(true);
     },
     ev::BaudChangeFinished{},
     [](CommunicationTesterApp& a) {
         EXPECT_FALSE(a.baud_change_running);
         expect_idle(a);
     }},
};

INSTANTIATE_TEST_SUITE_P(Kinds, RtuEventTest, ::testing::ValuesIn(kRtuCases),
                         [](const auto& info) { return std::string(info.param.name); });

using EventPumpTest = AppTest;

TEST_F(EventPumpTest, OnePassDrainsEverythingInOrder) {
    for (int i = 1; i <= 200; ++i) {
        app->events.put(ev::Successful{i});
    }
    app->_process_events();
    EXPECT_TRUE(app->events.empty());
    EXPECT_EQ(app->requests_var.get(), QStringLiteral("200"));
}

TEST_F(EventPumpTest, ThePumpRunsByItselfEveryFiftyMilliseconds) {
    app->events.put(ev::Status{"primero"});
    ASSERT_TRUE(wait_until([this] { return app->status_var.get() == "primero"; }, 2000));
    app->events.put(ev::Status{"segundo"});
    ASSERT_TRUE(wait_until([this] { return app->status_var.get() == "segundo"; }, 2000));
}

TEST_F(EventPumpTest, EthernetAndInputEventsReachTheirState) {
    app->events.put(ev::TcpRelay{2, 3, 8});
    app->events.put(ev::TcpSuccessful{4});
    app->events.put(ev::TcpCycles{2});
    app->events.put(ev::TcpErrors{1});
    app->events.put(ev::TcpHealth{"Salidas OK"});
    app->_process_events();
    EXPECT_EQ(app->tcp_current_var.get(), QStringLiteral("K3 (bit 2)"));
    EXPECT_EQ(app->tcp_progress->value(), 3);
    EXPECT_EQ(app->tcp_requests_var.get(), QStringLiteral("4"));
    EXPECT_EQ(app->tcp_cycles_var.get(), QStringLiteral("2"));
    EXPECT_EQ(last_entry(app->tcp_log), QStringLiteral("Ciclo 2 completado."));
    EXPECT_EQ(app->tcp_errors_var.get(), QStringLiteral("1"));
    EXPECT_EQ(app->tcp_health_var.get(), QStringLiteral("Salidas OK"));

    app->events.put(ev::TcpManualSuccess{0x0A, "Salidas OK", "Lectura de estado"});
    app->_process_events();
    EXPECT_EQ(app->tcp_mask, 0x0A);
    EXPECT_EQ(app->tcp_mask_var.get(), QStringLiteral("Mascara: 0x0A"));
    EXPECT_EQ(app->tcp_status_var.get(),
              QStringLiteral("Lectura de estado; mascara 0x0A confirmada"));
    EXPECT_EQ(last_entry(app->tcp_log),
              QStringLiteral("Lectura de estado; lectura confirmada 0x0A."));

    app->events.put(ev::TcpFatal{"Error Modbus TCP: sin conexion"});
    app->_process_events();
    EXPECT_EQ(app->tcp_health_var.get(), QStringLiteral("Falla o sin comunicacion"));
    EXPECT_EQ(app->tcp_status_var.get(), QStringLiteral("Error Modbus TCP: sin conexion"));

    app->events.put(ev::TcpRawReply{"PING", "OK PONG"});
    app->_process_events();
    const QStringList lines = pane_lines(app->tcp_log);
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[lines.size() - 2].endsWith(QStringLiteral("] > PING")));
    EXPECT_EQ(lines.last(), QStringLiteral("< OK PONG"));
    EXPECT_EQ(app->tcp_status_var.get(), QStringLiteral("Comando TCP respondido"));
    EXPECT_EQ(app->tcp_mask, 0x0A);

    app->tcp_sequence_running = true;
    app->tcp_sequence_running = false;
    app->events.put(ev::TcpSequenceFinished{false});
    app->_process_events();
    EXPECT_EQ(app->tcp_current_var.get(), QStringLiteral("Detenido"));
    EXPECT_EQ(app->tcp_status_var.get(),
              QStringLiteral("Secuencia detenida; comprobaciones finalizadas"));
    EXPECT_EQ(enabling_state(app->tcp_stop_button), "disabled");

    app->input_read_button->setEnabled(false);
    app->input_command_busy = true;
    app->events.put(ev::InputMask{0x21});
    app->events.put(ev::InputCommandReply{"GET DI3", "OK DI3=1  \r\n"});
    app->events.put(ev::InputReadFinished{});
    app->events.put(ev::InputCommandFinished{});
    app->_process_events();
    EXPECT_EQ(app->input_mask, 0x21);
    EXPECT_EQ(app->input_command_response_var.get(), QStringLiteral("> GET DI3    < OK DI3=1"));
    EXPECT_EQ(app->input_status_var.get(), QStringLiteral("Comando respondido · GET DI3"));
    EXPECT_TRUE(app->input_read_button->isEnabled());
    EXPECT_FALSE(app->input_command_busy);

    app->events.put(ev::InputCommandError{"Error TCP de texto: tiempo agotado"});
    app->_process_events();
    EXPECT_EQ(app->input_command_response_var.get(),
              QStringLiteral("Error TCP de texto: tiempo agotado"));
    EXPECT_EQ(app->input_status_var.get(), QStringLiteral("Error TCP de texto: tiempo agotado"));
}

struct RawReplyCase {
    const char* name;
    const char* response;
    int mask_after;  // the relay display starts at 0x0A
};

class TcpRawReplyTest : public AppTest, public ::testing::WithParamInterface<RawReplyCase> {};

TEST_P(TcpRawReplyTest, LogsTheExchangeAndShowsAMaskOnlyWhenThereIsExactlyOne) {
    const RawReplyCase& c = GetParam();
    app->tcp_mask = 0x0A;
    app->_refresh_tcp_buttons();
    app->events.put(ev::TcpRawReply{"STATUS", c.response});
    app->_process_events();
    const QStringList lines = pane_lines(app->tcp_log);
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[lines.size() - 2].endsWith(QStringLiteral("] > STATUS")));
    EXPECT_EQ(lines.last(), QStringLiteral("< %1").arg(QLatin1String(c.response)));
    EXPECT_EQ(app->tcp_status_var.get(), QStringLiteral("Comando TCP respondido"));
    EXPECT_EQ(app->tcp_mask, c.mask_after);
    EXPECT_EQ(app->tcp_mask_var.get(), QStringLiteral("Mascara: 0x%1").arg(hex2(c.mask_after)));
}

INSTANTIATE_TEST_SUITE_P(Replies, TcpRawReplyTest,
                         ::testing::Values(RawReplyCase{"one_mask", "OK MASK=5 OUT=OK", 5},
                                           RawReplyCase{"no_mask", "OK PONG", 0x0A},
                                           RawReplyCase{"two_masks", "OK MASK=5 MASK=6", 0x0A},
                                           RawReplyCase{"mask_out_of_range", "OK MASK=256", 0x0A}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EventPumpTest, TcpManualFinishedWaitsForTheWalk) {
    app->tcp_manual_buttons.push_back(new QPushButton(app->tab_contents[1]));
    app->_set_tcp_manual_controls(false);
    app->tcp_sequence_running = true;
    app->events.put(ev::TcpManualFinished{});
    app->_process_events();
    EXPECT_FALSE(app->tcp_manual_buttons[0]->isEnabled());
    app->tcp_sequence_running = false;
    app->events.put(ev::TcpManualFinished{});
    app->_process_events();
    EXPECT_TRUE(app->tcp_manual_buttons[0]->isEnabled());
}

// ---- logs

TEST_F(EventPumpTest, LogTrimsTheOldestHundredLinesPastFiveHundred) {
    for (int i = 1; i <= 499; ++i) {
        app->_append_log(QStringLiteral("entrada %1").arg(i));
    }
    EXPECT_EQ(pane_lines(app->log).size(), 499);
    app->_append_log(QStringLiteral("entrada 500"));
    QStringList lines = pane_lines(app->log);
    ASSERT_EQ(lines.size(), 400);
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral("] entrada 101")));
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("] entrada 500")));
    app->_append_log(QStringLiteral("entrada 501"));
    lines = pane_lines(app->log);
    ASSERT_EQ(lines.size(), 401);
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral("] entrada 101")));
}

TEST_F(EventPumpTest, TrimCountsLinesNotEntries) {
    for (int i = 1; i <= 498; ++i) {
        app->_append_log(QStringLiteral("entrada %1").arg(i));
    }
    // Lines 499 and 500 come in one entry; the trim then takes 100 lines, not 100 entries.
    app->_append_log(QStringLiteral("primera\nsegunda"));
    const QStringList lines = pane_lines(app->log);
    ASSERT_EQ(lines.size(), 400);
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral("] entrada 101")));
    EXPECT_EQ(lines.last(), QStringLiteral("segunda"));
}

TEST_F(EventPumpTest, LogPanesStayReadOnlyForTheUser) {
    app->_append_log(QStringLiteral("hola"));
    app->_append_tcp_log(QStringLiteral("hola"));
    EXPECT_TRUE(app->log->isReadOnly());
    EXPECT_TRUE(app->tcp_log->isReadOnly());
    EXPECT_EQ(last_entry(app->log), QStringLiteral("hola"));
    EXPECT_EQ(last_entry(app->tcp_log), QStringLiteral("hola"));
}

// ---- shutdown

// A worker that stays alive until the test lets it go, and never longer than a deadline.
class HeldWorker {
  public:
    HeldWorker() {
        thread_ = QThread::create([this] {
            std::unique_lock<std::mutex> lock(mutex_);
            released_cv_.wait_for(lock, std::chrono::seconds(10), [this] { return released_; });
        });
        thread_->start();
    }
    ~HeldWorker() {
        release();
        thread_->wait(10000);
        delete thread_;
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            released_ = true;
        }
        released_cv_.notify_all();
    }
    QThread* thread() const { return thread_; }

  private:
    std::mutex mutex_;
    std::condition_variable released_cv_;
    bool released_ = false;
    QThread* thread_ = nullptr;
};

void request_close(QWidget* window) {
    QCloseEvent close;
    QApplication::sendEvent(window, &close);
    EXPECT_FALSE(close.isAccepted()) << "the window must not close by itself";
}

TEST_F(EventPumpTest, CloseRequestStopsWalksAndLocksTheControls) {
    show_window();
    request_close(root);
    EXPECT_TRUE(app->closing);
    EXPECT_TRUE(app->stop_event.is_set());
    EXPECT_TRUE(app->tcp_stop_event.is_set());
    EXPECT_EQ(app->status_var.get(), QStringLiteral("Cerrando..."));
    EXPECT_EQ(app->tcp_status_var.get(), QStringLiteral("Cerrando..."));
    EXPECT_EQ(enabling_state(app->play_button), "disabled");
    EXPECT_EQ(enabling_state(app->stop_button), "disabled");
    EXPECT_EQ(enabling_state(app->manual_buttons[0][0]), "disabled");
    EXPECT_EQ(enabling_state(app->all_off_buttons[0]), "disabled");
    EXPECT_EQ(enabling_state(app->target_baud_combo), "disabled");
    EXPECT_EQ(enabling_state(app->change_baud_button), "disabled");
    EXPECT_EQ(enabling_state(app->tcp_play_button), "disabled");
    EXPECT_EQ(enabling_state(app->tcp_stop_button), "disabled");
    EXPECT_EQ(enabling_state(app->input_read_button), "disabled");
    EXPECT_TRUE(app->input_command_busy);
    // Nothing else: the settings stay as they were.
    EXPECT_EQ(enabling_state(app->port_combo), "readonly");
    EXPECT_EQ(enabling_state(app->pause_spin), "normal");
    EXPECT_EQ(enabling_state(app->add_card_button), "normal");
}

TEST_F(EventPumpTest, CloseWithNoWorkerReleasesTheWindowAtTheNextPass) {
    show_window();
    request_close(root);
    EXPECT_FALSE(root.isNull());
    ASSERT_TRUE(wait_until([this] { return root.isNull(); }, 2000));
    EXPECT_TRUE(app->window_released());
}

// An in-memory port that only remembers whether it was closed.
class FakePort : public rtu::SerialPort {
  public:
    FakePort(std::string name, int baud, std::shared_ptr<bool> closed)
        : name_(std::move(name)), baud_(baud), closed_(std::move(closed)) {}
    std::size_t bytes_waiting() override { return 0; }
    Bytes read(std::size_t) override { return {}; }
    void write(const Bytes&) override {}
    void flush() override {}
    void clear_input() override {}
    void clear_output() override {}
    int baud_rate() const override { return baud_; }
    void set_baud_rate(int baud_rate) override { baud_ = baud_rate; }
    std::string name() const override { return name_; }
    bool is_open() const override { return !*closed_; }
    void close() override { *closed_ = true; }

  private:
    std::string name_;
    int baud_;
    std::shared_ptr<bool> closed_;
};

TEST_F(EventPumpTest, ShutdownClosesTheSharedPortBeforeReleasingTheWindow) {
    auto closed = std::make_shared<bool>(false);
    AppOptions options = test_options();
    options.open_port = [closed](const std::string& name, int baud) {
        return std::make_unique<FakePort>(name, baud, closed);
    };
    make_app(std::move(options));
    app->serial.set_open_wait(0);
    {
        auto lease = app->serial.lock();
        lease.open("COM3", 9600);
    }
    ASSERT_FALSE(*closed);
    bool closed_when_window_went = false;
    QObject::connect(root.data(), &QObject::destroyed,
                     [&closed_when_window_went, closed] { closed_when_window_went = *closed; });
    request_close(root);
    ASSERT_TRUE(wait_until([this] { return root.isNull(); }, 2000));
    EXPECT_TRUE(closed_when_window_went);
    EXPECT_EQ(app->serial.lock().port(), nullptr);
}

TEST_F(EventPumpTest, CloseWaitsForALiveWorkerAndKeepsApplyingEvents) {
    show_window();
    HeldWorker worker;
    app->manual_thread = worker.thread();
    app->_set_manual_controls(false);
    request_close(root);
    run_for(250);  // five passes or so
    ASSERT_FALSE(root.isNull()) << "a live worker keeps the window";
    EXPECT_FALSE(app->window_released());

    // The worker's last events are still shown while it finishes.
    app->events.put(ev::ManualSuccess{0, 1, 0});
    app->events.put(ev::ManualFinished{});
    worker.release();
    ASSERT_TRUE(wait_until([this] { return root.isNull(); }, 5000));
    EXPECT_EQ(app->status_var.get(), QStringLiteral("Tarjeta 1, ID 1: mascara 0x00 confirmada"));
}

TEST_F(EventPumpTest, EveryWorkerHandleCountsForTheShutdown) {
    QThread* CommunicationTesterApp::*handles[] = {
        &CommunicationTesterApp::sequence_thread,     &CommunicationTesterApp::manual_thread,
        &CommunicationTesterApp::baud_change_thread,  &CommunicationTesterApp::tcp_sequence_thread,
        &CommunicationTesterApp::tcp_manual_thread,   &CommunicationTesterApp::input_read_thread,
        &CommunicationTesterApp::input_command_thread};
    for (auto handle : handles) {
        HeldWorker worker;
        (*app).*handle = worker.thread();
        EXPECT_TRUE(app->_any_worker_alive());
        worker.release();
        ASSERT_TRUE(worker.thread()->wait(5000));
        EXPECT_FALSE(app->_any_worker_alive()) << "a finished thread is not alive";
        (*app).*handle = nullptr;
    }
}

TEST_F(EventPumpTest, SecondCloseRequestChangesNothingMore) {
    request_close(root);
    app->status_var.set(QStringLiteral("Cerrando..."));
    const QString before = app->status_var.get();
    request_close(root);
    EXPECT_TRUE(app->closing);
    EXPECT_EQ(app->status_var.get(), before);
    EXPECT_EQ(enabling_state(app->play_button), "disabled");
}

}  // namespace
}  // namespace velquor::app::testing
