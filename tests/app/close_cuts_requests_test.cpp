// A close request, or the stop button, ends every Ethernet request of the window within 0.5 s,
// whatever time-out the tab was given, against simulated cards on 127.0.0.1 that never answer.
// Only a relay walk's switch-offs are waited for.
#include <QComboBox>
#include <QPushButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "outputs_cards_fixture.h"
#include "sim/net/modbus_tcp_card.h"
#include "sim/net/text_tcp_card.h"

namespace velquor::app::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The inputs tab has no upper bound for its time-out: about 24.8 days once bounded.
const QString kHugeTimeout = QStringLiteral("99999999999999999999");
// A request must end this soon after the close; the window goes at the pump's next pass.
constexpr double kCutWithin = 0.5;
constexpr int kPumpPeriodMs = 50;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class CloseCutsRequestsTest : public OutputsCardsTest {
  protected:
    InputsTab& inputs() { return app->inputs; }

    void aim_inputs_at(const sim::LoopbackCardServer& card, const QString& protocol) {
        QComboBox* combo = probe(inputs()).input_protocol_combo;
        combo->setCurrentIndex(combo->findText(protocol));
        emit combo->activated(combo->currentIndex());
        probe(inputs()).input_host_var.set(QString::fromStdString(card.host()));
        probe(inputs()).input_port_var.set(QString::number(card.port()));
        probe(inputs()).input_timeout_var.set(kHugeTimeout);
    }

    // Closes the window and returns how long it took to let it go (every worker ended).
    double close_and_wait() {
        const auto start = Clock::now();
        ShellProbe::close(*app);
        EXPECT_TRUE(wait_until([this] { return app->window_released(); }, 5000))
            << "the window is still open 5 s after the close request";
        return seconds_since(start);
    }
};

TEST_F(CloseCutsRequestsTest, BothInputRequestsWithAHugeTimeOutEndOnClose) {
    sim::ModbusTcpCard modbus(sim::ModbusCardKind::input);
    modbus.set_faults({.delivery = {.silent = true}});
    sim::TextTcpCard text(sim::TextCardKind::input);
    text.set_faults({.delivery = {.silent = true}});

    aim_inputs_at(modbus, MODBUS);
    inputs().read_input_indicators();
    aim_inputs_at(text, TEXT);
    TabProbe::start_input_text_command(inputs(), QStringLiteral("PING"));
    ASSERT_TRUE(modbus.wait_for_requests(1, 5s));
    ASSERT_TRUE(text.wait_for_requests(1, 5s));

    EXPECT_LT(close_and_wait(), kCutWithin + kPumpPeriodMs / 1000.0);
    EXPECT_EQ(probe(inputs()).input_command_response_var.get().toStdString(),
              "Error al enviar PING: Solicitud cancelada");
    // Both were cut at the same moment; the status line shows whichever outcome came last.
    EXPECT_THAT(probe(inputs()).input_status_var.get().toStdString(),
                ::testing::AnyOf("Error al enviar PING: Solicitud cancelada",
                                 "Error Modbus TCP: Solicitud cancelada"));
}

TEST_F(CloseCutsRequestsTest, AnInputReadWithAHugeTimeOutEndsOnCloseWithASpanishError) {
    sim::ModbusTcpCard modbus(sim::ModbusCardKind::input);
    modbus.set_faults({.delivery = {.silent = true}});
    aim_inputs_at(modbus, MODBUS);
    inputs().read_input_indicators();
    ASSERT_TRUE(modbus.wait_for_requests(1, 5s));

    EXPECT_LT(close_and_wait(), kCutWithin + kPumpPeriodMs / 1000.0);
    EXPECT_EQ(probe(inputs()).input_status_var.get().toStdString(),
              "Error Modbus TCP: Solicitud cancelada");
}

TEST_F(CloseCutsRequestsTest, AManualActionEndsOnCloseWellBeforeItsTimeOut) {
    RelayCard card(/*text=*/false);
    card.modbus_card().set_faults({.delivery = {.silent = true}});
    aim_at(card, QStringLiteral("10000"));
    tab().read_tcp_status();
    ASSERT_TRUE(card.server().wait_for_requests(1, 5s));

    EXPECT_LT(close_and_wait(), kCutWithin + kPumpPeriodMs / 1000.0);
    // The cut request's failure is applied; the status line keeps the close request's word.
    EXPECT_EQ(probe(tab()).tcp_health_var.get().toStdString(), "Falla o sin comunicacion");
    EXPECT_EQ(probe(tab()).tcp_status_var.get().toStdString(), "Cerrando...");
}

class WalkCutTest : public CloseCutsRequestsTest, public ::testing::WithParamInterface<bool> {};

// The write of K1 is never answered (the card still carries it out). The stop button cuts it
// instead of waiting out the 10 s time-out, and the final switch-off still turns K1 off.
TEST_P(WalkCutTest, TheStopButtonCutsARelayWriteThatWaits) {
    RelayCard card(GetParam());
    card.leave_write_unanswered_once(0x01);
    aim_at(card, QStringLiteral("10000"));
    probe(tab()).tcp_turn_off_var.set(true);
    tab().start_tcp_sequence();
    ASSERT_TRUE(wait_until([&card] { return card.mask() == 0x01; }, 5000));

    const auto start = Clock::now();
    probe(tab()).tcp_stop_button->click();
    ASSERT_TRUE(walk_ended(5000));
    EXPECT_LT(seconds_since(start), kCutWithin + kPumpPeriodMs / 1000.0);
    EXPECT_EQ(card.mask(), 0);
    EXPECT_EQ(card.writes(), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(probe(tab()).tcp_status_var.get().toStdString(),
              "Secuencia detenida; comprobaciones finalizadas");
}

TEST_P(WalkCutTest, ACloseCutsARelayWriteThatWaitsAndTheSwitchOffRunsFirst) {
    RelayCard card(GetParam());
    card.leave_write_unanswered_once(0x01);
    aim_at(card, QStringLiteral("10000"));
    probe(tab()).tcp_turn_off_var.set(true);
    tab().start_tcp_sequence();
    ASSERT_TRUE(wait_until([&card] { return card.mask() == 0x01; }, 5000));

    EXPECT_LT(close_and_wait(), kCutWithin + kPumpPeriodMs / 1000.0);
    EXPECT_EQ(card.mask(), 0);
    EXPECT_EQ(card.writes(), (std::vector<int>{0, 1, 0}));
}

INSTANTIATE_TEST_SUITE_P(Protocols, WalkCutTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Text" : "Modbus"; });

}  // namespace
}  // namespace velquor::app::testing
