// Faults injected into whole relay walks, through the window, against simulated cards on a
// pseudo-terminal. Whatever breaks, with "Apagar al detener" ticked: the walk ends within a bounded
// time, the window's controls come back, a failure is never shown as success, and every card that
// can still be reached ends with its relays off.
#include <QComboBox>
#include <QPushButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include "app/widgets/widget_state.h"
#include "simulated_bus_fixture.h"

namespace velquor::app::testing {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

// The status line of a walk that ended without a failure.
const std::string kRtuWalkFinished = "Secuencia detenida; puerto conectado";

struct FaultCase {
    std::string name;
    int cards = 2;  // IDs 1..cards, all in the walk
    int pause_ms = 0;
    // Before the walk starts.
    std::function<void(sim::SimulatedRtuBus&)> arrange = [](sim::SimulatedRtuBus&) {};
    // After the bus has handled this many function-15 frames (0: never), on the bus's own thread,
    // so the fault meets exactly the next frame.
    std::size_t inject_after_writes = 0;
    std::function<void(sim::SimulatedRtuBus&)> inject = [](sim::SimulatedRtuBus&) {};
    // Unplugs the adapter from the test's thread once this many writes are on the line (0: never).
    std::size_t unplug_after_writes = 0;
    // The status line at the end; a failure leaves its own text there.
    std::string status;
    bool status_is_prefix = false;
    std::string cycles = "0";
    std::vector<std::string> logged{};  // texts the RTU log must hold
    bool cards_reachable = true;
    int bound_ms = 15000;  // the walk must be over by then
};

class FaultInjectionTest : public SimulatedBusTest,
                           public ::testing::WithParamInterface<FaultCase> {
  protected:
    void SetUp() override {
        const FaultCase& c = GetParam();
        bus.set_adapter_faults({.echo = true});
        for (int id = 1; id <= c.cards; ++id) {
            bus.add_card({.slave_id = id});
        }
        c.arrange(bus);
        if (c.inject_after_writes > 0) {
            bus.set_trace([this, &c](const sim::BusExchange& exchange) {
                if (exchange.request.size() >= 8 && exchange.request[1] == 0x0F &&
                    ++writes_handled == c.inject_after_writes) {
                    c.inject(bus);
                }
            });
        }
        make_app_on_bus();
        for (int row = 1; row < c.cards; ++row) {
            app->rtu.add_rtu_card();
        }
    }

    std::atomic<std::size_t> writes_handled{0};
};

TEST_P(FaultInjectionTest, EndsInTimeWithControlsBackNoFalseSuccessAndRelaysOff) {
    const FaultCase& c = GetParam();
    probe(app->rtu).pause_var.set(QString::number(c.pause_ms));
    probe(app->rtu).repeat_var.set(false);
    probe(app->rtu).turn_off_var.set(true);
    const auto started = std::chrono::steady_clock::now();
    app->rtu.start_sequence();
    ASSERT_TRUE(dialogs.empty());
    if (c.unplug_after_writes > 0) {
        ASSERT_TRUE(wait_until([&] { return writes().size() >= c.unplug_after_writes; }, 10000));
        run_for(50);  // past that write's reply, into the pause after it
        bus.unplug();
    }
    ASSERT_TRUE(finished(probe(app->rtu).sequence_running, c.bound_ms)) << "the walk did not end";
    const auto took = std::chrono::steady_clock::now() - started;
    RecordProperty("walk_ms", static_cast<int>(took / 1ms));

    // The controls are back.
    EXPECT_EQ(enabling_state(probe(app->rtu).play_button), "normal");
    EXPECT_EQ(enabling_state(probe(app->rtu).stop_button), "disabled");
    EXPECT_EQ(enabling_state(probe(app->rtu).port_combo), "readonly");
    for (int row = 0; row < c.cards; ++row) {
        EXPECT_EQ(enabling_state(probe(app->rtu).manual_buttons[row][0]), "normal")
            << "row " << row;
    }
    EXPECT_EQ(probe(app->rtu).current_var.get(), QStringLiteral("Detenido"));

    // The outcome is the one the faults allow, in the status line and the log.
    const std::string status = probe(app->rtu).status_var.get().toStdString();
    if (c.status_is_prefix) {
        EXPECT_THAT(status, ::testing::StartsWith(c.status));
    } else {
        EXPECT_EQ(status, c.status);
    }
    if (c.status != kRtuWalkFinished) {
        EXPECT_THAT(log_text().toStdString(), HasSubstr(status)) << "a failure is logged too";
    }
    for (const std::string& text : c.logged) {
        EXPECT_THAT(log_text().toStdString(), HasSubstr(text));
    }
    EXPECT_EQ(probe(app->rtu).cycles_var.get().toStdString(), c.cycles);
    // No write counts as confirmed that the bus did not answer.
    std::size_t answered = 0;
    for (const auto& logged : bus.received()) {
        answered += logged.frame[1] == 0x0F && logged.answered ? 1 : 0;
    }
    EXPECT_LE(probe(app->rtu).requests_var.get().toULong(), answered);

    if (c.cards_reachable) {
        for (int id = 1; id <= c.cards; ++id) {
            EXPECT_EQ(bus.card(id).mask, 0) << "card " << id << " left with relays on";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    RelayWalk, FaultInjectionTest,
    ::testing::Values(
        // The adapter drops out half-way through the reply to K2 of card 1 (writes: 1 off, 2 off,
        // K1, then K2).
        FaultCase{
            .name = "connection_dropped_mid_reply",
            .inject_after_writes = 3,
            .inject =
                [](auto& bus) { bus.set_adapter_faults({.echo = true, .unplug_mid_reply = 4}); },
            .status = "Secuencia detenida: Tarjeta 1, K2/bit 1 fallo tres veces.",
            .logged = {"No se confirmo apagado final del ID 1",
                       "No se confirmo apagado final del ID 2"},
            .cards_reachable = false},
        // Each reply comes a byte at a time, slowly but within the reply time-out: all is well.
        FaultCase{.name = "reply_trickled_byte_by_byte",
                  .arrange =
                      [](auto& bus) {
                          bus.set_adapter_faults(
                              {.echo = true, .split_piece = 1, .split_gap = 15ms});
                      },
                  .status = kRtuWalkFinished,
                  .cycles = "1"},
        // A byte at a time, so slowly that no reply is whole within its time-out: nothing is
        // confirmed, though the card carries every write out.
        FaultCase{.name = "reply_trickled_too_slowly",
                  .arrange =
                      [](auto& bus) {
                          bus.set_adapter_faults(
                              {.echo = true, .split_piece = 1, .split_gap = 150ms});
                      },
                  .status = "No se pudo preparar la tarjeta 1, ID 1.",
                  .logged = {"Apagado inicial de tarjeta 1, ID 1, intento 3/3: Timeout"},
                  .bound_ms = 20000},
        // The line goes silent after K1 of card 1: the cards still hear, nobody answers.
        FaultCase{
            .name = "silence_mid_walk",
            .inject_after_writes = 3,
            .inject = [](auto& bus) { bus.set_adapter_faults({.echo = true, .silent = true}); },
            .status = "Secuencia detenida: Tarjeta 1, K2/bit 1 fallo tres veces.",
            .logged = {"No se confirmo apagado final del ID 2"}},
        // The adapter is pulled out in the pause after K2 of card 1.
        FaultCase{.name = "bridge_unplugged_mid_walk",
                  .pause_ms = 300,
                  .unplug_after_writes = 4,
                  .status = "Secuencia detenida: Tarjeta 1, K3/bit 2 fallo tres veces.",
                  .logged = {"No se confirmo apagado final del ID 2"},
                  .cards_reachable = false},
        // Card 2 answers as card 1: its replies are never taken for its own.
        FaultCase{.name = "card_answers_for_the_wrong_unit",
                  .arrange = [](auto& bus) { bus.set_card_faults(2, {.answer_as_id = 1}); },
                  .status = "No se pudo preparar la tarjeta 2, ID 2.",
                  .logged = {"No se confirmo apagado final del ID 2"}},
        // Every second request goes unanswered: each write is confirmed at its second attempt,
        // and the last one, the final switch-off, is not confirmed and says so.
        FaultCase{
            .name = "card_answers_every_other_request",
            .cards = 1,
            .arrange = [](auto& bus) { bus.set_card_faults(1, {.answer_every_other = true}); },
            .status = kRtuWalkFinished,
            .cycles = "1",
            .logged = {"Tarjeta 1, K1/bit 0, ID 1, confirmado en intento 2.",
                       "Apagado de tarjeta 1, ID 1, confirmado en intento 2.",
                       "No se confirmo apagado final del ID 1: Timeout"},
            .bound_ms = 20000}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace velquor::app::testing

namespace velquor::app::testing {
namespace {

class UnpluggedAdapterTest : public SimulatedBusTest {
  protected:
    void SetUp() override {
        bus.set_adapter_faults({.echo = true});
        bus.add_card({.slave_id = 1});
        make_app_on_bus();
        probe(app->rtu).pause_var.set(QStringLiteral("0"));
        probe(app->rtu).repeat_var.set(false);
    }
};

// The port stays open between operations; once its adapter is gone, the next walk must say so and
// let go of the dead port, so a plugged-in adapter is opened afresh.
TEST_F(UnpluggedAdapterTest, TheNextWalkReportsThePortAndLetsGoOfIt) {
    app->rtu.start_sequence();
    ASSERT_TRUE(finished(probe(app->rtu).sequence_running));
    ASSERT_NE(app->serial.lock().port(), nullptr);
    bus.unplug();

    app->rtu.start_sequence();
    ASSERT_TRUE(finished(probe(app->rtu).sequence_running, 15000));
    EXPECT_NE(probe(app->rtu).status_var.get().toStdString(), kRtuWalkFinished);
    EXPECT_EQ(app->serial.lock().port(), nullptr)
        << "status: " << probe(app->rtu).status_var.get().toStdString();
}

}  // namespace
}  // namespace velquor::app::testing
