// The window's shell: the event pump's passes, the two logs with their trim, and the shutdown with
// and without a live worker. What each kind of event does to its tab is tested with the tab.
#include <QCloseEvent>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "app/text_spin_box.h"
#include "app/widget_state.h"
#include "app_fixture.h"

namespace velquor::app::testing {
namespace {

using EventPumpTest = AppTest;

TEST_F(EventPumpTest, OnePassDrainsEverythingInOrder) {
    for (int i = 1; i <= 200; ++i) {
        app->events.put(ev::Successful{i});
    }
    app->_process_events();
    EXPECT_TRUE(app->events.empty());
    EXPECT_EQ(app->rtu.requests_var.get(), QStringLiteral("200"));
}

TEST_F(EventPumpTest, ThePumpRunsByItselfEveryFiftyMilliseconds) {
    app->events.put(ev::Status{"primero"});
    ASSERT_TRUE(wait_until([this] { return app->rtu.status_var.get() == "primero"; }, 2000));
    app->events.put(ev::Status{"segundo"});
    ASSERT_TRUE(wait_until([this] { return app->rtu.status_var.get() == "segundo"; }, 2000));
}

// ---- logs

TEST_F(EventPumpTest, LogTrimsTheOldestHundredLinesPastFiveHundred) {
    for (int i = 1; i <= 499; ++i) {
        app->rtu._append_log(QStringLiteral("entrada %1").arg(i));
    }
    EXPECT_EQ(pane_lines(app->rtu.log).size(), 499);
    app->rtu._append_log(QStringLiteral("entrada 500"));
    QStringList lines = pane_lines(app->rtu.log);
    ASSERT_EQ(lines.size(), 400);
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral("] entrada 101")));
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("] entrada 500")));
    app->rtu._append_log(QStringLiteral("entrada 501"));
    lines = pane_lines(app->rtu.log);
    ASSERT_EQ(lines.size(), 401);
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral("] entrada 101")));
}

TEST_F(EventPumpTest, TrimCountsLinesNotEntries) {
    for (int i = 1; i <= 498; ++i) {
        app->rtu._append_log(QStringLiteral("entrada %1").arg(i));
    }
    // Lines 499 and 500 come in one entry; the trim then takes 100 lines, not 100 entries.
    app->rtu._append_log(QStringLiteral("primera\nsegunda"));
    const QStringList lines = pane_lines(app->rtu.log);
    ASSERT_EQ(lines.size(), 400);
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral("] entrada 101")));
    EXPECT_EQ(lines.last(), QStringLiteral("segunda"));
}

TEST_F(EventPumpTest, LogPanesStayReadOnlyForTheUser) {
    app->rtu._append_log(QStringLiteral("hola"));
    app->outputs._append_tcp_log(QStringLiteral("hola"));
    EXPECT_TRUE(app->rtu.log->isReadOnly());
    EXPECT_TRUE(app->outputs.tcp_log->isReadOnly());
    EXPECT_EQ(last_entry(app->rtu.log), QStringLiteral("hola"));
    EXPECT_EQ(last_entry(app->outputs.tcp_log), QStringLiteral("hola"));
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
    EXPECT_EQ(app->rtu.status_var.get(), QStringLiteral("Cerrando..."));
    EXPECT_EQ(app->outputs.tcp_status_var.get(), QStringLiteral("Cerrando..."));
    EXPECT_EQ(enabling_state(app->rtu.play_button), "disabled");
    EXPECT_EQ(enabling_state(app->rtu.stop_button), "disabled");
    EXPECT_EQ(enabling_state(app->rtu.manual_buttons[0][0]), "disabled");
    EXPECT_EQ(enabling_state(app->rtu.all_off_buttons[0]), "disabled");
    EXPECT_EQ(enabling_state(app->rtu.target_baud_combo), "disabled");
    EXPECT_EQ(enabling_state(app->rtu.change_baud_button), "disabled");
    EXPECT_EQ(enabling_state(app->outputs.tcp_play_button), "disabled");
    EXPECT_EQ(enabling_state(app->outputs.tcp_stop_button), "disabled");
    EXPECT_EQ(enabling_state(app->inputs.input_read_button), "disabled");
    EXPECT_TRUE(app->inputs.input_command_busy);
    // Nothing else: the settings stay as they were.
    EXPECT_EQ(enabling_state(app->rtu.port_combo), "readonly");
    EXPECT_EQ(enabling_state(app->rtu.pause_spin), "normal");
    EXPECT_EQ(enabling_state(app->rtu.add_card_button), "normal");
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
    app->rtu.manual_thread = worker.thread();
    app->rtu._set_manual_controls(false);
    request_close(root);
    run_for(250);  // five passes or so
    ASSERT_FALSE(root.isNull()) << "a live worker keeps the window";
    EXPECT_FALSE(app->window_released());

    // The worker's last events are still shown while it finishes.
    app->events.put(ev::ManualSuccess{0, 1, 0});
    app->events.put(ev::ManualFinished{});
    worker.release();
    ASSERT_TRUE(wait_until([this] { return root.isNull(); }, 5000));
    EXPECT_EQ(app->rtu.status_var.get(),
              QStringLiteral("Tarjeta 1, ID 1: mascara 0x00 confirmada"));
}

TEST_F(EventPumpTest, EveryWorkerHandleCountsForTheShutdown) {
    using Handle = std::function<QThread*&(CommunicationTesterApp&)>;
    const Handle handles[] = {
        [](CommunicationTesterApp& a) -> QThread*& { return a.rtu.sequence_thread; },
        [](CommunicationTesterApp& a) -> QThread*& { return a.rtu.manual_thread; },
        [](CommunicationTesterApp& a) -> QThread*& { return a.rtu.baud_change_thread; },
        [](CommunicationTesterApp& a) -> QThread*& { return a.outputs.tcp_sequence_thread; },
        [](CommunicationTesterApp& a) -> QThread*& { return a.outputs.tcp_manual_thread; },
        [](CommunicationTesterApp& a) -> QThread*& { return a.inputs.input_read_thread; },
        [](CommunicationTesterApp& a) -> QThread*& { return a.inputs.input_command_thread; }};
    for (auto handle : handles) {
        HeldWorker worker;
        handle(*app) = worker.thread();
        EXPECT_TRUE(app->_any_worker_alive());
        worker.release();
        ASSERT_TRUE(worker.thread()->wait(5000));
        EXPECT_FALSE(app->_any_worker_alive()) << "a finished thread is not alive";
        handle(*app) = nullptr;
    }
}

TEST_F(EventPumpTest, SecondCloseRequestChangesNothingMore) {
    request_close(root);
    app->rtu.status_var.set(QStringLiteral("Cerrando..."));
    const QString before = app->rtu.status_var.get();
    request_close(root);
    EXPECT_TRUE(app->closing);
    EXPECT_EQ(app->rtu.status_var.get(), before);
    EXPECT_EQ(enabling_state(app->rtu.play_button), "disabled");
}

}  // namespace
}  // namespace velquor::app::testing
