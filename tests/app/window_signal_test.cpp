// The window as a process of its own (the window_signal_harness: the real window with the
// program's own signal handling) running a relay walk against simulated cards, and a signal that
// would end the process arriving mid-walk: the window must make its close request, let the walk
// switch every relay off, show "Cerrando..." meanwhile, and only then end, on its own.
#include <QProcess>
#include <QStringList>
#include <QThread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <tuple>
#include <vector>

#include <QDialog>
#include <QTimer>

#include "app/window/signal_close.h"
#include "outputs_cards_fixture.h"
#include "sim/rtu/simulated_rtu_bus.h"
#include "tests/support/signals.h"

namespace velquor::app::testing {
namespace {

using ::testing::ElementsAre;

using velquor::testing::signal_name;
using velquor::testing::TERMINATING_SIGNALS;

// Waits up to `limit_ms` for `done`, looking every 5 ms.
bool within(int limit_ms, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        QThread::msleep(5);
    }
    return true;
}

class HarnessProcess {
  public:
    explicit HarnessProcess(const QStringList& arguments) {
        process_.start(QStringLiteral(VELQUOR_WINDOW_SIGNAL_HARNESS), arguments);
        EXPECT_TRUE(process_.waitForStarted(10000)) << "the harness did not start";
    }
    ~HarnessProcess() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }

    void signal(int number) { ::kill(static_cast<pid_t>(process_.processId()), number); }

    // Waits for the end; true when the process ended on its own (not killed by a signal).
    bool ended_on_its_own(int limit_ms = 20000) {
        if (!process_.waitForFinished(limit_ms)) {
            ADD_FAILURE() << "the window did not go away in time";
            return false;
        }
        return process_.exitStatus() == QProcess::NormalExit;
    }
    int exit_code() const { return process_.exitCode(); }

    QStringList lines() {
        output_ += QString::fromUtf8(process_.readAllStandardOutput());
        return output_.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QString errors() {
        errors_ += QString::fromUtf8(process_.readAllStandardError());
        return errors_;
    }

  private:
    QProcess process_;
    QString output_;
    QString errors_;
};

// What the window printed shows the close as the close button makes it: "Cerrando..." on the
// status lines, then the window went, then the main loop ended normally.
void expect_an_orderly_close(QStringList lines) {
    const qsizetype closing = lines.indexOf(QStringLiteral("status: Cerrando..."));
    const qsizetype released = lines.indexOf(QStringLiteral("released"));
    EXPECT_GE(closing, 0) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(released, closing) << lines.join(QLatin1Char('\n')).toStdString();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), QStringLiteral("exit 0"));
}

class WindowSignalOnEthernetWalk : public ::testing::TestWithParam<std::tuple<bool, int>> {};

TEST_P(WindowSignalOnEthernetWalk, ClosesAfterTheFinalSwitchOff) {
    const auto& [text, number] = GetParam();
    RelayCard card(text);
    HarnessProcess window(
        {QStringLiteral("--tcp"), text ? QStringLiteral("text") : QStringLiteral("modbus"),
         QString::fromStdString(card.server().host()), QString::number(card.server().port()),
         QStringLiteral("--pause-ms"), QStringLiteral("100")});
    ASSERT_TRUE(within(20000, [&card] { return card.mask() == 0x04; }));
    window.signal(number);
    ASSERT_TRUE(window.ended_on_its_own()) << window.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(window.exit_code(), 0);
    EXPECT_EQ(card.mask(), 0);
    ASSERT_FALSE(card.writes().empty());
    EXPECT_EQ(card.writes().back(), 0);
    expect_an_orderly_close(window.lines());
}

INSTANTIATE_TEST_SUITE_P(EverySignal, WindowSignalOnEthernetWalk,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::ValuesIn(TERMINATING_SIGNALS)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "text" : "modbus") + "_" +
                                    signal_name(std::get<1>(info.param));
                         });

class WindowSignalOnRtuWalk : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        for (int id : {1, 3}) {
            bus_.add_card({.slave_id = id});
        }
    }

    // (slave ID, mask) of every function-15 write on the line.
    std::vector<std::pair<int, int>> writes() const {
        std::vector<std::pair<int, int>> out;
        for (const auto& logged : bus_.received()) {
            if (logged.frame.size() >= 8 && logged.frame[1] == 0x0F) {
                out.emplace_back(logged.frame[0], logged.frame[7]);
            }
        }
        return out;
    }

    sim::SimulatedRtuBus bus_;
};

TEST_P(WindowSignalOnRtuWalk, ClosesAfterTheFinalSwitchOffOfEveryCard) {
    HarnessProcess window({QStringLiteral("--rtu"), QString::fromStdString(bus_.port_path()),
                           QStringLiteral("1,3"), QStringLiteral("--pause-ms"),
                           QStringLiteral("100")});
    ASSERT_TRUE(within(20000, [this] { return bus_.card(3).mask == 0x04; }));
    window.signal(GetParam());
    ASSERT_TRUE(window.ended_on_its_own()) << window.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(window.exit_code(), 0);
    const auto t = writes();
    ASSERT_GE(t.size(), 2u);
    // The final pass is the last traffic.
    const std::vector<std::pair<int, int>> last_two(t.end() - 2, t.end());
    EXPECT_THAT(last_two, ElementsAre(std::pair{1, 0}, std::pair{3, 0}));
    EXPECT_EQ(bus_.card(1).mask, 0);
    EXPECT_EQ(bus_.card(3).mask, 0);
    expect_an_orderly_close(window.lines());
}

INSTANTIATE_TEST_SUITE_P(EverySignal, WindowSignalOnRtuWalk,
                         ::testing::ValuesIn(TERMINATING_SIGNALS),
                         [](const auto& info) { return signal_name(info.param); });

// A signal close whose final switch-off cannot be confirmed (the bus went silent mid-walk): the
// window has real message boxes, yet nobody may be there to click one after a logout or a
// shutdown. The warning goes to standard error instead, and the window ends on its own within a
// second of the walk's end.
TEST(WindowSignalOnSilentBus, WarnsOnStandardErrorAndEndsWithoutWaitingForAClick) {
    sim::SimulatedRtuBus bus;
    for (int id : {1, 3}) {
        bus.add_card({.slave_id = id});
    }
    HarnessProcess window({QStringLiteral("--rtu"), QString::fromStdString(bus.port_path()),
                           QStringLiteral("1,3"), QStringLiteral("--pause-ms"),
                           QStringLiteral("60000"), QStringLiteral("--message-boxes")});
    ASSERT_TRUE(within(20000, [&bus] { return bus.card(1).mask == 0x01; }));
    bus.set_cards_connected(false);
    window.signal(SIGTERM);
    ASSERT_TRUE(window.ended_on_its_own(30000))
        << window.lines().join(QLatin1Char('\n')).toStdString();
    const auto ended = std::chrono::steady_clock::now();
    EXPECT_EQ(window.exit_code(), 0);

    // The walk ends when the last write on the line, card 3's final switch-off, has timed out and
    // its line has been drained.
    const auto frames = bus.received();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back().frame[0], 3);
    const auto walk_end = frames.back().time + std::chrono::milliseconds(1500);
    EXPECT_LT(ended - walk_end, std::chrono::seconds(1));
    EXPECT_EQ(bus.card(1).mask, 0x01) << "the relay really stayed on";

    const QString errors = window.errors();
    EXPECT_TRUE(errors.contains(QStringLiteral("Apagado final sin confirmar")))
        << errors.toStdString();
    EXPECT_TRUE(errors.contains(
        QStringLiteral("Bus RTU %1: IDs 1, 3").arg(QString::fromStdString(bus.port_path()))))
        << errors.toStdString();
    expect_an_orderly_close(window.lines());
}

// A signal while one of the window's own message boxes waits for an answer: nobody may be there to
// give it, so the box goes as with Escape (a question answers no, and nothing starts) and the
// window closes.
TEST_F(AppTest, ASignalDismissesAnOpenMessageBoxAndClosesTheWindow) {
    app->dialog = message_box_dialogs(root.data());
    show_window();
    ASSERT_TRUE(close_on_terminating_signals(*app));
    bool box_was_open = false;
    QTimer::singleShot(200, [&box_was_open] {
        box_was_open = QApplication::activeModalWidget() != nullptr;
        ::raise(SIGHUP);
    });
    // Bounded: a box the signal left open is closed here, and the test fails.
    bool box_outlived_the_signal = false;
    QTimer::singleShot(5000, [&box_outlived_the_signal] {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            box_outlived_the_signal = true;
            box->reject();
        }
    });
    // The bus-wide baud change asks first, in a modal box.
    app->rtu.start_baud_change();
    EXPECT_TRUE(box_was_open);
    EXPECT_FALSE(box_outlived_the_signal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(app->closing);
    EXPECT_FALSE(probe(app->rtu).baud_change_running);
    EXPECT_EQ(TabProbe::worker(app->rtu, RtuWorker::baud_change), nullptr);
    EXPECT_TRUE(wait_until([this] { return app->window_released(); }, 5000));
}

}  // namespace
}  // namespace velquor::app::testing
