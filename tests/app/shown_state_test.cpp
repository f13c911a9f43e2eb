// What the Ethernet tabs show of a card is either current or marked as old: after a failed read or
// action, and after the destination or the protocol changed, the last mask stays in view, muted,
// with a tooltip that says when it was read; the next good read makes it current again.
#include <QLabel>
#include <QPushButton>
#include <memory>

#include "app/widgets/style.h"
#include "app/widgets/text_line.h"
#include "outputs_cards_fixture.h"

namespace velquor::app::testing {
namespace {

bool shown_old(const QWidget* widget) {
    return widget->property("old").toBool() &&
           widget->toolTip().contains(QStringLiteral("Último valor leído a las"));
}

bool shown_current(const QWidget* widget) {
    return !widget->property("old").toBool() &&
           !widget->toolTip().contains(QStringLiteral("leído"));
}

class InputsShownStateTest : public AppTest {
  protected:
    InputsTab& tab() { return app->inputs; }

    void aim_at(const sim::ModbusTcpCard& card) {
        probe(tab()).input_host_var.set(QString::fromStdString(card.host()));
        probe(tab()).input_port_var.set(QString::number(card.port()));
        probe(tab()).input_timeout_var.set(QStringLiteral("400"));
    }
    bool read() {
        tab().read_input_indicators();
        return wait_until([this] { return probe(tab()).input_read_button->isEnabled(); }, 8000);
    }
    QLabel* indicator(int bit) { return probe(tab()).input_indicators.at(bit); }
};

TEST_F(InputsShownStateTest, AFailedReadLeavesTheLastInputsMutedUntilTheNextGoodRead) {
    auto card = std::make_unique<sim::ModbusTcpCard>(sim::ModbusCardKind::input);
    card->set_discrete_inputs(0x04);
    aim_at(*card);
    ASSERT_TRUE(read());
    EXPECT_EQ(indicator(2)->text(), QStringLiteral("ON · ACTIVA"));
    EXPECT_TRUE(shown_current(indicator(2)));
    EXPECT_TRUE(shown_current(probe(tab()).input_mask_label));

    // The card unplugged: the connection is refused.
    card.reset();
    ASSERT_TRUE(read());
    ASSERT_TRUE(probe(tab()).input_status_var.get().startsWith(QStringLiteral("Error")));
    EXPECT_EQ(indicator(2)->text(), QStringLiteral("ON · ACTIVA"));
    EXPECT_TRUE(shown_old(indicator(2)));
    EXPECT_TRUE(shown_old(indicator(0)));
    EXPECT_FALSE(indicator(2)->styleSheet().contains(QLatin1String(COLOR_GREEN)));
    EXPECT_TRUE(shown_old(probe(tab()).input_mask_label));

    sim::ModbusTcpCard back(sim::ModbusCardKind::input);
    back.set_discrete_inputs(0x01);
    aim_at(back);
    ASSERT_TRUE(read());
    EXPECT_EQ(indicator(0)->text(), QStringLiteral("ON · ACTIVA"));
    EXPECT_TRUE(shown_current(indicator(0)));
    EXPECT_TRUE(shown_current(indicator(2)));
    EXPECT_TRUE(shown_current(probe(tab()).input_mask_label));
}

// A change of where the inputs are read from outdates what was read elsewhere.
class InputsDestinationChange : public InputsShownStateTest,
                                public ::testing::WithParamInterface<int> {};

TEST_P(InputsDestinationChange, OutdatesTheMaskShown) {
    sim::ModbusTcpCard card(sim::ModbusCardKind::input);
    card.set_discrete_inputs(0x80);
    aim_at(card);
    ASSERT_TRUE(read());
    ASSERT_TRUE(shown_current(indicator(7)));
    switch (GetParam()) {
        case 0:
            probe(tab()).input_host_var.set(QStringLiteral("127.0.0.2"));
            break;
        case 1:
            probe(tab()).input_port_var.set(QStringLiteral("1502"));
            break;
        default:
            probe(tab()).input_protocol_var.set(TEXT);
            TabProbe::input_protocol_changed(tab());
            break;
    }
    EXPECT_TRUE(shown_old(indicator(7)));
    EXPECT_TRUE(shown_old(probe(tab()).input_mask_label));
}

INSTANTIATE_TEST_SUITE_P(HostPortProtocol, InputsDestinationChange, ::testing::Values(0, 1, 2));

class OutputsShownStateTest : public OutputsCardsTest {
  protected:
    // One cycle of the walk, without pauses; whether it ended in time.
    bool walk_once() {
        probe(tab()).tcp_pause_var.set(QStringLiteral("0"));
        probe(tab()).tcp_repeat_var.set(false);
        tab().start_tcp_sequence();
        return walk_ended();
    }
};

TEST_F(OutputsShownStateTest, ARefusedConnectionLeavesTheRelaysAndMaskMarkedOld) {
    auto card = std::make_unique<RelayCard>(true);
    aim_at(*card);
    tab().toggle_tcp_manual_relay(2);
    ASSERT_TRUE(manual_ended());
    ASSERT_EQ(probe(tab()).tcp_mask_var.get(), QStringLiteral("Mascara: 0x04"));
    QPushButton* k3 = probe(tab()).tcp_manual_buttons.at(2);
    EXPECT_TRUE(shown_current(k3));
    EXPECT_TRUE(shown_current(probe(tab()).tcp_mask_line));
    // The health line shows the card after the write, not the status read before it.
    EXPECT_TRUE(probe(tab()).tcp_health_var.get().contains(QStringLiteral(" MASK=4 ")))
        << probe(tab()).tcp_health_var.get().toStdString();

    card.reset();
    tab().read_tcp_status();
    ASSERT_TRUE(manual_ended());
    EXPECT_EQ(k3->text(), QStringLiteral("ON"));
    EXPECT_TRUE(shown_old(k3));
    EXPECT_TRUE(shown_old(probe(tab()).tcp_manual_buttons.at(0)));
    EXPECT_TRUE(shown_old(probe(tab()).tcp_mask_line));
    EXPECT_EQ(probe(tab()).tcp_mask_var.get(), QStringLiteral("Mascara: 0x04"));
}

// A change of where the relays are read from outdates what was read elsewhere; after a protocol
// switch the mask reads "sin leer" and the buttons agree that nothing is read.
enum class Change { host, port, protocol };

class OutputsDestinationChange : public OutputsShownStateTest,
                                 public ::testing::WithParamInterface<Change> {};

TEST_P(OutputsDestinationChange, OutdatesTheRelaysAndTheMaskShown) {
    RelayCard card(GetParam() != Change::protocol);
    card.set_mask(0x04);
    aim_at(card);
    tab().read_tcp_status();
    ASSERT_TRUE(manual_ended());
    ASSERT_TRUE(shown_current(probe(tab()).tcp_manual_buttons.at(2)));
    ASSERT_TRUE(shown_current(probe(tab()).tcp_mask_line));

    switch (GetParam()) {
        case Change::host:
            probe(tab()).tcp_host_var.set(QStringLiteral("127.0.0.2"));
            break;
        case Change::port:
            probe(tab()).tcp_port_var.set(QStringLiteral("1502"));
            break;
        case Change::protocol:
            probe(tab()).network_protocol_var.set(TEXT);
            TabProbe::network_selection_changed(tab());
            EXPECT_EQ(probe(tab()).tcp_mask_var.get(), QStringLiteral("Mascara: sin leer"));
            break;
    }
    for (QPushButton* relay : probe(tab()).tcp_manual_buttons) {
        EXPECT_TRUE(shown_old(relay)) << relay->text().toStdString();
    }
    EXPECT_TRUE(shown_old(probe(tab()).tcp_mask_line));
}

INSTANTIATE_TEST_SUITE_P(HostPortProtocol, OutputsDestinationChange,
                         ::testing::Values(Change::host, Change::port, Change::protocol));

// The walk reads the card's health once, at its start; a text card's names the relays as they were
// then, which the walk's writes change.
TEST_F(OutputsShownStateTest, AfterAWalkATextCardsHealthFromItsStartIsMarkedOld) {
    RelayCard card(true);
    card.set_mask(0xFF);
    aim_at(card);
    ASSERT_TRUE(walk_once());
    ASSERT_TRUE(probe(tab()).tcp_health_var.get().contains(QStringLiteral(" MASK=255 ")))
        << probe(tab()).tcp_health_var.get().toStdString();
    EXPECT_EQ(probe(tab()).tcp_mask_var.get(), QStringLiteral("Mascara: 0x00"));
    EXPECT_TRUE(shown_old(probe(tab()).tcp_health_line));
    EXPECT_TRUE(shown_current(probe(tab()).tcp_mask_line));

    // A read brings the health up to date.
    tab().read_tcp_status();
    ASSERT_TRUE(manual_ended());
    EXPECT_TRUE(probe(tab()).tcp_health_var.get().contains(QStringLiteral(" MASK=0 ")));
    EXPECT_TRUE(shown_current(probe(tab()).tcp_health_line));
}

TEST_F(OutputsShownStateTest, AModbusCardsHealthNamesNoRelaysAndStaysCurrentAfterAWalk) {
    RelayCard card(false);
    aim_at(card);
    ASSERT_TRUE(walk_once());
    EXPECT_TRUE(shown_current(probe(tab()).tcp_health_line));
}

}  // namespace
}  // namespace velquor::app::testing
