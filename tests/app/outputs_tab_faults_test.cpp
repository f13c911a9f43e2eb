// Faults injected into whole Ethernet relay walks, through the window, against the simulated relay
// cards on 127.0.0.1. Whatever breaks, with "Apagar al detener" ticked: the walk ends within a
// bounded time, the tab's controls come back, a failure is never shown as success, and a card that
// can still be reached ends with its relays off.
#include <QPushButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/widgets/widget_state.h"
#include "outputs_cards_fixture.h"

namespace velquor::app::testing {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

// The status line of a walk that ended without a failure.
const std::string kEthernetWalkFinished = "Secuencia detenida; comprobaciones finalizadas";
const std::string kFinalOffUnconfirmed =
    "No se pudo confirmar el apagado final. Revise la tarjeta.";

struct TcpFaultCase {
    std::string name;
    std::vector<bool> protocols{false, true};  // text?
    int pause_ms = 0;
    // Before the walk starts.
    std::function<void(RelayCard&)> arrange = [](RelayCard&) {};
    // After the card has served this many relay writes (0: never), on the card's own thread, so
    // the fault meets exactly the request after that write.
    std::size_t inject_after_writes = 0;
    std::function<void(sim::LoopbackCardServer&)> inject = [](sim::LoopbackCardServer&) {};
    // Unplugs the card from the test's thread once this many writes reached it (0: never).
    std::size_t unplug_after_writes = 0;
    // Every second request served goes unanswered.
    bool answer_every_other = false;
    std::string status;
    std::string cycles = "0";
    // Texts the Ethernet log must hold; "{closed}" stands for the protocol's text of a card that
    // closed the connection.
    std::vector<std::string> logged{};
    bool card_reachable = true;
    int bound_ms = 15000;
    // The walk's time-out.
    int timeout_ms = 300;
};

struct TcpFaultParam {
    TcpFaultCase fault;
    bool text;
};

class TcpFaultInjectionTest : public OutputsCardsTest,
                              public ::testing::WithParamInterface<TcpFaultParam> {
  protected:
    void SetUp() override {
        OutputsCardsTest::SetUp();
        const TcpFaultCase& c = GetParam().fault;
        c.arrange(card);
        // Counts the writes the card answered, and injects the case's fault on the card's thread.
        card.server().set_trace([this, &c](const sim::ServedRequest& served) {
            const std::size_t served_now = ++served_;
            if (c.answer_every_other && served_now % 2 == 1) {
                card.server().leave_unanswered(1);
            }
            if (!card.is_write(served.request)) {
                return;
            }
            if (served.reply) {
                ++writes_answered_;
            }
            if (c.inject_after_writes > 0 && ++writes_seen_ == c.inject_after_writes) {
                c.inject(card.server());
            }
        });
    }

    RelayCard card{GetParam().text};
    std::atomic<std::size_t> served_{0};
    std::atomic<std::size_t> writes_seen_{0};
    std::atomic<std::size_t> writes_answered_{0};
};

std::string with_protocol_texts(std::string text, bool is_text) {
    const std::string closed = is_text ? "El equipo cerro TCP antes de terminar su respuesta"
                                       : "El equipo cerro la conexion";
    const std::string protocol = is_text ? "TCP de texto" : "Modbus TCP";
    for (const auto& [mark, value] :
         {std::pair<std::string, std::string>{"{closed}", closed}, {"{protocol}", protocol}}) {
        if (const auto at = text.find(mark); at != std::string::npos) {
            text.replace(at, mark.size(), value);
        }
    }
    return text;
}

TEST_P(TcpFaultInjectionTest, EndsInTimeWithControlsBackNoFalseSuccessAndRelaysOff) {
    const TcpFaultCase& c = GetParam().fault;
    const bool text = GetParam().text;
    aim_at(card, QString::number(c.timeout_ms));
    probe(tab()).tcp_pause_var.set(QString::number(c.pause_ms));
    probe(tab()).tcp_repeat_var.set(false);
    probe(tab()).tcp_turn_off_var.set(true);
    const auto started = std::chrono::steady_clock::now();
    tab().start_tcp_sequence();
    ASSERT_TRUE(dialogs.empty());
    if (c.unplug_after_writes > 0) {
        ASSERT_TRUE(wait_until([&] { return card.writes().size() >= c.unplug_after_writes; },
                               WALK_DEADLINE_MS));
        run_for(50);  // past that write's read-back, into the pause after it
        card.server().unplug();
    }
    ASSERT_TRUE(walk_ended(c.bound_ms)) << "the walk did not end";
    const auto took = std::chrono::steady_clock::now() - started;
    RecordProperty("walk_ms", static_cast<int>(took / 1ms));

    // The controls are back.
    EXPECT_EQ(enabling_state(probe(tab()).tcp_play_button), "normal");
    EXPECT_EQ(enabling_state(probe(tab()).tcp_stop_button), "disabled");
    EXPECT_EQ(enabling_state(probe(tab()).tcp_read_button), "normal");
    EXPECT_EQ(enabling_state(probe(tab()).tcp_manual_buttons[0]), "normal");
    EXPECT_EQ(probe(tab()).tcp_current_var.get(), QStringLiteral("Detenido"));

    // The outcome is the one the fault allows, in the status line and the log.
    const std::string status = probe(tab()).tcp_status_var.get().toStdString();
    const std::string all_lines = log().join('\n').toStdString();
    EXPECT_EQ(status, with_protocol_texts(c.status, text)) << all_lines;
    if (c.status != kEthernetWalkFinished) {
        EXPECT_THAT(all_lines, HasSubstr(status)) << "a failure is logged too";
        EXPECT_EQ(probe(tab()).tcp_health_var.get(), QStringLiteral("Falla o sin comunicacion"));
    }
    for (const std::string& entry : c.logged) {
        EXPECT_THAT(all_lines, HasSubstr(with_protocol_texts(entry, text)));
    }
    EXPECT_EQ(probe(tab()).tcp_cycles_var.get().toStdString(), c.cycles);
    // No write counts as confirmed that the card did not answer.
    EXPECT_LE(probe(tab()).tcp_requests_var.get().toULong(), writes_answered_.load());

    if (c.card_reachable) {
        EXPECT_EQ(card.mask(), 0) << "card left with relays on";
    }
}

std::vector<TcpFaultParam> each_protocol(const std::vector<TcpFaultCase>& cases) {
    std::vector<TcpFaultParam> params;
    for (const TcpFaultCase& c : cases) {
        for (bool text : c.protocols) {
            params.push_back({c, text});
        }
    }
    return params;
}

INSTANTIATE_TEST_SUITE_P(
    EthernetWalk, TcpFaultInjectionTest,
    ::testing::ValuesIn(each_protocol({
        // Every reply to K3's write stops after three bytes and the card closes the connection.
        TcpFaultCase{.name = "connection_dropped_mid_reply",
                     .arrange =
                         [](RelayCard& card) {
                             if (card.text()) {
                                 card.text_card().set_faults(
                                     {.delivery = {.cut_after = 3},
                                      .when = [](std::string_view c) { return c == "MASK 4"; }});
                             } else {
                                 card.modbus_card().set_faults(
                                     {.delivery = {.cut_after = 3}, .when = [](const Bytes& adu) {
                                          return adu.size() >= 14 && adu[7] == 0x0F && adu[13] == 4;
                                      }});
                             }
                         },
                     .status = "Error {protocol}: K3 fallo despues de 3 intentos",
                     .logged = {"K3/bit 2, intento 3/3: {closed}"}},
        // Each reply comes a byte at a time, slowly but well within the time-out (a loaded machine
        // stretches every gap of the trickle): all is well.
        TcpFaultCase{.name = "reply_trickled_byte_by_byte",
                     .arrange =
                         [](RelayCard& card) {
                             const sim::Delivery trickle{.piece_size = 1, .piece_gap = 3ms};
                             if (card.text()) {
                                 card.text_card().set_faults({.delivery = trickle});
                             } else {
                                 card.modbus_card().set_faults({.delivery = trickle});
                             }
                         },
                     .status = kEthernetWalkFinished,
                     .cycles = "1",
                     .timeout_ms = 3000},
        // The card goes silent once K2's write is served: it still carries out what it hears.
        TcpFaultCase{.name = "silence_mid_walk",
                     .inject_after_writes = 3,
                     .inject = [](sim::LoopbackCardServer& card) { card.leave_unanswered(1000); },
                     .status = kFinalOffUnconfirmed,
                     .logged = {"K2/bit 1, intento 3/3: ",
                                "Error {protocol}: K2 fallo despues de 3 intentos",
                                "Apagado final, intento 3/3: "}},
        // The card is taken off the network in the pause after K2.
        TcpFaultCase{.name = "card_unplugged_mid_walk",
                     .pause_ms = 300,
                     .unplug_after_writes = 3,
                     .status = kFinalOffUnconfirmed,
                     .logged = {"K3/bit 2, intento 1/3: ",
                                "Error {protocol}: K3 fallo despues de 3 intentos"},
                     .card_reachable = false},
        // Every reply names another unit: none is taken for the card's own, nothing goes on.
        TcpFaultCase{
            .name = "card_answers_for_the_wrong_unit",
            .protocols = {false},
            .arrange = [](RelayCard& card) { card.modbus_card().set_faults({.unit_id = 9}); },
            .status = kFinalOffUnconfirmed,
            .logged = {"Apagado final, intento 3/3: "}},
        // Every second request goes unanswered.
        TcpFaultCase{.name = "card_answers_every_other_request",
                     .answer_every_other = true,
                     .status = kFinalOffUnconfirmed,
                     .bound_ms = 20000},
    })),
    [](const auto& info) {
        return info.param.fault.name + (info.param.text ? "_text" : "_modbus");
    });

}  // namespace
}  // namespace velquor::app::testing
