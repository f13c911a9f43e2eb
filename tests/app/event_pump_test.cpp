// The window's shell: the event pump's passes, the two logs with their trim, and the shutdown with
// and without a live worker. What each kind of event does to its tab is tested with the tab.
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <tuple>

#include "app/widgets/text_spin_box.h"
#include "app/widgets/widget_state.h"
#include "app/window/signal_close.h"
#include "app_fixture.h"
#include "procedures/tcp_workers.h"

namespace velquor::app::testing {
namespace {

using EventPumpTest = AppTest;

TEST_F(EventPumpTest, OnePassDrainsEverythingInOrder) {
    for (int i = 1; i <= 200; ++i) {
        app->events.put(ev::Successful{i});
    }
    ShellProbe::process_events(*app);
    EXPECT_TRUE(app->events.empty());
    EXPECT_EQ(probe(app->rtu).requests_var.get(), QStringLiteral("200"));
}

// A pause-0 walk left running for days passes 2^31 confirmed writes: the counters and the cycle
// lines show the whole count on both tabs.
TEST_F(EventPumpTest, CountsOfARunOfDaysAreShownWhole) {
    constexpr std::int64_t billions = 5'000'000'001;
    app->events.put(ev::Successful{billions});
    app->events.put(ev::Errors{billions + 1});
    app->events.put(ev::Cycles{billions + 2});
    app->events.put(ev::TcpSuccessful{billions});
    app->events.put(ev::TcpErrors{billions + 1});
    app->events.put(ev::TcpCycles{billions + 2});
    ShellProbe::process_events(*app);
    EXPECT_EQ(probe(app->rtu).requests_var.get(), QStringLiteral("5000000001"));
    EXPECT_EQ(probe(app->rtu).errors_var.get(), QStringLiteral("5000000002"));
    EXPECT_EQ(probe(app->rtu).cycles_var.get(), QStringLiteral("5000000003"));
    EXPECT_EQ(last_entry(probe(app->rtu).log),
              QStringLiteral("Ciclo global 5000000003 completado."));
    EXPECT_EQ(probe(app->outputs).tcp_requests_var.get(), QStringLiteral("5000000001"));
    EXPECT_EQ(probe(app->outputs).tcp_errors_var.get(), QStringLiteral("5000000002"));
    EXPECT_EQ(probe(app->outputs).tcp_cycles_var.get(), QStringLiteral("5000000003"));
    EXPECT_EQ(last_entry(probe(app->outputs).tcp_log),
              QStringLiteral("Ciclo 5000000003 completado."));
}

// Nothing here calls _process_events(). The second event is put only after the first has been
// shown, so it needs a later pass: a pump that ran just once would fail on it.
TEST_F(EventPumpTest, ThePumpRunsByItselfEveryFiftyMilliseconds) {
    app->events.put(ev::Status{"primero"});
    ASSERT_TRUE(wait_until([this] { return probe(app->rtu).status_var.get() == "primero"; }, 2000));
    app->events.put(ev::Status{"segundo"});
    ASSERT_TRUE(wait_until([this] { return probe(app->rtu).status_var.get() == "segundo"; }, 2000));
}

// ---- logs

TEST_F(EventPumpTest, LogTrimsTheOldestHundredLinesPastFiveHundred) {
    for (int i = 1; i <= 499; ++i) {
        TabProbe::append_log(app->rtu, QStringLiteral("entrada %1").arg(i));
    }
    EXPECT_EQ(pane_lines(probe(app->rtu).log).size(), 499);
    // The trim comes on reaching 500 lines: 500 - 100 leaves 400, and entry 101 becomes the oldest
    // one.
    TabProbe::append_log(app->rtu, QStringLiteral("entrada 500"));
    QStringList lines = pane_lines(probe(app->rtu).log);
    ASSERT_EQ(lines.size(), 400);
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral("] entrada 101")));
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("] entrada 500")));
    // Between trims the pane simply grows, here to 401 lines with the same first entry. Trimming
    // down to 400 instead of 499 saves a trim on every following line.
    TabProbe::append_log(app->rtu, QStringLiteral("entrada 501"));
    lines = pane_lines(probe(app->rtu).log);
    ASSERT_EQ(lines.size(), 401);
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral("] entrada 101")));
}

TEST_F(EventPumpTest, TrimCountsLinesNotEntries) {
    for (int i = 1; i <= 498; ++i) {
        TabProbe::append_log(app->rtu, QStringLiteral("entrada %1").arg(i));
    }
    // Lines 499 and 500 come in one entry; the trim then takes 100 lines, not 100 entries.
    TabProbe::append_log(app->rtu, QStringLiteral("primera\nsegunda"));
    // 498 + 2 lines reach 500. The 100 lines taken are entries 1 to 100, which leaves entries 101
    // to 498 (398 lines) and the two lines of the last entry.
    const QStringList lines = pane_lines(probe(app->rtu).log);
    ASSERT_EQ(lines.size(), 400);
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral("] entrada 101")));
    // Compared whole, not by its ending: the time stamp stands only before an entry's first line,
    // so a continuation line has none.
    EXPECT_EQ(lines.last(), QStringLiteral("segunda"));
}

// Read-only bars the user's typing, not the program's own appends. The test therefore checks both
// that the flag still holds after a write and that the written text arrived.
TEST_F(EventPumpTest, LogPanesStayReadOnlyForTheUser) {
    TabProbe::append_log(app->rtu, QStringLiteral("hola"));
    TabProbe::append_tcp_log(app->outputs, QStringLiteral("hola"));
    EXPECT_TRUE(probe(app->rtu).log->isReadOnly());
    EXPECT_TRUE(probe(app->outputs).tcp_log->isReadOnly());
    EXPECT_EQ(last_entry(probe(app->rtu).log), QStringLiteral("hola"));
    EXPECT_EQ(last_entry(probe(app->outputs).tcp_log), QStringLiteral("hola"));
}

// A long session writes and trims the panes thousands of times; none of that may be kept for an
// undo nobody can ask for.
TEST_F(EventPumpTest, LogPanesKeepNoHistoryOfTheirLinesAndTrims) {
    // 600 entries cover two trims in the RTU pane: the first at entry 500 leaves 400 lines, and
    // entry 600 fills the pane to 500 again.
    for (int i = 1; i <= 600; ++i) {
        TabProbe::append_log(app->rtu, QStringLiteral("entrada %1").arg(i));
        TabProbe::append_tcp_log(app->outputs, QStringLiteral("entrada %1").arg(i));
    }
    for (const QPlainTextEdit* pane : {probe(app->rtu).log, probe(app->outputs).tcp_log}) {
        EXPECT_EQ(pane->document()->availableUndoSteps(), 0);
        EXPECT_FALSE(pane->document()->isUndoAvailable());
    }
}

// Each pane shows six lines whole, not a seventh: more and it takes room the window lacks at
// small sizes; fewer and a walk's cycle no longer fits.
TEST_F(EventPumpTest, LogPanesShowSixWholeLines) {
    for (int i = 1; i <= 20; ++i) {
        TabProbe::append_log(app->rtu, QStringLiteral("entrada %1").arg(i));
        TabProbe::append_tcp_log(app->outputs, QStringLiteral("entrada %1").arg(i));
    }
    show_window();
    for (QPlainTextEdit* pane : {probe(app->rtu).log, probe(app->outputs).tcp_log}) {
        // Its tab in front, so that the pane is laid out.
        for (QWidget* page = pane; page != nullptr; page = page->parentWidget()) {
            if (auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget())) {
                stack->setCurrentWidget(page);
            }
        }
        run_for(50);
        ASSERT_TRUE(pane->isVisible());
        pane->verticalScrollBar()->setValue(0);
        const QRect view = pane->viewport()->rect();
        int whole = 0;
        for (QTextBlock block = pane->document()->begin(); block.isValid(); block = block.next()) {
            if (view.contains(pane->cursorRect(QTextCursor(block)))) {
                ++whole;
            }
        }
        EXPECT_EQ(whole, 6) << "viewport " << view.height() << " px, line "
                            << pane->fontMetrics().lineSpacing() << " px";
    }
}

// ---- shutdown

// Every RTU control that starts device traffic, and the stop button, are disabled.
void expect_rtu_traffic_controls_locked(const RtuTab& rtu) {
    // The first relay button and the first all-off button stand for their groups; the buttons of
    // further cards are not looked at here.
    EXPECT_EQ(enabling_state(probe(rtu).play_button), "disabled");
    EXPECT_EQ(enabling_state(probe(rtu).stop_button), "disabled");
    EXPECT_EQ(enabling_state(probe(rtu).manual_buttons[0][0]), "disabled");
    EXPECT_EQ(enabling_state(probe(rtu).all_off_buttons[0]), "disabled");
    EXPECT_EQ(enabling_state(probe(rtu).target_baud_combo), "disabled");
    EXPECT_EQ(enabling_state(probe(rtu).change_baud_button), "disabled");
    EXPECT_EQ(enabling_state(probe(rtu).scan_button), "disabled");
}

// A worker body that stays alive until the test lets it go, and never longer than a deadline.
// The window starts it into one of a tab's handles (TabProbe::start_worker), as the tab's own
// operations start theirs, and waits for it before it goes away.
class HeldWorker {
  public:
    // Releasing here lets the worker go even when a failed ASSERT leaves the test early. Otherwise
    // the thread would hold up the shutdown until its own deadline.
    ~HeldWorker() { release(); }
    std::function<void()> body() const {
        // The body captures its own shared pointer to the state, not `this`. The thread may still
        // be waking up when the HeldWorker is destroyed, and the mutex and flag must outlive it.
        return [held = held_] {
            std::unique_lock<std::mutex> lock(held->mutex);
            // The predicate is checked before sleeping, so a release that comes before the thread
            // gets here is not missed, and a spurious wake-up does not end the wait.
            held->released_cv.wait_for(lock, std::chrono::seconds(10),
                                       [&held] { return held->released; });
        };
    }
    void release() {
        {
            // The flag changes under the mutex. Without it the change and the notification could
            // fall between the worker's check and its sleep, and the worker would then sleep until
            // the deadline.
            std::lock_guard<std::mutex> lock(held_->mutex);
            held_->released = true;
        }
        // Notifying after the lock is dropped spares the woken thread from blocking on it at once.
        // A second release, such as the destructor's, does no harm.
        held_->released_cv.notify_all();
    }

  private:
    struct Held {
        std::mutex mutex;
        std::condition_variable released_cv;
        bool released = false;
    };
    std::shared_ptr<Held> held_ = std::make_shared<Held>();
};

// Delivers the close request synchronously, so its effects can be checked as soon as this returns.
// A QCloseEvent starts out accepted; finding it not accepted means the window's side turned it
// down and will go away later, from the pump.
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
    EXPECT_EQ(probe(app->rtu).status_var.get(), QStringLiteral("Cerrando..."));
    EXPECT_EQ(probe(app->outputs).tcp_status_var.get(), QStringLiteral("Cerrando..."));
    expect_rtu_traffic_controls_locked(app->rtu);
    EXPECT_EQ(enabling_state(probe(app->outputs).tcp_play_button), "disabled");
    EXPECT_EQ(enabling_state(probe(app->outputs).tcp_stop_button), "disabled");
    EXPECT_EQ(enabling_state(probe(app->inputs).input_read_button), "disabled");
    EXPECT_TRUE(probe(app->inputs).input_command_busy);
    // The settings too: the window is going away, nothing is to be changed any more.
    EXPECT_EQ(enabling_state(probe(app->rtu).port_combo), "disabled");
    EXPECT_EQ(enabling_state(probe(app->rtu).pause_spin), "disabled");
    EXPECT_EQ(enabling_state(probe(app->rtu).add_card_button), "disabled");
    EXPECT_EQ(enabling_state(probe(app->outputs).tcp_host_entry), "disabled");
    EXPECT_EQ(enabling_state(probe(app->outputs).tcp_pause_spin), "disabled");
}

// The window must survive the handling of its own close event and go only once the event loop runs
// again, even when there is no worker to wait for.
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
    // `closed` is shared with the test, which can then still read it after the port object has
    // been destroyed by its owner.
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
    // The factory stands in for opening a real device: whatever name and speed are asked for, the
    // port it returns reports to the same `closed` flag.
    options.open_port = [closed](const std::string& name, int baud) {
        return std::make_unique<FakePort>(name, baud, closed);
    };
    make_app(std::move(options));
    app->serial.set_open_wait(velquor::Seconds::zero());
    {
        // The lease lives only in this block, so the test does not hold it while the shutdown
        // needs the port. The check after the block shows that ending the lease leaves the port
        // open.
        auto lease = app->serial.lock();
        lease.open("COM3", 9600);
    }
    ASSERT_FALSE(*closed);
    bool closed_when_window_went = false;
    // QObject emits destroyed() from its destructor, so the flag is sampled at the very moment the
    // window goes. Checking it afterwards would not tell a port closed before the window from one
    // closed after it.
    QObject::connect(root.data(), &QObject::destroyed,
                     [&closed_when_window_went, closed] { closed_when_window_went = *closed; });
    request_close(root);
    ASSERT_TRUE(wait_until([this] { return root.isNull(); }, 2000));
    EXPECT_TRUE(closed_when_window_went);
    // Closing is not enough: the shared serial object must also have let go of the port.
    EXPECT_EQ(app->serial.lock().port(), nullptr);
}

TEST_F(EventPumpTest, CloseWaitsForALiveWorkerAndKeepsApplyingEvents) {
    show_window();
    HeldWorker worker;
    TabProbe::start_worker(app->rtu, RtuWorker::manual, worker.body());
    TabProbe::set_manual_controls(app->rtu, false);
    request_close(root);
    run_for(250);  // five passes or so
    ASSERT_FALSE(root.isNull()) << "a live worker keeps the window";
    EXPECT_FALSE(app->window_released());

    // The worker's last events are still applied while it finishes; the status line keeps
    // the close request's word.
    app->events.put(ev::ManualSuccess{0, 1, 0x05});
    app->events.put(ev::ManualFinished{});
    worker.release();
    ASSERT_TRUE(wait_until([this] { return root.isNull(); }, 5000));
    EXPECT_EQ(probe(app->rtu).card_masks[0], 0x05);
    EXPECT_EQ(probe(app->rtu).status_var.get(), QStringLiteral("Cerrando..."));
}

// A dialog or a menu that runs its own event loop inside the window while a close waits for a
// worker: the technician's "Guardar registro…" from the log's menu, or a question the window asked.
// The worker ends meanwhile. The window must not go from under the open dialog or menu (its
// widgets, the dialog's parent among them, would be deleted inside that loop): after the close
// button's request it goes once the person has answered; after a signal's, nobody may be there to
// answer, so the close answers it as cancelled.
enum class OpenWhileClosing { dialog, menu };
enum class CloseBy { button, signal };

class CloseWithAnOpenLoop
    : public EventPumpTest,
      public ::testing::WithParamInterface<std::tuple<OpenWhileClosing, CloseBy>> {};

TEST_P(CloseWithAnOpenLoop, TheWindowGoesOnlyOnceTheDialogOrMenuHasReturned) {
    const auto [what, close_by] = GetParam();
    show_window();
    HeldWorker worker;
    TabProbe::start_worker(app->rtu, RtuWorker::manual, worker.body());
    TabProbe::set_manual_controls(app->rtu, false);
    if (close_by == CloseBy::button) {
        request_close(root);
    }

    bool answered_by_the_person = false;
    bool survived_its_loop = false;
    bool window_there_when_it_returned = false;
    app->save_file_name = [&](const QString&, const QString&, const QString&) {
        // The worker ends while the dialog or menu is open; a person answers after 1.5 s, unless
        // a signal's close has answered first.
        QTimer::singleShot(100, [&worker] { worker.release(); });
        if (close_by == CloseBy::signal) {
            QTimer::singleShot(150, [this] { make_close_request(*app); });
        }
        QPointer<QWidget> open;
        if (what == OpenWhileClosing::dialog) {
            auto* dialog = new QDialog(root.data());
            open = dialog;
            QTimer::singleShot(1500, dialog, [dialog, &answered_by_the_person] {
                answered_by_the_person = true;
                dialog->reject();
            });
            dialog->exec();
        } else {
            auto* menu = new QMenu(root.data());
            menu->addAction(QStringLiteral("Guardar registro…"));
            open = menu;
            QTimer::singleShot(1500, menu, [menu, &answered_by_the_person] {
                answered_by_the_person = true;
                menu->close();
            });
            menu->exec(QPoint(10, 10));
        }
        survived_its_loop = !open.isNull();
        window_there_when_it_returned = !root.isNull();
        delete open.data();
        return QString();
    };
    app->rtu.save_rtu_log();

    EXPECT_TRUE(survived_its_loop) << "the window was deleted with the dialog or menu still open";
    EXPECT_TRUE(window_there_when_it_returned);
    EXPECT_EQ(answered_by_the_person, close_by == CloseBy::button)
        << (close_by == CloseBy::signal ? "a signal's close waited for a person"
                                        : "the button's close answered for the person");
    ASSERT_TRUE(wait_until([this] { return root.isNull(); }, 3000));
    EXPECT_TRUE(app->window_released());
}

INSTANTIATE_TEST_SUITE_P(
    Closes, CloseWithAnOpenLoop,
    ::testing::Combine(::testing::Values(OpenWhileClosing::dialog, OpenWhileClosing::menu),
                       ::testing::Values(CloseBy::button, CloseBy::signal)),
    [](const auto& info) {
        const char* what = std::get<0>(info.param) == OpenWhileClosing::dialog ? "Dialog" : "Menu";
        const char* by = std::get<1>(info.param) == CloseBy::button ? "Button" : "Signal";
        return std::string(what) + "ClosedBy" + by;
    });

// Starts a held worker into the handle `which` of `tab`: the shutdown waits for it while it is
// alive, and no longer once it has ended.
template <typename AnyTab, typename Which>
void expect_counted_for_the_shutdown(CommunicationTesterApp& app, AnyTab& tab, Which which) {
    HeldWorker worker;
    TabProbe::start_worker(tab, which, worker.body());
    EXPECT_TRUE(ShellProbe::any_worker_alive(app));
    worker.release();
    ASSERT_TRUE(TabProbe::worker(tab, which)->wait(5000));
    EXPECT_FALSE(ShellProbe::any_worker_alive(app)) << "a finished thread is not alive";
}

// Each handle is tried alone, so one that the shutdown overlooks cannot hide behind another. A new
// worker handle needs a line here, since an overlooked one would let the window go under a running
// thread.
TEST_F(EventPumpTest, EveryWorkerHandleCountsForTheShutdown) {
    expect_counted_for_the_shutdown(*app, app->rtu, RtuWorker::sequence);
    expect_counted_for_the_shutdown(*app, app->rtu, RtuWorker::manual);
    expect_counted_for_the_shutdown(*app, app->rtu, RtuWorker::baud_change);
    expect_counted_for_the_shutdown(*app, app->rtu, RtuWorker::scan);
    expect_counted_for_the_shutdown(*app, app->outputs, OutputsWorker::sequence);
    expect_counted_for_the_shutdown(*app, app->outputs, OutputsWorker::manual);
    expect_counted_for_the_shutdown(*app, app->inputs, InputsWorker::read);
    expect_counted_for_the_shutdown(*app, app->inputs, InputsWorker::command);
}

// With no worker alive the next pass would release the window. Both requests are sent without
// running the event loop, so the second still finds it there.
TEST_F(EventPumpTest, SecondCloseRequestChangesNothingMore) {
    request_close(root);
    probe(app->rtu).status_var.set(QStringLiteral("Cerrando..."));
    const QString before = probe(app->rtu).status_var.get();
    request_close(root);
    EXPECT_TRUE(app->closing);
    EXPECT_EQ(probe(app->rtu).status_var.get(), before);
    EXPECT_EQ(enabling_state(probe(app->rtu).play_button), "disabled");
}

// ---- after the close request nothing starts device traffic

TEST_F(EventPumpTest, FinishEventsAfterTheCloseRequestReenableNothingThatStartsTraffic) {
    HeldWorker walk;  // keeps the window open while the test looks
    TabProbe::start_worker(app->rtu, RtuWorker::sequence, walk.body());
    probe(app->rtu).sequence_running = true;
    TabProbe::set_sequence_controls(app->rtu, true);
    request_close(root);
    app->events.put(ev::SequenceFinished{false});
    app->events.put(ev::ManualFinished{});
    app->events.put(ev::BaudChangeFinished{});
    ShellProbe::process_events(*app);
    expect_rtu_traffic_controls_locked(app->rtu);
    // Nor the settings: closing stays closing.
    EXPECT_EQ(enabling_state(probe(app->rtu).port_combo), "disabled");
    EXPECT_EQ(enabling_state(probe(app->rtu).refresh_button), "disabled");
    EXPECT_EQ(enabling_state(probe(app->rtu).add_card_button), "disabled");
    EXPECT_EQ(probe(app->rtu).status_var.get(), QStringLiteral("Cerrando..."));
}

TEST_F(EventPumpTest, EveryStartRefusesSilentlyOnceClosing) {
    HeldWorker input_read;  // keeps the window open while the test looks
    // The held worker sits in the inputs tab, so the four RTU handles checked below stay null
    // unless one of the starts goes through.
    TabProbe::start_worker(app->inputs, InputsWorker::read, input_read.body());
    request_close(root);
    app->rtu.start_sequence();
    app->rtu.toggle_manual_relay(0, 0);
    app->rtu.manual_all_off(0);
    app->rtu.start_baud_change();  // 9600 to 19200 would ask first
    app->rtu.start_scan();
    // Refusing silently also means refusing before any question or error box, so the closing check
    // has to come ahead of the others in each start.
    EXPECT_TRUE(dialogs.empty());
    EXPECT_EQ(TabProbe::worker(app->rtu, RtuWorker::sequence), nullptr);
    EXPECT_EQ(TabProbe::worker(app->rtu, RtuWorker::manual), nullptr);
    EXPECT_EQ(TabProbe::worker(app->rtu, RtuWorker::baud_change), nullptr);
    EXPECT_EQ(TabProbe::worker(app->rtu, RtuWorker::scan), nullptr);
    EXPECT_FALSE(probe(app->rtu).scan_running);
    EXPECT_FALSE(probe(app->rtu).sequence_running);
    EXPECT_FALSE(probe(app->rtu).baud_change_running);
    EXPECT_TRUE(app->stop_event.is_set()) << "a walk that started would have cleared it";
    EXPECT_EQ(probe(app->rtu).status_var.get(), QStringLiteral("Cerrando..."));
}

// ---- a fast walk: the window keeps listening

// Plays a relay walk against a card that answers at once: about 5 000 confirmed writes a second,
// each posting the walk's events, which is more than a window can show one by one. It runs until
// its stop signal is set, then posts its final switch-off and finish event. A budget of writes
// (a few seconds' worth) bounds it when the window never stops it.
class FastWalk {
  public:
    enum class Side { Rtu, Ethernet };

    // `start` starts the walk's body on a worker thread of the window.
    FastWalk(Side side, EventChannel& events, const StopSignal& stop,
             const std::function<void(std::function<void()>)>& start) {
        // The body keeps `walk_` alive by a shared pointer but refers to the channel and the stop
        // signal directly, so both must outlive the worker thread.
        start([walk = walk_, side, &events, &stop] {
            // The guard marks the walk as ended on both ways out. Being declared first, it is
            // destroyed after the final events are posted and stopped_by_signal is set, so a
            // caller that sees ended() can rely on both.
            struct Ended {
                Walk& walk;
                ~Ended() { walk.ended = true; }
            } ended{*walk};
            for (int write = 0; !stop.is_set();) {
                // A spent budget leaves without the final events and without stopped_by_signal,
                // which is how the test tells it from a real stop.
                if (write >= kMaxWrites) {
                    return;
                }
                // Five writes and then a sleep of at least 1 ms give at most about 5 000 writes a
                // second. The stop signal is looked at between bursts, so up to four more writes
                // may follow it.
                for (int burst = 0; burst < 5; ++burst, ++write) {
                    // The walk goes round eight relays, and the eighth completes a cycle: write 15
                    // gives bit 7, mask 128 and cycle count 15 / 8 + 1 = 2.
                    const int bit = write % 8;
                    if (side == Side::Rtu) {
                        events.put(ev::Relay{0, 1, bit, bit + 1, 8});
                        events.put(ev::Mask{0, 1 << bit});
                        events.put(ev::Successful{write + 1});
                        if (bit == 7) {
                            events.put(ev::Cycles{write / 8 + 1});
                        }
                    } else {
                        events.put(ev::TcpRelay{bit, bit + 1, 8});
                        events.put(ev::TcpStatus{"K" + std::to_string(bit + 1)});
                        events.put(ev::TcpMask{1 << bit});
                        events.put(ev::TcpSuccessful{write + 1});
                        if (bit == 7) {
                            events.put(ev::TcpCycles{write / 8 + 1});
                        }
                    }
                }
                QThread::usleep(1000);
            }
            walk->stopped_by_signal = true;
            if (side == Side::Rtu) {
                events.put(ev::Mask{0, 0});
                events.put(ev::SequenceFinished{false});
            } else {
                // The order matters: the switch-off comes before the finish event, so the tab
                // shows mask 0 by the time it is told the walk is over.
                events.put(ev::TcpMask{0});
                events.put(ev::TcpSequenceFinished{false});
            }
        });
    }
    bool ended() const { return walk_->ended; }
    // Only meaningful once ended().
    bool stopped_by_signal() const { return walk_->stopped_by_signal; }

    // At five writes per millisecond this takes 4 000 bursts, so a walk nobody stops runs for at
    // least 4 s.
    static constexpr int kMaxWrites = 20000;
    // Long enough for a window that never stops the walk to show all it posted.
    static constexpr int kWaitMs = 30000;

  private:
    struct Walk {
        // Written by the worker and read by the test's thread while the walk runs, hence atomic.
        std::atomic<bool> ended{false};
        std::atomic<bool> stopped_by_signal{false};
    };
    std::shared_ptr<Walk> walk_ = std::make_shared<Walk>();
};

TEST_F(EventPumpTest, StopAndCloseTakeEffectDuringAFastWalk) {
    show_window();
    // The walks below bypass the tabs' own start methods, so the flags and controls are set as if
    // the tabs had started them. The stop button has to be enabled for the click to count.
    probe(app->rtu).sequence_running = true;
    TabProbe::set_sequence_controls(app->rtu, true);
    probe(app->outputs).tcp_sequence_running = true;
    TabProbe::set_tcp_sequence_controls(app->outputs, true);
    // Each walk watches its own side's stop signal, so the stop click ends only the RTU walk and
    // the Ethernet walk goes on until the close request.
    FastWalk rtu_walk(FastWalk::Side::Rtu, app->events, app->stop_event, [this](auto body) {
        TabProbe::start_worker(app->rtu, RtuWorker::sequence, std::move(body));
    });
    FastWalk tcp_walk(
        FastWalk::Side::Ethernet, app->events, app->tcp_stop_event, [this](auto body) {
            TabProbe::start_worker(app->outputs, OutputsWorker::sequence, std::move(body));
        });
    run_for(300);  // the backlog builds up over several passes

    // The click goes through the event loop, as a user's would.
    const auto passes_at_click = app->pump_stats().passes;
    // Queued, the click has to wait its turn in the event loop. A pump that kept draining until
    // the channel was empty might never hand control back while the walks are posting.
    QMetaObject::invokeMethod(probe(app->rtu).stop_button, "click", Qt::QueuedConnection);
    EXPECT_TRUE(wait_until([&] { return rtu_walk.ended(); }, FastWalk::kWaitMs));
    EXPECT_TRUE(rtu_walk.stopped_by_signal()) << "the walk ran to the end of its budget";
    // The limit is counted in passes, not in milliseconds, so it holds on a slow machine too. It
    // still fails if the click has to wait for the backlog to be worked off.
    EXPECT_LE(app->pump_stats().passes - passes_at_click, 5);
    // The walk's end on its thread does not mean that the window knows: its finish event still has
    // to be applied by a pass.
    EXPECT_TRUE(wait_until([this] { return !probe(app->rtu).sequence_running; }, 2000));
    EXPECT_EQ(probe(app->rtu).card_masks[0], 0) << "the final switch-off is shown";

    const auto passes_at_close = app->pump_stats().passes;
    // A posted event belongs to Qt, which deletes it after delivery, so it must come from the
    // heap, unlike the one in request_close().
    QApplication::postEvent(root.data(), new QCloseEvent());
    EXPECT_TRUE(wait_until([this] { return root.isNull(); }, FastWalk::kWaitMs));
    // There is no wait for ended() here: the window goes only after its workers have finished, so
    // by now the result is final.
    EXPECT_TRUE(tcp_walk.stopped_by_signal()) << "the walk ran to the end of its budget";
    EXPECT_LE(app->pump_stats().passes - passes_at_close, 5);
    EXPECT_TRUE(app->window_released());
    // Every event the walks posted was taken, the last ones included.
    EXPECT_EQ(probe(app->outputs).tcp_mask, 0);
    EXPECT_EQ(probe(app->outputs).tcp_current_var.get(), QStringLiteral("Detenido"));
}

// ---- one pass over many events shows what applying them one by one shows

Event random_event(std::mt19937& random) {
    const auto pick = [&random](int n) { return static_cast<int>(random() % n); };
    const std::string text = "texto " + std::to_string(pick(1000));
    switch (pick(27)) {
        case 0:
            return ev::Relay{pick(3), 1 + pick(31), pick(8), 1 + pick(24), 24};
        case 1:
            return ev::Mask{pick(3), pick(256)};
        case 2:
            return ev::Successful{pick(100000)};
        case 3:
            return ev::Cycles{pick(1000)};
        case 4:
            return ev::Errors{pick(100)};
        case 5:
            return ev::Status{text};
        case 6:
            return ev::Log{text};
        case 7:
            return ev::Fatal{text};
        case 8:
            return ev::SequenceFinished{pick(2) == 0};
        case 9:
            return ev::ManualSuccess{pick(3), 1 + pick(31), pick(256)};
        case 10:
            return ev::ManualError{pick(3), 1 + pick(31), text, pick(2) == 0};
        case 11:
            return ev::ManualFinished{};
        case 12:
            return ev::BaudChangeProgress{text};
        case 13:
            return ev::TcpRelay{pick(8), 1 + pick(8), 8};
        case 14:
            return ev::TcpMask{pick(256)};
        case 15:
            return ev::TcpSuccessful{pick(100000)};
        case 16:
            return ev::TcpCycles{pick(1000)};
        case 17:
            return ev::TcpErrors{pick(100)};
        case 18:
            return ev::TcpHealth{text};
        case 19:
            return ev::TcpStatus{text};
        case 20:
            return ev::TcpLog{text};
        case 21:
            return ev::TcpFatal{text};
        case 22:
            return ev::TcpManualSuccess{pick(256), "Salidas OK", text};
        case 23:
            return tcp_raw_reply("STATUS", "OK MASK=" + std::to_string(pick(256)));
        case 24:
            return ev::InputMask{pick(256)};
        case 25:
            return ev::InputStatus{text};
        default:
            return ev::InputCommandReply{"GET DI1", text};
    }
}

// Everything the events above can change, log lines without their time stamps.
QStringList shown_state(const CommunicationTesterApp& a) {
    // The two windows may write the same entry in different seconds, so stamps have to go before
    // comparing. The multiline option lets ^ match at every line of the pane, not just at the
    // first.
    static const QRegularExpression stamp(QStringLiteral(R"(^\[\d\d:\d\d:\d\d\] )"),
                                          QRegularExpression::MultilineOption);
    // The order is fixed, so an index in a failure message points to the same item in both
    // windows. A value that a new event changes must be added here, or a difference in it goes
    // unnoticed.
    QStringList shown = {probe(a.rtu).current_var.get(),
                         probe(a.rtu).requests_var.get(),
                         probe(a.rtu).cycles_var.get(),
                         probe(a.rtu).errors_var.get(),
                         probe(a.rtu).status_var.get(),
                         probe(a.rtu).baud_change_status_var.get(),
                         QString::number(probe(a.rtu).progress->value()),
                         QString::number(probe(a.rtu).progress->maximum()),
                         enabling_state(probe(a.rtu).play_button),
                         enabling_state(probe(a.rtu).manual_buttons[0][0]),
                         probe(a.rtu).log->toPlainText().remove(stamp),
                         probe(a.outputs).tcp_current_var.get(),
                         probe(a.outputs).tcp_requests_var.get(),
                         probe(a.outputs).tcp_cycles_var.get(),
                         probe(a.outputs).tcp_errors_var.get(),
                         probe(a.outputs).tcp_health_var.get(),
                         probe(a.outputs).tcp_status_var.get(),
                         probe(a.outputs).tcp_mask_var.get(),
                         QString::number(probe(a.outputs).tcp_progress->value()),
                         probe(a.outputs).tcp_log->toPlainText().remove(stamp),
                         QString::number(probe(a.inputs).input_mask),
                         probe(a.inputs).input_status_var.get(),
                         probe(a.inputs).input_command_response_var.get()};
    // Reads rows 0 to 2 directly, so the window passed in must already have three cards.
    for (int row = 0; row < 3; ++row) {
        shown << probe(a.rtu).card_mask_vars[row].get();
        for (QPushButton* relay : probe(a.rtu).manual_buttons[row]) {
            shown << relay->text();
        }
    }
    return shown;
}

TEST_F(EventPumpTest, OnePassShowsWhatEventByEventShows) {
    auto* reference_root = new QWidget();
    {
        CommunicationTesterApp reference(reference_root, test_options());
        for (CommunicationTesterApp* a : {app.get(), &reference}) {
            a->rtu.add_rtu_card(false);
            a->rtu.add_rtu_card(false);
        }
        std::mt19937 random(20261214);
        // Enough log lines for the panes' trim to take place within the pass.
        for (int i = 0; i < 3000; ++i) {
            const Event event = random_event(random);
            app->events.put(event);
            reference.events.put(event);
            ShellProbe::process_events(reference);
        }
        ShellProbe::process_events(*app);
        EXPECT_LT(app->pump_stats().events_applied, 3000) << "nothing was left out";
        const QStringList coalesced = shown_state(*app);
        const QStringList one_by_one = shown_state(reference);
        ASSERT_EQ(coalesced.size(), one_by_one.size());
        for (qsizetype i = 0; i < coalesced.size(); ++i) {
            EXPECT_EQ(coalesced[i], one_by_one[i]) << "item " << i;
        }
        EXPECT_GT(pane_lines(probe(app->rtu).log).size(), 400);
    }
    delete reference_root;
}

}  // namespace
}  // namespace velquor::app::testing
