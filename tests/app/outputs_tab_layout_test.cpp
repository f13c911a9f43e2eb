// The "Ethernet · Salidas" tab without any card: its state after the build, the protocol switch
// with its port memory, the guided command's preview, the free-command frame, the painting of the
// relay buttons and the enabling rules of every mode, the closing rule included.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/widgets/text_spin_box.h"
#include "app/widgets/widget_state.h"
#include "app_fixture.h"
#include "tests/support/case_names.h"

namespace velquor::app::testing {
namespace {

// What the manual entry was asked to start.
struct ManualStart {
    // One of "toggle", "read", "off" or "raw" in the starts these tests provoke.
    QString action;
    // Counted from zero, so 2 means K3. Filled for a "toggle" and left empty for "read" and "raw",
    // which name no single relay.
    std::optional<int> bit;
    // The finished command line as it would be sent, for example "RELAY 8 ON". It comes with a
    // "raw" start and is empty for a "toggle".
    std::optional<QString> command;
};

// Runs the tab inside the real window, but with the entry for manual actions swapped for a
// recorder. Tests drive the widgets or the tab's handlers and then read back variables, widget
// states or the recorded starts. The recorder only appends: it locks no control and posts no
// finish event, so a test that needs a busy tab has to lock the controls itself.
class OutputsLayoutTest : public AppTest {
  protected:
    // The base set-up comes first because tab() reaches the tab through app.
    void SetUp() override {
        AppTest::SetUp();
        // Pins the starting protocol. Writing the variable does not run the protocol switch, so
        // the port is still the one the tab was built with.
        probe(tab()).network_protocol_var.set(MODBUS);
        // Nothing in this file may reach a card: every manual start is recorded instead.
        TabProbe::replace_manual_command_start(
            tab(),
            [this](const QString& action, std::optional<int> bit, std::optional<QString> command) {
                // Keeps the starts in the order of the clicks, so a test can match them by index.
                // The lambda holds this, which means it must not be called once the fixture is
                // gone.
                starts.push_back({action, bit, std::move(command)});
            });
    }

    // Returns a reference into the running window, so it can be used only after the base SetUp has
    // filled app.
    OutputsTab& tab() { return app->outputs; }

    // A pick in the protocol list, as the user makes it.
    void pick_protocol(const QString& protocol) {
        QComboBox* combo = probe(tab()).network_protocol_combo;
        // Qt sends activated for a user's pick even when the entry is already the current one, and
        // does not send it for setCurrentIndex. That is why it is emitted by hand here, and why
        // picking the same protocol twice still reaches the tab. The emit itself moves neither the
        // combo nor its variable; the tab's handler has to do that.
        emit combo->activated(combo->findText(protocol));
    }

    // The label must match an entry of the command list exactly. A failed ASSERT_ leaves just this
    // helper, not the calling test, which then goes on with the command that was chosen before.
    void pick_command(const QString& label) {
        QComboBox* combo = probe(tab()).command_combo;
        const int index = combo->findText(label);
        // findText gives -1 for an unknown label; stopping here keeps that index from being
        // emitted as if it were a pick.
        ASSERT_GE(index, 0) << label.toStdString();
        emit combo->activated(index);
    }

    // One entry for each manual start that got as far as the entry point. GoogleTest builds a new
    // fixture for every test, so the list begins empty.
    std::vector<ManualStart> starts;
};

TEST_F(OutputsLayoutTest, StartsOnModbusWithTheTextPanelShownButLocked) {
    // The window has to be shown and the tab's page made current, because isVisible is true only
    // when the widget's parents are visible too. Without this the check that the free-command
    // frame is hidden would pass for the wrong reason, and the positions compared at the end would
    // not come from a finished layout.
    show_window();
    app->notebook->setCurrentIndex(1);
    ASSERT_TRUE(wait_until([this] { return probe(tab()).text_commands_frame->isVisible(); }));
    EXPECT_EQ(probe(tab()).network_protocol_var.get(), MODBUS);
    EXPECT_EQ(probe(tab()).network_protocol_combo->count(), 2);
    EXPECT_EQ(probe(tab()).network_protocol_combo->itemText(0), MODBUS);
    EXPECT_EQ(probe(tab()).network_protocol_combo->itemText(1), TEXT);
    EXPECT_EQ(probe(tab()).tcp_host_entry->text(), QStringLiteral("192.168.0.10"));
    EXPECT_EQ(probe(tab()).tcp_port_spin->text(), QStringLiteral("502"));
    EXPECT_EQ(probe(tab()).tcp_unit_id_spin->text(), QStringLiteral("1"));
    EXPECT_EQ(probe(tab()).tcp_timeout_spin->text(), QStringLiteral("1500"));
    EXPECT_EQ(probe(tab()).tcp_pause_spin->text(), QStringLiteral("500"));
    EXPECT_TRUE(probe(tab()).tcp_repeat_check->isChecked());
    EXPECT_TRUE(probe(tab()).tcp_off_check->isChecked());
    EXPECT_EQ(probe(tab()).text_commands_frame->title(),
              QStringLiteral("Comandos TCP de texto · salidas de relés"));
    EXPECT_EQ(probe(tab()).command_combo->count(), 10);
    EXPECT_EQ(probe(tab()).command_combo->currentText(), QStringLiteral("Probar conexion"));
    EXPECT_EQ(probe(tab()).command_preview_var.get(), QStringLiteral("PING"));
    EXPECT_EQ(probe(tab()).command_description_var.get(),
              QStringLiteral("Comprueba que la tarjeta responde. No cambia las salidas."));
    EXPECT_EQ(probe(tab()).command_send_button->text(), QStringLiteral("Enviar comando"));
    EXPECT_EQ(probe(tab()).raw_command_entry->text(), QStringLiteral("PING"));
    EXPECT_FALSE(probe(tab()).raw_advanced_frame->isVisible());
    // Fatal on purpose: the loop below would pass without checking anything if the list were
    // empty.
    ASSERT_EQ(probe(tab()).tcp_manual_buttons.size(), 8u);
    for (QPushButton* relay : probe(tab()).tcp_manual_buttons) {
        EXPECT_EQ(relay->text(), QStringLiteral("OFF"));
        EXPECT_EQ(relay->property("relay").toString(), QStringLiteral("off"));
    }
    EXPECT_EQ(probe(tab()).tcp_mask_var.get(), QStringLiteral("Mascara: 0x00"));
    EXPECT_EQ(probe(tab()).tcp_health_var.get(), QStringLiteral("Sin comprobar"));
    EXPECT_EQ(probe(tab()).tcp_current_var.get(), QStringLiteral("Detenido"));
    EXPECT_EQ(probe(tab()).tcp_requests_var.get(), QStringLiteral("0"));
    EXPECT_EQ(probe(tab()).tcp_status_var.get(),
              QStringLiteral("Listo para probar 192.168.0.10:502"));
    EXPECT_EQ(probe(tab()).tcp_progress->maximum(), 8);
    EXPECT_EQ(enabling_state(probe(tab()).tcp_stop_button), "disabled");
    EXPECT_TRUE(probe(tab()).tcp_log->isReadOnly());
    // The text commands lie above the walk's start button on screen.
    EXPECT_LT(probe(tab()).text_commands_frame->mapToGlobal(QPoint(0, 0)).y(),
              probe(tab()).tcp_play_button->mapToGlobal(QPoint(0, 0)).y());
    EXPECT_TRUE(dialogs.empty());
}

// Follows one port text per protocol through the switches. Modbus goes from 502 to 1502, the first
// pick of text brings up its own 5000, which becomes 6000, and each later pick must bring back the
// text last left under that protocol. The texts are kept unparsed, so a bad one is not lost or
// corrected by a switch.
TEST_F(OutputsLayoutTest, EachProtocolRemembersItsOwnPortAsTyped) {
    probe(tab()).tcp_port_spin->set_text(QString());  // the user's typing goes through the binding
    probe(tab()).tcp_port_var.set(QStringLiteral("1502"));
    pick_protocol(TEXT);
    EXPECT_EQ(probe(tab()).network_protocol_var.get(), TEXT);
    EXPECT_EQ(probe(tab()).tcp_port_var.get(), QStringLiteral("5000"));
    EXPECT_EQ(probe(tab()).tcp_port_spin->text(), QStringLiteral("5000"));
    probe(tab()).tcp_port_var.set(QStringLiteral("6000"));
    pick_protocol(MODBUS);
    EXPECT_EQ(probe(tab()).tcp_port_var.get(), QStringLiteral("1502"));
    pick_protocol(TEXT);
    EXPECT_EQ(probe(tab()).tcp_port_var.get(), QStringLiteral("6000"));
    // A port text that is not a number is remembered like any other.
    probe(tab()).tcp_port_var.set(QStringLiteral("abc"));
    // Leaving text stores "abc" for it and coming back restores it, so the value checked below has
    // made the whole round trip rather than just stayed in the field.
    pick_protocol(MODBUS);
    pick_protocol(TEXT);
    EXPECT_EQ(probe(tab()).tcp_port_var.get(), QStringLiteral("abc"));
}

// A pick of the current protocol still counts as a new destination for whatever was read from the
// card: health, mask text and status line go back to "not checked". What the user typed, the relay
// mask, the painted buttons and the request count must survive.
TEST_F(OutputsLayoutTest, PickingTheSameProtocolResetsTheReadingsButKeepsPortHostAndRelays) {
    probe(tab()).tcp_host_var.set(QStringLiteral("tarjeta-7"));
    probe(tab()).tcp_port_var.set(QStringLiteral("1502"));
    // 0x81 has bits 0 and 7 set, so K1 and K8 are on. Writing the field does not repaint the
    // buttons, hence the refresh that follows; the checks further down look at exactly those two
    // buttons.
    probe(tab()).tcp_mask = 0x81;
    TabProbe::refresh_tcp_buttons(tab());
    probe(tab()).tcp_health_var.set(QStringLiteral("IO=OK"));
    probe(tab()).tcp_requests_var.set(QStringLiteral("7"));
    pick_protocol(MODBUS);
    EXPECT_EQ(probe(tab()).tcp_port_var.get(), QStringLiteral("1502"));
    EXPECT_EQ(probe(tab()).tcp_host_var.get(), QStringLiteral("tarjeta-7"));
    EXPECT_EQ(probe(tab()).tcp_health_var.get(),
              QStringLiteral("Sin comprobar en este destino/protocolo"));
    EXPECT_EQ(probe(tab()).tcp_mask_var.get(), QStringLiteral("Mascara: sin leer"));
    EXPECT_EQ(
        probe(tab()).tcp_status_var.get(),
        QStringLiteral("Modbus TCP por Ethernet: indique IP y pulse Probar conexion / leer."));
    // The stored mask and its label part ways here: the label says the mask has not been read,
    // while the field keeps 0x81 and the buttons go on showing it.
    EXPECT_EQ(probe(tab()).tcp_mask, 0x81);
    EXPECT_EQ(probe(tab()).tcp_manual_buttons[0]->text(), QStringLiteral("ON"));
    EXPECT_EQ(probe(tab()).tcp_manual_buttons[7]->property("relay").toString(),
              QStringLiteral("on"));
    EXPECT_EQ(probe(tab()).tcp_requests_var.get(), QStringLiteral("7"));
    pick_protocol(TEXT);
    EXPECT_EQ(probe(tab()).tcp_host_var.get(), QStringLiteral("tarjeta-7"));
    EXPECT_EQ(
        probe(tab()).tcp_status_var.get(),
        QStringLiteral("TCP de texto por Ethernet: indique IP y pulse Probar conexion / leer."));
}

// Separates the binding from the switch. The variable alone moves the text shown in the list, but
// the port stays at 502; the port and the lock on the unit id change once the selection handler
// runs. Code that sets the protocol from elsewhere must therefore call the handler as well.
TEST_F(OutputsLayoutTest, WritingTheProtocolValueAloneDoesNotSwitch) {
    probe(tab()).network_protocol_var.set(TEXT);
    EXPECT_EQ(probe(tab()).tcp_port_var.get(), QStringLiteral("502"));
    EXPECT_EQ(probe(tab()).network_protocol_combo->currentText(), TEXT);
    TabProbe::network_selection_changed(tab());
    EXPECT_EQ(probe(tab()).tcp_port_var.get(), QStringLiteral("5000"));
    EXPECT_EQ(enabling_state(probe(tab()).tcp_unit_id_spin), "disabled");
}

// Relay and mask are held as text, not numbers, so that empty, signed and oversized entries can be
// put in just as a user could type them.
struct PreviewCase {
    const char* name;
    const char* choice;
    const char* relay;
    const char* mask;
    const char* preview;
};

class PreviewTest : public OutputsLayoutTest, public ::testing::WithParamInterface<PreviewCase> {};

// The handler runs before the parameters are written and is not called again, so the preview has
// to follow the writes to the relay and mask variables on its own. The protocol is still Modbus
// here, which shows that the preview is worked out even while the text controls are locked.
TEST_P(PreviewTest, PreviewFollowsTheChoiceAndItsParameter) {
    const PreviewCase& c = GetParam();
    probe(tab()).command_choice_var.set(QString::fromUtf8(c.choice));
    TabProbe::command_selection_changed(tab());
    probe(tab()).command_relay_var.set(QString::fromUtf8(c.relay));
    probe(tab()).command_mask_var.set(QString::fromUtf8(c.mask));
    EXPECT_EQ(probe(tab()).command_preview_var.get(), QString::fromUtf8(c.preview));
    // The free command keeps what was typed, whatever the guided one shows.
    EXPECT_EQ(probe(tab()).raw_command_var.get(), QStringLiteral("PING"));
}

// The cases sit on the edges of what is accepted. A mask of 85 passes and 256, one past a byte, is
// refused; relay 8 passes and 9 does not. "007" is shown as 7, while "+5" is refused although it
// is a number. The thirty digits exceed any 64-bit integer and must be refused, not wrapped into
// some valid mask. Commands without a parameter ignore even nonsense in both fields, and a label
// outside the catalogue gives the same text as a bad value.
INSTANTIATE_TEST_SUITE_P(
    Commands, PreviewTest,
    ::testing::Values(
        PreviewCase{"relay_on_8", "Activar un rele", "8", "0", "RELAY 8 ON"},
        PreviewCase{"relay_off_1", "Apagar un rele", "1", "0", "RELAY 1 OFF"},
        PreviewCase{"get_relay", "Consultar un rele", "3", "0", "GET 3"},
        PreviewCase{"mask_85", "Aplicar mascara de salidas", "1", "85", "MASK 85"},
        PreviewCase{"mask_leading_zeros", "Aplicar mascara de salidas", "1", "007", "MASK 7"},
        PreviewCase{"mask_empty", "Aplicar mascara de salidas", "1", "", "Valor no valido"},
        PreviewCase{"mask_256", "Aplicar mascara de salidas", "1", "256", "Valor no valido"},
        PreviewCase{"mask_thirty_digits", "Aplicar mascara de salidas", "1",
                    "100000000000000000000000000085", "Valor no valido"},
        PreviewCase{"mask_signed", "Aplicar mascara de salidas", "1", "+5", "Valor no valido"},
        PreviewCase{"relay_9", "Activar un rele", "9", "0", "Valor no valido"},
        PreviewCase{"ping_ignores_parameters", "Probar conexion", "", "999", "PING"},
        PreviewCase{"all_on", "Activar todos los reles", "x", "x", "ALL ON"},
        PreviewCase{"not_in_catalogue", "Borrar la memoria", "1", "0", "Valor no valido"}),
    [](const auto& info) { return std::string(info.param.name); });

// Goes the way a user's input does, from widget to variable to preview, where PreviewTest writes
// the variables directly. A broken binding between a widget and its variable shows up here and not
// there.
TEST_F(OutputsLayoutTest, ParameterWritesRefreshThePreviewAndDescriptionFollowsTheChoice) {
    pick_protocol(TEXT);
    pick_command(QStringLiteral("Activar un rele"));
    EXPECT_EQ(probe(tab()).command_description_var.get(),
              QStringLiteral("Activa el rele seleccionado y conserva los demas."));
    QComboBox* relay = probe(tab()).command_relay_combo;
    emit relay->activated(relay->findText(QStringLiteral("5")));
    EXPECT_EQ(probe(tab()).command_relay_var.get(), QStringLiteral("5"));
    EXPECT_EQ(probe(tab()).command_preview_var.get(), QStringLiteral("RELAY 5 ON"));
    pick_command(QStringLiteral("Aplicar mascara de salidas"));
    probe(tab()).command_mask_spin->setFocus();
    // Writes into the line edit inside the spin box, so the text has to pass through the box's own
    // binding before it reaches the variable and then the preview.
    probe(tab()).command_mask_spin->editor()->setText(QStringLiteral("12"));
    EXPECT_EQ(probe(tab()).command_mask_var.get(), QStringLiteral("12"));
    EXPECT_EQ(probe(tab()).command_preview_var.get(), QStringLiteral("MASK 12"));
}

// States are the words enabling_state returns. An open pick list reports "readonly", since its
// text cannot be typed over, and an open entry reports "normal"; both report "disabled" when
// locked.
struct ParameterCase {
    const char* choice;
    const char* relay_state;
    const char* mask_state;
};

class ParameterEnablingTest : public OutputsLayoutTest,
                              public ::testing::WithParamInterface<ParameterCase> {};

// Two rules decide these states and the protocol outranks the command. The command picks which
// parameter opens under text, and the switch to Modbus then has to close it again although the
// command has not changed.
TEST_P(ParameterEnablingTest, OnlyTheChosenCommandsParameterIsOpenUnderText) {
    const ParameterCase& c = GetParam();
    pick_protocol(TEXT);
    pick_command(QString::fromUtf8(c.choice));
    EXPECT_EQ(enabling_state(probe(tab()).command_relay_combo), c.relay_state);
    EXPECT_EQ(enabling_state(probe(tab()).command_mask_spin), c.mask_state);
    // Under Modbus TCP neither is open, whatever the command.
    pick_protocol(MODBUS);
    EXPECT_EQ(enabling_state(probe(tab()).command_relay_combo), "disabled");
    EXPECT_EQ(enabling_state(probe(tab()).command_mask_spin), "disabled");
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ParameterEnablingTest,
    ::testing::Values(ParameterCase{"Consultar un rele", "readonly", "disabled"},
                      ParameterCase{"Activar un rele", "readonly", "disabled"},
                      ParameterCase{"Apagar un rele", "readonly", "disabled"},
                      ParameterCase{"Aplicar mascara de salidas", "disabled", "normal"},
                      ParameterCase{"Probar conexion", "disabled", "disabled"},
                      ParameterCase{"Apagar todos los reles", "disabled", "disabled"}),
    velquor::test::described_by([](const ParameterCase& c) { return std::string(c.choice); }));

TEST_F(OutputsLayoutTest, PickingACommandWhileAnActionRunsKeepsTheTextControlsLocked) {
    pick_protocol(TEXT);
    // Locks the tab as a manual start does and marks it busy. The pick that follows runs the
    // handler that opens the relay list for this command, so that handler must respect the busy
    // mark; otherwise a pick would reopen part of the tab in the middle of an action.
    TabProbe::set_tcp_manual_controls(tab(), false);
    pick_command(QStringLiteral("Activar un rele"));
    EXPECT_TRUE(probe(tab()).network_controls_busy);
    // The casts give the braced list one element type; with mixed widget pointers the loop would
    // not compile.
    for (QWidget* control : {static_cast<QWidget*>(probe(tab()).command_combo),
                             static_cast<QWidget*>(probe(tab()).command_relay_combo),
                             static_cast<QWidget*>(probe(tab()).command_mask_spin),
                             static_cast<QWidget*>(probe(tab()).command_send_button),
                             static_cast<QWidget*>(probe(tab()).command_advanced_check),
                             static_cast<QWidget*>(probe(tab()).raw_send_button)}) {
        EXPECT_EQ(enabling_state(control), "disabled") << control->metaObject()->className();
    }
    EXPECT_EQ(enabling_state(probe(tab()).network_protocol_combo), "disabled");
}

// Whether the frame is shown depends on the tick alone, and whether its contents can be used
// depends on the protocol. A switch to Modbus therefore leaves the open frame in place with its
// controls locked.
TEST_F(OutputsLayoutTest, FreeCommandFrameHidesInItsCellAndStaysOpenAcrossASwitch) {
    show_window();
    app->notebook->setCurrentIndex(1);
    pick_protocol(TEXT);
    probe(tab()).command_advanced_check->click();
    EXPECT_TRUE(probe(tab()).command_advanced_var.get());
    ASSERT_TRUE(wait_until([this] { return probe(tab()).raw_advanced_frame->isVisible(); }));
    // Taken while the frame is first open and compared at the very end, after it has been hidden
    // and shown again: the frame must come back to the same place in the layout.
    const QPoint where = probe(tab()).raw_advanced_frame->pos();
    EXPECT_EQ(enabling_state(probe(tab()).raw_command_entry), "normal");

    pick_protocol(MODBUS);
    EXPECT_TRUE(probe(tab()).raw_advanced_frame->isVisible());
    EXPECT_EQ(enabling_state(probe(tab()).raw_command_entry), "disabled");
    EXPECT_EQ(enabling_state(probe(tab()).raw_send_button), "disabled");
    EXPECT_EQ(enabling_state(probe(tab()).command_advanced_check), "disabled");

    // Back to text before the click, because the check box is disabled under Modbus and click() on
    // a disabled button does nothing.
    pick_protocol(TEXT);
    probe(tab()).command_advanced_check->click();
    EXPECT_FALSE(probe(tab()).command_advanced_var.get());
    EXPECT_FALSE(probe(tab()).raw_advanced_frame->isVisible());
    // The second opening goes through the variable and the handler instead of a click, so both
    // ways of opening the frame are covered.
    probe(tab()).command_advanced_var.set(true);
    TabProbe::toggle_advanced_command(tab());
    ASSERT_TRUE(wait_until([this] { return probe(tab()).raw_advanced_frame->isVisible(); }));
    EXPECT_EQ(probe(tab()).raw_advanced_frame->pos(), where);
}

// 129 is 128 + 1, that is bits 7 and 0, so the first and last buttons turn on and the six between
// them stay off. The two ends together would expose a reversed bit order only if paired with an
// uneven mask, so this case checks the range of bits and the hex label rather than the direction.
TEST_F(OutputsLayoutTest, AMaskOf129PaintsK1AndK8On) {
    probe(tab()).tcp_mask = 129;
    TabProbe::refresh_tcp_buttons(tab());
    EXPECT_EQ(probe(tab()).tcp_mask_var.get(), QStringLiteral("Mascara: 0x81"));
    for (int bit = 0; bit < 8; ++bit) {
        const bool on = bit == 0 || bit == 7;
        EXPECT_EQ(probe(tab()).tcp_manual_buttons[bit]->text(), on ? "ON" : "OFF") << "bit " << bit;
        EXPECT_EQ(probe(tab()).tcp_manual_buttons[bit]->property("relay").toString(),
                  on ? QStringLiteral("on") : QStringLiteral("off"));
    }
    // A value below 16 checks that the label pads to two hex digits: 0x05, not 0x5.
    probe(tab()).tcp_mask = 5;
    TabProbe::refresh_tcp_buttons(tab());
    EXPECT_EQ(probe(tab()).tcp_mask_var.get(), QStringLiteral("Mascara: 0x05"));
}

// The three clicks can follow one another without waiting because the recorder leaves the controls
// unlocked; with the real entry the first action would lock the other buttons.
TEST_F(OutputsLayoutTest, ControlsStartTheirActionsThroughTheManualEntry) {
    probe(tab()).tcp_manual_buttons[2]->click();
    probe(tab()).tcp_read_button->click();
    probe(tab()).tcp_all_off_button->click();
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(starts[0].action, QStringLiteral("toggle"));
    // An empty optional never equals a number, so this also proves that a bit was passed.
    EXPECT_EQ(starts[0].bit, 2);
    EXPECT_FALSE(starts[0].command.has_value());
    EXPECT_EQ(starts[1].action, QStringLiteral("read"));
    EXPECT_FALSE(starts[1].bit.has_value());
    EXPECT_EQ(starts[2].action, QStringLiteral("off"));

    // The send button is locked under Modbus and its click would be swallowed, leaving three
    // starts instead of four.
    pick_protocol(TEXT);
    pick_command(QStringLiteral("Activar un rele"));
    probe(tab()).command_relay_var.set(QStringLiteral("8"));
    probe(tab()).command_send_button->click();
    ASSERT_EQ(starts.size(), 4u);
    // A guided command has no action of its own. It travels as "raw" with its text already
    // composed, the same text the preview shows for relay 8.
    EXPECT_EQ(starts[3].action, QStringLiteral("raw"));
    EXPECT_FALSE(starts[3].bit.has_value());
    EXPECT_EQ(starts[3].command, QStringLiteral("RELAY 8 ON"));
}

// ---- enabling rules

enum class Mode { IdleModbus, IdleText, ManualModbus, ManualText, WalkModbus, WalkText };

// One row per mode. The key "tcp_manual_buttons" covers eight widgets, so a row has 20 names for
// 27 controls.
struct StatesCase {
    const char* name;
    Mode mode;
    // Expected state of each control, by the names of the tab's fields.
    std::map<std::string, std::string> expected;
};

// The tab's controls by field name; "tcp_manual_buttons" stands for all eight.
std::vector<std::pair<std::string, QWidget*>> controls(OutputsTab& t) {
    std::vector<std::pair<std::string, QWidget*>> all = {
        {"network_protocol_combo", probe(t).network_protocol_combo},
        {"tcp_host_entry", probe(t).tcp_host_entry},
        {"tcp_port_spin", probe(t).tcp_port_spin},
        {"tcp_timeout_spin", probe(t).tcp_timeout_spin},
        {"tcp_unit_id_spin", probe(t).tcp_unit_id_spin},
        {"command_combo", probe(t).command_combo},
        {"command_relay_combo", probe(t).command_relay_combo},
        {"command_mask_spin", probe(t).command_mask_spin},
        {"command_send_button", probe(t).command_send_button},
        {"command_advanced_check", probe(t).command_advanced_check},
        {"raw_command_entry", probe(t).raw_command_entry},
        {"raw_send_button", probe(t).raw_send_button},
        {"tcp_pause_spin", probe(t).tcp_pause_spin},
        {"tcp_repeat_check", probe(t).tcp_repeat_check},
        {"tcp_off_check", probe(t).tcp_off_check},
        {"tcp_read_button", probe(t).tcp_read_button},
        {"tcp_all_off_button", probe(t).tcp_all_off_button},
        {"tcp_play_button", probe(t).tcp_play_button},
        {"tcp_stop_button", probe(t).tcp_stop_button}};
    // The eight relay buttons share one name, so each of them is compared with the same expected
    // state.
    for (QPushButton* relay : probe(t).tcp_manual_buttons) {
        all.emplace_back("tcp_manual_buttons", relay);
    }
    return all;
}

class ResultingStatesTest : public OutputsLayoutTest,
                            public ::testing::WithParamInterface<StatesCase> {};

// The protocol and the command are picked while the tab is still idle, as a user would have to,
// since both lists are locked once an action or a walk runs. The mode is then entered by setting
// the same state a start leaves behind, without any traffic.
TEST_P(ResultingStatesTest, EveryControlTakesTheStateOfItsMode) {
    const StatesCase& c = GetParam();
    const bool text =
        c.mode == Mode::IdleText || c.mode == Mode::ManualText || c.mode == Mode::WalkText;
    pick_protocol(text ? TEXT : MODBUS);
    // A relay command, so the relay list has a reason to open under text.
    pick_command(QStringLiteral("Activar un rele"));
    switch (c.mode) {
        case Mode::ManualModbus:
        case Mode::ManualText:
            // What a manual start does.
            TabProbe::set_tcp_manual_controls(tab(), false);
            break;
        case Mode::WalkModbus:
        case Mode::WalkText:
            // What a walk start does.
            probe(tab()).tcp_sequence_running = true;
            TabProbe::set_tcp_sequence_controls(tab(), true);
            break;
        default:
            break;
    }
    // Catches a row that is missing or left over in the table, while the lookup in the loop
    // catches a control whose name the table lacks.
    ASSERT_EQ(c.expected.size(), 20u) << "the table names every control";
    for (const auto& [name, widget] : controls(tab())) {
        const auto it = c.expected.find(name);
        ASSERT_NE(it, c.expected.end()) << name;
        EXPECT_EQ(enabling_state(widget).toStdString(), it->second) << name;
    }
}

// Columns of the table: idle Modbus, idle text, manual action, relay walk (the last two alike
// under both protocols).
std::map<std::string, std::string> states(int column) {
    // Takes the state for the requested column, so each row below reads across the modes. The
    // column is used as an array index without a check and must be 0 to 3.
    const auto pick = [column](const char* idle_modbus, const char* idle_text, const char* manual,
                               const char* walk) {
        const char* all[] = {idle_modbus, idle_text, manual, walk};
        return std::string(all[column]);
    };
    // Some rows hold for reasons outside their mode. The mask spin box is locked in every column
    // because the test picks a relay command, and the unit id differs between the idle columns
    // because text does not use it. Pause, repeat and final switch-off stay open during a manual
    // action, as they are settings of the walk.
    return {
        {"network_protocol_combo", pick("readonly", "readonly", "disabled", "disabled")},
        {"tcp_host_entry", pick("normal", "normal", "disabled", "disabled")},
        {"tcp_port_spin", pick("normal", "normal", "disabled", "disabled")},
        {"tcp_timeout_spin", pick("normal", "normal", "disabled", "disabled")},
        {"tcp_unit_id_spin", pick("normal", "disabled", "disabled", "disabled")},
        {"command_combo", pick("disabled", "readonly", "disabled", "disabled")},
        {"command_relay_combo", pick("disabled", "readonly", "disabled", "disabled")},
        {"command_mask_spin", pick("disabled", "disabled", "disabled", "disabled")},
        {"command_send_button", pick("disabled", "normal", "disabled", "disabled")},
        {"command_advanced_check", pick("disabled", "normal", "disabled", "disabled")},
        {"raw_command_entry", pick("disabled", "normal", "disabled", "disabled")},
        {"raw_send_button", pick("disabled", "normal", "disabled", "disabled")},
        {"tcp_pause_spin", pick("normal", "normal", "normal", "disabled")},
        {"tcp_repeat_check", pick("normal", "normal", "normal", "disabled")},
        {"tcp_off_check", pick("normal", "normal", "normal", "disabled")},
        {"tcp_manual_buttons", pick("normal", "normal", "disabled", "disabled")},
        {"tcp_read_button", pick("normal", "normal", "disabled", "disabled")},
        {"tcp_all_off_button", pick("normal", "normal", "disabled", "disabled")},
        // Locked while a manual action runs, like the manual controls.
        {"tcp_play_button", pick("normal", "normal", "disabled", "disabled")},
        {"tcp_stop_button", pick("disabled", "disabled", "disabled", "normal")},
    };
}

INSTANTIATE_TEST_SUITE_P(Modes, ResultingStatesTest,
                         ::testing::Values(StatesCase{"idle_modbus", Mode::IdleModbus, states(0)},
                                           StatesCase{"idle_text", Mode::IdleText, states(1)},
                                           StatesCase{"manual_modbus", Mode::ManualModbus,
                                                      states(2)},
                                           StatesCase{"manual_text", Mode::ManualText, states(2)},
                                           StatesCase{"walk_modbus", Mode::WalkModbus, states(3)},
                                           StatesCase{"walk_text", Mode::WalkText, states(3)}),
                         [](const auto& info) { return std::string(info.param.name); });

// A finish event unlocks the tab, but the protocol's own rule still applies afterwards. Under
// Modbus the unit id opens again; under text it stays locked even though the walk button and the
// free command come back.
TEST_F(OutputsLayoutTest, UnitIdFollowsTheManualActionUnderModbusAndStaysLockedUnderText) {
    TabProbe::set_tcp_manual_controls(tab(), false);
    EXPECT_EQ(enabling_state(probe(tab()).tcp_unit_id_spin), "disabled");
    // Putting the event in the queue changes nothing yet; process_events then handles it in the
    // test's thread, so the checks below need no waiting.
    app->events.put(ev::TcpManualFinished{});
    ShellProbe::process_events(*app);
    EXPECT_EQ(enabling_state(probe(tab()).tcp_unit_id_spin), "normal");
    EXPECT_FALSE(probe(tab()).network_controls_busy);

    pick_protocol(TEXT);
    probe(tab()).tcp_sequence_running = true;
    TabProbe::set_tcp_sequence_controls(tab(), true);
    app->events.put(ev::TcpSequenceFinished{false});
    ShellProbe::process_events(*app);
    EXPECT_EQ(enabling_state(probe(tab()).tcp_unit_id_spin), "disabled");
    EXPECT_EQ(enabling_state(probe(tab()).tcp_play_button), "normal");
    EXPECT_EQ(enabling_state(probe(tab()).raw_send_button), "normal");
    EXPECT_FALSE(probe(tab()).network_controls_busy);
}

// A manual action's finish event may be handled while a walk is marked as running. Were it to
// unlock the controls regardless, the user could send manual commands to the card in between the
// walk's own requests.
TEST_F(OutputsLayoutTest, AManualFinishDuringAWalkLeavesTheManualControlsLocked) {
    probe(tab()).tcp_sequence_running = true;
    TabProbe::set_tcp_sequence_controls(tab(), true);
    app->events.put(ev::TcpManualFinished{});
    ShellProbe::process_events(*app);
    EXPECT_EQ(enabling_state(probe(tab()).tcp_read_button), "disabled");
    EXPECT_EQ(enabling_state(probe(tab()).tcp_manual_buttons[0]), "disabled");
    EXPECT_TRUE(probe(tab()).network_controls_busy);
}

TEST_F(OutputsLayoutTest, AfterTheCloseRequestFinishEventsReenableNothingThatStartsTraffic) {
    // Text is chosen because the two send buttons are locked under Modbus anyway; only here does
    // finding them disabled say something about the closing rule.
    pick_protocol(TEXT);
    probe(tab()).tcp_sequence_running = true;
    TabProbe::set_tcp_sequence_controls(tab(), true);
    ShellProbe::close(*app);
    EXPECT_EQ(probe(tab()).tcp_status_var.get(), QStringLiteral("Cerrando..."));
    EXPECT_EQ(enabling_state(probe(tab()).tcp_stop_button), "disabled");
    // These are the events that bring the controls back in normal use. Both are handled after the
    // close request, when they must leave everything that starts traffic locked.
    app->events.put(ev::TcpManualFinished{});
    app->events.put(ev::TcpSequenceFinished{false});
    ShellProbe::process_events(*app);
    for (QWidget* control : {static_cast<QWidget*>(probe(tab()).tcp_play_button),
                             static_cast<QWidget*>(probe(tab()).tcp_stop_button),
                             static_cast<QWidget*>(probe(tab()).tcp_read_button),
                             static_cast<QWidget*>(probe(tab()).tcp_all_off_button),
                             static_cast<QWidget*>(probe(tab()).tcp_manual_buttons[3]),
                             static_cast<QWidget*>(probe(tab()).command_send_button),
                             static_cast<QWidget*>(probe(tab()).raw_send_button),
                             static_cast<QWidget*>(probe(tab()).network_protocol_combo)}) {
        EXPECT_EQ(enabling_state(control), "disabled") << control->metaObject()->className();
    }
    // And no start goes through any more, not even to the entry.
    tab().read_tcp_status();
    // Calling the methods directly goes past the disabled buttons, so this tests the refusal
    // inside the methods themselves and not just the locked widgets.
    tab().toggle_tcp_manual_relay(1);
    tab().tcp_manual_all_off();
    tab().send_selected_tcp_command();
    tab().send_raw_tcp_command();
    tab().start_tcp_sequence();
    EXPECT_TRUE(starts.empty());
    // The refusal is silent: a user who is closing the window gets no message box for it.
    EXPECT_TRUE(dialogs.empty());
}

}  // namespace
}  // namespace velquor::app::testing
