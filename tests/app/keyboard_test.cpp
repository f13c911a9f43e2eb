// The window with the keyboard alone, each key going to the focused control and from there to the
// controls around it, as the window passes a real key on: Return presses the focused button and
// reads the card from its address fields, F5 lists the ports again, Escape stops what runs; and a
// start that would only answer with a dialog looks locked.
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/widgets/text_spin_box.h"
#include "outputs_cards_fixture.h"
#include "sim/net/modbus_tcp_card.h"
#include "simulated_bus_fixture.h"

namespace velquor::app::testing {
namespace {

// Sends keys to one focused control of a shown window and checks the effect on a simulated serial
// bus or a simulated network card. The fixture puts slave 1 on the bus before the app is made on
// it, then activates the window, because press needs a control that can take focus. Tests prepare
// fields or start a job, press a key, and mostly poll for the result, since the cards are driven
// by work that outlives the call. The last two tests press no key and look only at whether the
// start button is enabled.
class KeyboardTest : public SimulatedBusTest {
  protected:
    void SetUp() override {
        bus.add_card({.slave_id = 1});
        make_app_on_bus();
        show_window();
        root->activateWindow();
        // Activation is up to the window system and may come late; until then hasFocus stays false
        // and every press would fail.
        ASSERT_TRUE(wait_until([this] { return root->isActiveWindow(); }, 2000));
    }

    // One key, pressed and let go on the focused control, which passes it on to the controls
    // around it as the window does with a real key.
    void press(QWidget* focus, Qt::Key key) {
        focus->setFocus(Qt::TabFocusReason);
        // A disabled or hidden control takes no focus, so callers must show its tab and wait until
        // it is enabled first.
        ASSERT_TRUE(wait_until([focus] { return focus->hasFocus(); }, 1000));
        // The focus may sit on a proxy of the given control, for which hasFocus is also true, so
        // the event goes to the widget that really holds it.
        QWidget* target = QApplication::focusWidget();
        // Qt marks the keypad's Enter with KeypadModifier, while the main Return key carries no
        // modifier.
        const Qt::KeyboardModifiers modifiers =
            key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
        QKeyEvent down(QEvent::KeyPress, key, modifiers);
        // sendEvent delivers before it returns, so the event can live on the stack; a key the
        // target ignores is passed on to its parents.
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(target, &up);
        QApplication::processEvents();
    }

    // Index 1 holds the relay outputs and 2 the inputs; the page has to be in front before one of
    // its fields can take focus.
    void show_tab(int index) {
        app->notebook->setCurrentIndex(index);
        QApplication::processEvents();
    }

    void aim_outputs_at(const RelayCard& card, const QString& timeout_ms = QStringLiteral("400")) {
        OutputsTab& tab = app->outputs;
        probe(tab).network_protocol_var.set(card.text() ? TEXT : MODBUS);
        // Setting the variable is followed by the handler for a changed selection. The address is
        // written after it, so the card's own host and port stand whatever the handler puts in the
        // fields.
        TabProbe::network_selection_changed(tab);
        probe(tab).tcp_host_var.set(QString::fromStdString(card.server().host()));
        probe(tab).tcp_port_var.set(QString::number(card.server().port()));
        probe(tab).tcp_timeout_var.set(timeout_ms);
    }
};

// ---- Return

struct ReturnCase {
    // Becomes the suffix of the test name, so it must be unique and hold only characters
    // GoogleTest allows there.
    const char* name;
    Qt::Key key;
};

// Return and the keypad's Enter are different key codes in Qt, so each test runs once with either.
class ReturnOnAButtonTest : public KeyboardTest,
                            public ::testing::WithParamInterface<ReturnCase> {};

TEST_P(ReturnOnAButtonTest, PressesTheFocusedButton) {
    const int rows = probe(app->rtu).visible_card_count;
    press(probe(app->rtu).add_card_button, GetParam().key);
    // Checked without a wait: the new row has to be there when press returns.
    EXPECT_EQ(probe(app->rtu).visible_card_count, rows + 1);
}

TEST_P(ReturnOnAButtonTest, PressesABlueAndARedButton) {
    // Row 0 is the card with slave 1, and relay index 2 is bit 2 of its mask, hence 0x04.
    press(probe(app->rtu).manual_buttons[0][2], GetParam().key);
    ASSERT_TRUE(wait_until([this] { return bus.card(1).mask == 0x04; }, 5000));
    // The card's mask changes before the app has finished with the write, so the red button may
    // still be disabled and unable to take focus.
    ASSERT_TRUE(
        wait_until([this] { return probe(app->rtu).all_off_buttons[0]->isEnabled(); }, 5000));
    press(probe(app->rtu).all_off_buttons[0], GetParam().key);
    EXPECT_TRUE(wait_until([this] { return bus.card(1).mask == 0; }, 5000));
}

INSTANTIATE_TEST_SUITE_P(BothKeys, ReturnOnAButtonTest,
                         ::testing::Values(ReturnCase{"Return", Qt::Key_Return},
                                           ReturnCase{"Enter", Qt::Key_Enter}),
                         [](const auto& info) { return std::string(info.param.name); });

// Return in the address fields of the relay card reads it, as "Probar conexion / leer" does.
class ReturnInTheOutputsAddressTest : public KeyboardTest,
                                      public ::testing::WithParamInterface<bool> {};

TEST_P(ReturnInTheOutputsAddressTest, ReadsTheCard) {
    RelayCard card(/*text=*/false);
    card.set_mask(0x05);
    show_tab(1);
    aim_outputs_at(card);
    OutputsTab& tab = app->outputs;
    // The two fields have different pointer types, so both are cast to give the conditional one
    // common type.
    QWidget* field = GetParam() ? static_cast<QWidget*>(probe(tab).tcp_host_entry)
                                : static_cast<QWidget*>(probe(tab).tcp_port_spin);
    press(field, Qt::Key_Return);
    // The request is awaited first because the read button is also enabled before the read begins;
    // waiting on the button alone could pass too early.
    ASSERT_TRUE(wait_until([&card] { return card.server().request_count() >= 1; }, 5000));
    ASSERT_TRUE(wait_until([&tab] { return probe(tab).tcp_read_button->isEnabled(); }, 5000));
    EXPECT_EQ(probe(tab).tcp_mask_var.get().toStdString(), "Mascara: 0x05");
    EXPECT_TRUE(card.writes().empty()) << "a read writes nothing";
}

INSTANTIATE_TEST_SUITE_P(HostAndPort, ReturnInTheOutputsAddressTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "host" : "port"; });

class ReturnInTheInputsAddressTest : public KeyboardTest,
                                     public ::testing::WithParamInterface<bool> {};

TEST_P(ReturnInTheInputsAddressTest, ReadsTheInputs) {
    sim::ModbusTcpCard inputs(sim::ModbusCardKind::input);
    // 0x81 sets bits 0 and 7, so both ends of the byte have to reach input_mask.
    inputs.set_discrete_inputs(0x81);
    show_tab(2);
    InputsTab& tab = app->inputs;
    probe(tab).input_protocol_var.set(MODBUS);
    TabProbe::input_protocol_changed(tab);
    probe(tab).input_host_var.set(QString::fromStdString(inputs.host()));
    probe(tab).input_port_var.set(QString::number(inputs.port()));
    QWidget* field = GetParam() ? static_cast<QWidget*>(probe(tab).input_host_entry)
                                : static_cast<QWidget*>(probe(tab).input_port_entry);
    press(field, Qt::Key_Return);
    ASSERT_TRUE(wait_until([&inputs] { return inputs.request_count() >= 1; }, 5000));
    EXPECT_TRUE(wait_until([&tab] { return probe(tab).input_mask == 0x81; }, 5000));
}

INSTANTIATE_TEST_SUITE_P(HostAndPort, ReturnInTheInputsAddressTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "host" : "port"; });

// ---- F5 and Escape

TEST_F(KeyboardTest, F5ListsThePortsAgain) {
    // The list as it was when the window opened; F5 asks for it again.
    QComboBox* combo = probe(app->rtu).port_combo;
    const QString port = QString::fromStdString(bus.port_path());
    combo->clear();
    // Makes sure the port is really gone, otherwise the search after F5 would succeed without a
    // new listing.
    ASSERT_EQ(combo->findText(port), -1);
    // The key goes to the pause field, not to the port list, so F5 has to work from an unrelated
    // control.
    press(probe(app->rtu).pause_spin, Qt::Key_F5);
    EXPECT_GE(combo->findText(port), 0);
    EXPECT_EQ(probe(app->rtu).port_var.get(), port);
}

TEST_F(KeyboardTest, EscapeStopsTheRtuWalk) {
    // The long pause holds the walk on its first relay, mask 0x01. Ending within 5000 ms then
    // shows that Escape cuts the pause short.
    probe(app->rtu).pause_var.set(QStringLiteral("60000"));
    app->rtu.start_sequence();
    ASSERT_TRUE(wait_until([this] { return bus.card(1).mask == 0x01; }, 5000));
    press(probe(app->rtu).stop_button, Qt::Key_Escape);
    ASSERT_TRUE(finished(probe(app->rtu).sequence_running, 5000));
    // Stopping must also switch off the relay the walk had left on, and by the time the running
    // flag falls.
    EXPECT_EQ(bus.card(1).mask, 0);
    EXPECT_THAT(last_entry(probe(app->rtu).log).toStdString(),
                ::testing::HasSubstr("detenida por el usuario"));
}

TEST_F(KeyboardTest, EscapeStopsTheScan) {
    app->rtu.start_scan();
    // The flag must be set as soon as start_scan returns; without a running scan, the final wait
    // would prove nothing.
    ASSERT_TRUE(probe(app->rtu).scan_running);
    QApplication::processEvents();
    press(probe(app->rtu).stop_button, Qt::Key_Escape);
    EXPECT_TRUE(finished(probe(app->rtu).scan_running, 10000));
}

TEST_F(KeyboardTest, EscapeStopsTheEthernetWalk) {
    RelayCard card(/*text=*/true);
    show_tab(1);
    aim_outputs_at(card);
    OutputsTab& tab = app->outputs;
    // As in the RTU walk, the pause far outlasts the 5000 ms allowed for stopping, so the walk
    // cannot simply run out.
    probe(tab).tcp_pause_var.set(QStringLiteral("60000"));
    tab.start_tcp_sequence();
    ASSERT_TRUE(wait_until([&card] { return card.mask() == 0x01; }, WALK_DEADLINE_MS));
    press(probe(tab).tcp_stop_button, Qt::Key_Escape);
    EXPECT_TRUE(wait_until([&tab] { return !probe(tab).tcp_sequence_running; }, 5000));
}

// ---- "Iniciar prueba" while a manual action runs

TEST_F(KeyboardTest, IniciarPruebaIsLockedWhileAnRtuManualWriteRuns) {
    // A card that never answers keeps the write pending until it gives up, which leaves time to
    // see the start button locked.
    bus.set_card_faults(1, {.silent = true});
    app->rtu.toggle_manual_relay(0, 0);
    EXPECT_FALSE(probe(app->rtu).play_button->isEnabled());
    // The relay button coming back marks the end of the write; the start button must be free again
    // by then, even though the write failed.
    ASSERT_TRUE(
        wait_until([this] { return probe(app->rtu).manual_buttons[0][0]->isEnabled(); }, 10000));
    EXPECT_TRUE(probe(app->rtu).play_button->isEnabled());
}

TEST_F(KeyboardTest, IniciarPruebaIsLockedWhileAnEthernetReadRuns) {
    RelayCard card(/*text=*/false);
    card.modbus_card().set_faults({.delivery = {.silent = true}});
    // The 600 ms timeout bounds the unanswered read, well inside the 10000 ms wait. The tab need
    // not be in front, as no key is pressed.
    aim_outputs_at(card, QStringLiteral("600"));
    OutputsTab& tab = app->outputs;
    tab.read_tcp_status();
    EXPECT_FALSE(probe(tab).tcp_play_button->isEnabled());
    ASSERT_TRUE(wait_until([&tab] { return probe(tab).tcp_read_button->isEnabled(); }, 10000));
    EXPECT_TRUE(probe(tab).tcp_play_button->isEnabled());
}

}  // namespace
}  // namespace velquor::app::testing
