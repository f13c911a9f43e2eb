// Where the keyboard focus is while an action of an Ethernet tab runs and after it. A locked
// control never hands the focus to a field the technician did not choose (the walk's pause, the
// host), and once the controls unlock the focus is back on the control that started the action, so
// what is typed next goes where the technician expects. Keys are real key events sent to the
// window's focus widget, as a keyboard sends them; the cards are the simulated ones on 127.0.0.1.
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <functional>
#include <string>

#include "app/widgets/text_spin_box.h"
#include "outputs_cards_fixture.h"
#include "sim/net/modbus_tcp_card.h"
#include "sim/net/text_tcp_card.h"

namespace velquor::app::testing {
namespace {

// Puts the focus on one control of an Ethernet tab, starts an action from there and checks where
// the focus sits while the action may still run and after it ends. Each FocusCase callable aims a
// tab at a simulated card, sets the starting focus, triggers the action and returns the control
// that must hold the focus at the end. The parameterised test judges that result, using
// everything_idle() as the sign that both tabs have finished. The last test types two commands
// without touching the focus in between. The class is declared ahead because FocusCase names it in
// its callable's signature.
class FocusTest;

struct FocusCase {
    // Becomes the last part of the generated test name, so it must be unique in the table and hold
    // nothing but letters, digits and underscores.
    const char* name;
    // Puts the focus where the technician had it and starts the action the way they do; returns
    // the control that started it.
    std::function<QWidget*(FocusTest&)> act;
};

// The helpers are public because the lambdas in the case table are not members of the class and
// reach them through a FocusTest reference.
class FocusTest : public OutputsCardsTest {
  public:
    CommunicationTesterApp& window() { return *app; }
    OutputsTab& outputs() { return app->outputs; }
    InputsTab& inputs() { return app->inputs; }

    // Asks the window, not the application, for its focus widget. The window remembers it even
    // while it is not the active one, so the checks do not depend on the desktop granting
    // activation.
    QWidget* focused() const { return root->focusWidget(); }

    // An assertion that fails here leaves only this helper; the calling test goes on, with the
    // failure recorded.
    void press(int key, const QString& text = QString()) {
        QWidget* target = focused();
        ASSERT_NE(target, nullptr) << "no widget has the focus";
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
        // The focus is read again for the release, because the key press may have moved it: Return
        // can start an action that locks the entry it was typed in.
        QApplication::sendEvent(focused(), &up);
    }

    // For letters, digits and the space, Qt's key code equals the upper-case character code, so
    // 'a' is sent as key 0x41 with the text "a". Each character goes to whatever has the focus at
    // that moment, so a focus that moves away takes the rest of the text with it.
    void type(const QString& text) {
        for (const QChar c : text) {
            press(c.toUpper().unicode(), QString(c));
        }
    }

    void focus_on(QWidget* widget) {
        // With the mouse as the reason, a line edit does not select its whole text as it does when
        // reached by Tab. Tests that want to replace the text must clear or select it themselves.
        widget->setFocus(Qt::MouseFocusReason);
        // A disabled widget ignores setFocus, so this catches a case that starts from a locked
        // control.
        ASSERT_EQ(focused(), widget);
    }

    // The outputs tab under the text protocol, aimed at the text card, its free command open.
    void outputs_on_text_card() {
        // The page has to be the current one before a caller focuses a control on it, since a
        // widget on a hidden page does not take the focus at once.
        app->notebook->setCurrentIndex(1);
        aim_at(text_card);
        probe(outputs()).command_advanced_var.set(true);
        // The handler is run by hand after the value is written, so that it already finds the
        // option ticked when it opens the free command.
        TabProbe::toggle_advanced_command(outputs());
        run_for(20);
    }

    void outputs_on_modbus_card() {
        app->notebook->setCurrentIndex(1);
        aim_at(modbus_card);
        run_for(20);
    }

    void inputs_on(bool text) {
        app->notebook->setCurrentIndex(2);
        InputsTab& tab = inputs();
        probe(tab).input_protocol_var.set(text ? TEXT : MODBUS);
        TabProbe::input_protocol_changed(tab);
        probe(tab).input_host_var.set(QStringLiteral("127.0.0.1"));
        // Written after the protocol switch, because the switch puts the protocol's default port
        // here (5000 for text, 502 for Modbus TCP). In the other order the action would go to the
        // default port and not to the simulated card.
        probe(tab).input_port_var.set(
            QString::number(text ? text_inputs.port() : modbus_inputs.port()));
        if (text) {
            probe(tab).input_command_advanced_var.set(true);
            TabProbe::toggle_input_advanced_command(tab);
        }
        run_for(20);
    }

    // Waits for both tabs under one shared deadline and returns false if it passes. The input
    // command flag is checked besides the read button because a text query leaves that button
    // enabled, so the button alone would report idle too early.
    bool everything_idle() {
        return wait_until(
            [this] {
                return probe(outputs()).tcp_read_button->isEnabled() &&
                       !probe(outputs()).tcp_sequence_running &&
                       !probe(inputs()).input_command_busy &&
                       probe(inputs()).input_read_button->isEnabled();
            },
            WALK_DEADLINE_MS);
    }

    // The flag picks the protocol: false for Modbus TCP, true for text. Every test builds all four
    // cards, and a case merely chooses which one to aim at.
    RelayCard modbus_card{false};
    RelayCard text_card{true};
    sim::ModbusTcpCard modbus_inputs{sim::ModbusCardKind::input};
    sim::TextTcpCard text_inputs{sim::TextCardKind::input};
};

// A class of its own, because GetParam() works only in parameterised tests, while the plain test
// below needs the same helpers without a parameter.
class FocusActionTest : public FocusTest, public ::testing::WithParamInterface<FocusCase> {};

// A field that takes typing: the focus must never land in one the technician did not choose.
bool takes_typing(const QWidget* widget) {
    // A combo box counts even when it is not editable, since keys change its selection. A null
    // widget gives false, because qobject_cast passes null through.
    return qobject_cast<const QLineEdit*>(widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(widget) != nullptr ||
           qobject_cast<const QComboBox*>(widget) != nullptr;
}

std::string name_of(const QWidget* widget) {
    if (widget == nullptr) {
        return "nothing";
    }
    std::string name = widget->metaObject()->className();
    if (const auto* b = qobject_cast<const QAbstractButton*>(widget)) {
        name += " \"" + b->text().toStdString() + "\"";
    }
    return name;
}

TEST_P(FocusActionTest, StaysOffOtherFieldsAndComesBackToTheStartingControl) {
    show_window();
    root->activateWindow();
    // The result is ignored on purpose: a platform may never activate the window, and focused()
    // works without it.
    wait_until([this] { return root->isActiveWindow(); }, 500);
    QWidget* origin = GetParam().act(*this);
    ASSERT_NE(origin, nullptr);
    // Passes when the focus is on the starting control, on something that takes no typing, or
    // nowhere. QAbstractButton::click() does not move the focus as a mouse press would, so a case
    // that clicks a button from a field fails here if the tab leaves the focus in that field.
    EXPECT_FALSE(takes_typing(focused()) && focused() != origin)
        << "while the action runs the focus sits in " << name_of(focused());
    ASSERT_TRUE(everything_idle());
    EXPECT_EQ(focused(), origin) << "the focus is on " << name_of(focused()) << ", not on "
                                 << name_of(origin);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, FocusActionTest,
    ::testing::Values(FocusCase{"outputs_read_after_typing_the_host",
                                [](FocusTest& t) -> QWidget* {
                                    t.outputs_on_modbus_card();
                                    t.focus_on(probe(t.outputs()).tcp_host_entry);
                                    probe(t.outputs()).tcp_read_button->click();
                                    return probe(t.outputs()).tcp_read_button;
                                }},
                      FocusCase{"outputs_relay_button_after_typing_the_timeout",
                                [](FocusTest& t) -> QWidget* {
                                    t.outputs_on_modbus_card();
                                    t.focus_on(probe(t.outputs()).tcp_timeout_spin);
                                    probe(t.outputs()).tcp_manual_buttons[2]->click();
                                    return probe(t.outputs()).tcp_manual_buttons[2];
                                }},
                      FocusCase{"outputs_all_off",
                                [](FocusTest& t) -> QWidget* {
                                    t.outputs_on_modbus_card();
                                    t.focus_on(probe(t.outputs()).tcp_port_spin);
                                    probe(t.outputs()).tcp_all_off_button->click();
                                    return probe(t.outputs()).tcp_all_off_button;
                                }},
                      FocusCase{"outputs_send_command_after_picking_it",
                                [](FocusTest& t) -> QWidget* {
                                    t.outputs_on_text_card();
                                    t.focus_on(probe(t.outputs()).command_combo);
                                    probe(t.outputs()).command_send_button->click();
                                    return probe(t.outputs()).command_send_button;
                                }},
                      FocusCase{"outputs_return_in_the_free_command",
                                [](FocusTest& t) -> QWidget* {
                                    t.outputs_on_text_card();
                                    t.focus_on(probe(t.outputs()).raw_command_entry);
                                    // Here the action starts from a real key event, and the entry
                                    // is both the starting control and a field that takes typing,
                                    // which is why the check during the action exempts the origin.
                                    t.press(Qt::Key_Return);
                                    return probe(t.outputs()).raw_command_entry;
                                }},
                      FocusCase{"outputs_walk_started_while_typing_the_pause",
                                [](FocusTest& t) -> QWidget* {
                                    t.outputs_on_modbus_card();
                                    probe(t.outputs()).tcp_pause_var.set(QStringLiteral("20"));
                                    t.focus_on(probe(t.outputs()).tcp_pause_spin);
                                    probe(t.outputs()).tcp_play_button->click();
                                    // EXPECT is used because ASSERT returns without a value and
                                    // cannot compile in a lambda that returns a widget. Waiting
                                    // for a non-zero request count makes sure the stop meets a
                                    // walk that is really under way.
                                    EXPECT_TRUE(wait_until(
                                        [&t] {
                                            return probe(t.outputs()).tcp_requests_var.get() != "0";
                                        },
                                        5000));
                                    probe(t.outputs()).tcp_stop_button->click();
                                    // Although the stop button was clicked last, the walk was
                                    // started by the play button, so that is where the focus must
                                    // return.
                                    return probe(t.outputs()).tcp_play_button;
                                }},
                      FocusCase{"inputs_read_after_typing_the_host",
                                [](FocusTest& t) -> QWidget* {
                                    // Modbus TCP is needed here, since the read button is hidden
                                    // under the text protocol.
                                    t.inputs_on(false);
                                    t.focus_on(probe(t.inputs()).input_host_entry);
                                    probe(t.inputs()).input_read_button->click();
                                    return probe(t.inputs()).input_read_button;
                                }},
                      FocusCase{"inputs_send_command_after_picking_it",
                                [](FocusTest& t) -> QWidget* {
                                    t.inputs_on(true);
                                    t.focus_on(probe(t.inputs()).input_command_combo);
                                    probe(t.inputs()).input_command_send_button->click();
                                    return probe(t.inputs()).input_command_send_button;
                                }},
                      FocusCase{"inputs_return_in_the_free_command",
                                [](FocusTest& t) -> QWidget* {
                                    t.inputs_on(true);
                                    t.focus_on(probe(t.inputs()).input_raw_command_entry);
                                    t.press(Qt::Key_Return);
                                    return probe(t.inputs()).input_raw_command_entry;
                                }}),
    [](const auto& info) { return std::string(info.param.name); });

// The technician's own words: a command, Return, another command, Return. Both reach the card and
// the walk's pause keeps its value.
TEST_F(FocusTest, TwoCommandsTypedInARowBothGoToTheCard) {
    show_window();
    outputs_on_text_card();
    focus_on(probe(outputs()).raw_command_entry);
    probe(outputs()).raw_command_entry->clear();
    type(QStringLiteral("RELAY 8 ON"));
    press(Qt::Key_Return);
    // The second command must wait for the first to end; keys typed while the entry is locked
    // would not reach it.
    ASSERT_TRUE(everything_idle());
    // Relay 8 is bit 7 of the mask, and 1 << 7 is 0x80.
    EXPECT_EQ(text_card.mask(), 0x80);
    // Selecting the text makes the next typing replace it but does not move the focus. No
    // focus_on() is called here, so FOO reaches the entry only if the focus came back by itself.
    probe(outputs()).raw_command_entry->selectAll();
    type(QStringLiteral("FOO"));
    press(Qt::Key_Return);
    ASSERT_TRUE(everything_idle());
    EXPECT_EQ(probe(outputs()).tcp_pause_var.get(), QStringLiteral("500"));
    // Checked first because back() on an empty list is undefined. The card need not know FOO; what
    // counts is that it arrived last.
    ASSERT_FALSE(text_card.text_card().commands().empty());
    EXPECT_EQ(text_card.text_card().commands().back(), "FOO");
}

}  // namespace
}  // namespace velquor::app::testing
