// The "Ethernet · Entradas" tab: its layout rules, enabling table, preview, indicators, validation
// and, against simulated input cards on loopback, the read and the text queries end to end.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/widgets/text_spin_box.h"
#include "app/widgets/widget_state.h"
#include "app_fixture.h"
#include "sim/net/modbus_tcp_card.h"
#include "sim/net/text_tcp_card.h"
#include "tests/support/case_names.h"

namespace velquor::app::testing {
namespace {

// Exercises the digital inputs tab in three ways: by putting events in the application's queue and
// processing them, by driving its controls and values directly, and by letting it talk to
// simulated cards over loopback. Reads and text queries return before their result is in, so the
// card tests wait for the read button to be enabled again or for the busy flag to clear before
// they look at texts and masks. Under the text protocol a card's port must be set after the
// protocol is picked, because the pick overwrites it. The two protocol names must match the list's
// entries exactly, since they are looked up by text.
constexpr char TEXT[] = "TCP de texto";
constexpr char MODBUS[] = "Modbus TCP";

class InputsTabTest : public AppTest {
  protected:
    InputsTab& tab() { return app->inputs; }

    // Picks a protocol the way the user does: the list's pick runs the switch.
    void pick_protocol(const QString& protocol) {
        QComboBox* combo = probe(tab()).input_protocol_combo;
        const int index = combo->findText(protocol);
        // findText gives -1 for a text not in the list. The assertion leaves only this helper, so
        // the calling test continues with the old choice and a recorded failure.
        ASSERT_GE(index, 0);
        combo->setCurrentIndex(index);
        // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so it is
        // emitted by hand. It is sent even if the index did not change, which lets a test pick the
        // current protocol again.
        emit combo->activated(index);
    }

    // Takes the label shown in the list, not the command sent to the card: "Consultar una entrada"
    // is the label whose command is GET with a number.
    void pick_command(const QString& label) {
        QComboBox* combo = probe(tab()).input_command_combo;
        const int index = combo->findText(label);
        ASSERT_GE(index, 0);
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }

    // Call it after pick_command. It works by code even while the number list is disabled, so it
    // proves nothing about whether a user could reach the list; the enabling tests check that.
    void pick_number(const QString& number) {
        QComboBox* combo = probe(tab()).input_command_number_combo;
        const int index = combo->findText(number);
        ASSERT_GE(index, 0);
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }

    // Only writes the values, with no check; they are judged when a read or a command starts. The
    // unit keeps its initial 1, and the time-out is in milliseconds.
    void point_at(const std::string& host, std::uint16_t port, int timeout_ms = 1000) {
        probe(tab()).input_host_var.set(QString::fromStdString(host));
        probe(tab()).input_port_var.set(QString::number(port));
        probe(tab()).input_timeout_var.set(QString::number(timeout_ms));
    }

    // The text protocol keeps the port of the switch; the test then points at its card.
    void use_text_card(const sim::TextTcpCard& card, int timeout_ms = 1000) {
        pick_protocol(QLatin1String(TEXT));
        point_at(card.host(), card.port(), timeout_ms);
    }

    // Takes the read button being enabled as the end of a read. It is meaningful only after a read
    // that really started, as a refused one leaves the button enabled and this returns true at
    // once.
    bool wait_read_done(int timeout_ms = 5000) {
        return wait_until([this] { return probe(tab()).input_read_button->isEnabled(); },
                          timeout_ms);
    }

    // The position in the list is the bit number, so the first text belongs to DI1 and the last of
    // the eight to DI8.
    QStringList indicator_texts() {
        QStringList texts;
        for (QLabel* indicator : probe(tab()).input_indicators) {
            texts << indicator->text();
        }
        return texts;
    }
};

TEST_F(InputsTabTest, InputEventsReachTheirState) {
    // The tab is put by hand into the state of a running read and a running query, so that the two
    // finish events have something to undo.
    probe(app->inputs).input_read_button->setEnabled(false);
    probe(app->inputs).input_command_busy = true;
    app->events.put(ev::InputMask{0x21});
    app->events.put(ev::InputCommandReply{"GET DI3", "OK DI3=1  \r\n"});
    app->events.put(ev::InputReadFinished{});
    app->events.put(ev::InputCommandFinished{});
    // Events wait in the queue until this call, so nothing can be checked before it.
    ShellProbe::process_events(*app);
    EXPECT_EQ(probe(app->inputs).input_mask, 0x21);
    // The spaces and line end after the card's reply are trimmed before it is shown, so "OK DI3=1
    // \r\n" ends as "OK DI3=1".
    EXPECT_EQ(probe(app->inputs).input_command_response_var.get(),
              QStringLiteral("> GET DI3    < OK DI3=1"));
    EXPECT_EQ(probe(app->inputs).input_status_var.get(),
              QStringLiteral("Comando respondido · GET DI3"));
    EXPECT_TRUE(probe(app->inputs).input_read_button->isEnabled());
    EXPECT_FALSE(probe(app->inputs).input_command_busy);

    app->events.put(ev::InputCommandError{"Error TCP de texto: tiempo agotado"});
    ShellProbe::process_events(*app);
    // An error puts the same text in the response line and in the status line, whereas a reply
    // gives each of them its own wording.
    EXPECT_EQ(probe(app->inputs).input_command_response_var.get(),
              QStringLiteral("Error TCP de texto: tiempo agotado"));
    EXPECT_EQ(probe(app->inputs).input_status_var.get(),
              QStringLiteral("Error TCP de texto: tiempo agotado"));
}

TEST_F(InputsTabTest, StartsOnModbusWithThePanelHiddenAndTheIndicatorsUnread) {
    EXPECT_EQ(probe(tab()).input_host_var.get(), QStringLiteral("192.168.0.10"));
    EXPECT_EQ(probe(tab()).input_port_var.get(), QStringLiteral("502"));
    EXPECT_EQ(probe(tab()).input_unit_var.get(), QStringLiteral("1"));
    EXPECT_EQ(probe(tab()).input_timeout_var.get(), QStringLiteral("1500"));
    EXPECT_EQ(probe(tab()).input_status_var.get(), QStringLiteral("Modbus TCP · solo lectura"));
    EXPECT_EQ(probe(tab()).input_command_preview_var.get(), QStringLiteral("PING"));
    EXPECT_EQ(probe(tab()).input_raw_command_var.get(), QStringLiteral("PING"));
    EXPECT_EQ(probe(tab()).input_mask_var.get(), QStringLiteral("Máscara DI: sin leer"));
    // Asserted, not just expected, because later checks mean little if the number of indicators is
    // wrong.
    ASSERT_EQ(probe(tab()).input_indicators.size(), 8u);
    // Before the first read an indicator says it is unread, which keeps "no data yet" apart from
    // an input that is off.
    EXPECT_EQ(indicator_texts(), QStringList(8, QStringLiteral("SIN LEER")));
    EXPECT_EQ(probe(tab()).input_text_commands_frame->title(),
              QStringLiteral("Comandos TCP de texto · entradas digitales"));
    QStringList protocols;
    for (int i = 0; i < probe(tab()).input_protocol_combo->count(); ++i) {
        protocols << probe(tab()).input_protocol_combo->itemText(i);
    }
    EXPECT_EQ(protocols, (QStringList{QLatin1String(MODBUS), QLatin1String(TEXT)}));
    // isHidden() reports a widget hidden in its own right, even if the window was never shown.
    // isVisible() would be false for everything in a window that is not on screen.
    EXPECT_TRUE(probe(tab()).input_text_commands_frame->isHidden());
    EXPECT_FALSE(probe(tab()).input_read_button->isHidden());
    EXPECT_TRUE(probe(tab()).input_raw_advanced_frame->isHidden());
}

TEST_F(InputsTabTest, EverySwitchResetsThePortToTheProtocolsDefault) {
    probe(tab()).input_port_var.set(QStringLiteral("1502"));
    pick_protocol(QLatin1String(TEXT));
    EXPECT_EQ(probe(tab()).input_port_var.get(), QStringLiteral("5000"));
    EXPECT_EQ(probe(tab()).input_status_var.get(), QStringLiteral("TCP de texto · solo lectura"));
    pick_protocol(QLatin1String(MODBUS));
    EXPECT_EQ(probe(tab()).input_port_var.get(), QStringLiteral("502"));
    // Picking the protocol already chosen resets a typed port too.
    probe(tab()).input_port_var.set(QStringLiteral("1502"));
    // The index does not change here, so the reset can only come from the activated signal and not
    // from a change of index.
    pick_protocol(QLatin1String(MODBUS));
    EXPECT_EQ(probe(tab()).input_port_var.get(), QStringLiteral("502"));
    // A write of the value alone switches nothing.
    probe(tab()).input_protocol_var.set(QLatin1String(TEXT));
    // The port would read 5000 had the write run the switch. Tests that write the protocol value
    // directly rely on this to keep the port they typed.
    EXPECT_EQ(probe(tab()).input_port_var.get(), QStringLiteral("502"));
    EXPECT_TRUE(probe(tab()).input_text_commands_frame->isHidden());
}

// The resulting-states table: one row per situation, every control's state in it.
struct EnablingCase {
    const char* name;
    const char* protocol;
    // Used only in rows with the text protocol, as is the advanced flag below; Modbus rows ignore
    // both.
    const char* command;  // the guided command chosen
    bool advanced;        // "Comando manual avanzado" ticked
    bool query_running;   // a text query under way
    bool read_running;    // an input read under way
    // Expected states, in this order: protocol combo, host, port, time-out, unit, command combo,
    // number combo, send button, advanced check, raw entry, raw send button.
    std::array<const char*, 11> states;
    // Shown and enabled are separate because they differ under the text protocol: the read button
    // is hidden there but stays enabled.
    bool read_button_shown;
    bool read_button_enabled;
    bool panel_shown;
};

// Each row starts from a fresh tab, so the rows do not depend on their order.
class InputsEnablingTest : public InputsTabTest,
                           public ::testing::WithParamInterface<EnablingCase> {};

TEST_P(InputsEnablingTest, ControlsFollowTheTable) {
    const EnablingCase& c = GetParam();
    pick_protocol(QLatin1String(c.protocol));
    // Comparing with a std::string compares the characters; two plain char pointers would be
    // compared by address.
    if (c.protocol == std::string(TEXT)) {
        // The label of the connection test holds an accented letter, which takes two bytes in
        // UTF-8. Read as Latin-1 it would become other characters and findText would not find it.
        pick_command(QString::fromUtf8(c.command));
        if (c.advanced) {
            // click() flips the box and runs its handler. It ticks the box here because a new tab
            // starts with it unticked.
            probe(tab()).input_command_advanced_check->click();
        }
    }
    if (c.query_running) {
        // What a text command's start does to the panel.
        probe(tab()).input_command_busy = true;
        // Together with the busy flag this gives the locked panel without a card or a thread, so
        // the row can be checked at leisure with no query that might end meanwhile.
        TabProbe::set_input_command_controls(tab(), false);
    }
    if (c.read_running) {
        probe(tab()).input_read_button->setEnabled(false);
    }
    // The order must match that of the states in each row, since the two arrays are compared by
    // index. Adding a control means changing both arrays, their size and every row.
    const std::array<QWidget*, 11> controls = {probe(tab()).input_protocol_combo,
                                               probe(tab()).input_host_entry,
                                               probe(tab()).input_port_entry,
                                               probe(tab()).input_timeout_entry,
                                               probe(tab()).input_unit_entry,
                                               probe(tab()).input_command_combo,
                                               probe(tab()).input_command_number_combo,
                                               probe(tab()).input_command_send_button,
                                               probe(tab()).input_command_advanced_check,
                                               probe(tab()).input_raw_command_entry,
                                               probe(tab()).input_raw_send_button};
    for (std::size_t i = 0; i < controls.size(); ++i) {
        EXPECT_EQ(enabling_state(controls[i]), QLatin1String(c.states[i]))
            << "control " << i << " (" << controls[i]->metaObject()->className() << ")";
    }
    // Both visibility checks negate isHidden(), so they hold without the window being on screen.
    EXPECT_EQ(!probe(tab()).input_read_button->isHidden(), c.read_button_shown);
    EXPECT_EQ(probe(tab()).input_read_button->isEnabled(), c.read_button_enabled);
    EXPECT_EQ(!probe(tab()).input_text_commands_frame->isHidden(), c.panel_shown);
}

constexpr char PING[] = "Probar conexión";
constexpr char ONE_INPUT[] = "Consultar una entrada";

// Neighbouring rows mostly differ in one condition, which shows what it controls: a running read
// locks only the read button, the number list opens only for the single-input query, and the free
// command needs the advanced box. A running query locks the whole command panel but leaves
// protocol, host, port and time-out usable.
INSTANTIATE_TEST_SUITE_P(
    Table, InputsEnablingTest,
    ::testing::Values(
        EnablingCase{"modbus",
                     MODBUS,
                     PING,
                     false,
                     false,
                     false,
                     {"readonly", "normal", "normal", "normal", "normal", "disabled", "disabled",
                      "disabled", "disabled", "disabled", "disabled"},
                     true,
                     true,
                     false},
        EnablingCase{"modbus_reading",
                     MODBUS,
                     PING,
                     false,
                     false,
                     true,
                     {"readonly", "normal", "normal", "normal", "normal", "disabled", "disabled",
                      "disabled", "disabled", "disabled", "disabled"},
                     true,
                     false,
                     false},
        EnablingCase{"text_idle",
                     TEXT,
                     PING,
                     false,
                     false,
                     false,
                     {"readonly", "normal", "normal", "normal", "disabled", "readonly", "disabled",
                      "normal", "normal", "disabled", "disabled"},
                     false,
                     true,
                     true},
        EnablingCase{"text_idle_single_input",
                     TEXT,
                     ONE_INPUT,
                     false,
                     false,
                     false,
                     {"readonly", "normal", "normal", "normal", "disabled", "readonly", "readonly",
                      "normal", "normal", "disabled", "disabled"},
                     false,
                     true,
                     true},
        EnablingCase{"text_idle_advanced",
                     TEXT,
                     PING,
                     true,
                     false,
                     false,
                     {"readonly", "normal", "normal", "normal", "disabled", "readonly", "disabled",
                      "normal", "normal", "normal", "normal"},
                     false,
                     true,
                     true},
        EnablingCase{"text_query_running",
                     TEXT,
                     ONE_INPUT,
                     true,
                     true,
                     false,
                     {"readonly", "normal", "normal", "normal", "disabled", "disabled", "disabled",
                      "disabled", "disabled", "disabled", "disabled"},
                     false,
                     true,
                     true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InputsTabTest, SwitchingToModbusDuringAQueryKeepsThePanelLockedAfterIt) {
    pick_protocol(QLatin1String(TEXT));
    probe(tab()).input_command_busy = true;
    TabProbe::set_input_command_controls(tab(), false);
    pick_protocol(QLatin1String(MODBUS));
    EXPECT_TRUE(probe(tab()).input_text_commands_frame->isHidden());
    // The finish event clears the busy flag in either protocol, but it may unlock the panel only
    // under the text protocol. Unlocking without looking at the protocol would enable controls
    // that Modbus TCP keeps disabled.
    app->events.put(ev::InputCommandFinished{});
    ShellProbe::process_events(*app);
    EXPECT_FALSE(probe(tab()).input_command_busy);
    EXPECT_EQ(enabling_state(probe(tab()).input_command_combo), QStringLiteral("disabled"));
    EXPECT_EQ(enabling_state(probe(tab()).input_command_send_button), QStringLiteral("disabled"));
}

TEST_F(InputsTabTest, PreviewFollowsTheCommandAndTheNumberAndReplacesTheFreeCommand) {
    pick_protocol(QLatin1String(TEXT));
    // Stands for a text the user typed, to show that the next pick of a guided command overwrites
    // it.
    probe(tab()).input_raw_command_var.set(QStringLiteral("typed by hand"));
    pick_command(QLatin1String(ONE_INPUT));
    pick_number(QStringLiteral("8"));
    EXPECT_EQ(probe(tab()).input_command_preview_var.get(), QStringLiteral("GET 8"));
    EXPECT_EQ(probe(tab()).input_raw_command_var.get(), QStringLiteral("GET 8"));
    EXPECT_EQ(probe(tab()).input_command_description_var.get(),
              QStringLiteral("Lee una entrada digital específica, sin modificarla."));
    probe(tab()).input_raw_command_var.set(QStringLiteral("typed again"));
    pick_command(QStringLiteral("Consultar estado de entradas"));
    EXPECT_EQ(probe(tab()).input_command_preview_var.get(), QStringLiteral("STATUS"));
    EXPECT_EQ(probe(tab()).input_raw_command_var.get(), QStringLiteral("STATUS"));
    // STATUS takes no number, so the number list is locked again once the command changes.
    EXPECT_EQ(enabling_state(probe(tab()).input_command_number_combo), QStringLiteral("disabled"));
    // A number outside 1 to 8 written by code: no valid preview, and an empty free command.
    pick_command(QLatin1String(ONE_INPUT));
    // Unlike the protocol value, a write of the number alone is enough to refresh the preview; no
    // activated signal is sent here.
    probe(tab()).input_command_number_var.set(QStringLiteral("9"));
    EXPECT_EQ(probe(tab()).input_command_preview_var.get(), QStringLiteral("Valor no válido"));
    // A null QString equals an empty one, so this checks that no earlier command is left to be
    // sent by mistake.
    EXPECT_EQ(probe(tab()).input_raw_command_var.get(), QString());
}

TEST_F(InputsTabTest, TheAdvancedCheckShowsAndHidesTheFreeCommandInItsCell) {
    pick_protocol(QLatin1String(TEXT));
    probe(tab()).input_command_advanced_check->click();
    EXPECT_FALSE(probe(tab()).input_raw_advanced_frame->isHidden());
    EXPECT_EQ(enabling_state(probe(tab()).input_raw_command_entry), QStringLiteral("normal"));
    // The second click unticks the box. The frame is hidden and its controls are disabled as well,
    // so neither state is left over from the first click.
    probe(tab()).input_command_advanced_check->click();
    EXPECT_TRUE(probe(tab()).input_raw_advanced_frame->isHidden());
    EXPECT_EQ(enabling_state(probe(tab()).input_raw_send_button), QStringLiteral("disabled"));
}

// The mask goes in as given and shown is what must remain of it, its low eight bits. For 300,
// which is 0x12C, bit 8 is dropped and 0x2C, or 44, is left.
struct MaskCase {
    int mask;
    const char* text;
    int shown;
};

class InputsMaskTest : public InputsTabTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(InputsMaskTest, IndicatorsShowTheLowEightBits) {
    const MaskCase& c = GetParam();
    TabProbe::set_input_mask(tab(), c.mask);
    EXPECT_EQ(probe(tab()).input_mask, c.shown);
    EXPECT_EQ(probe(tab()).input_mask_var.get(), QString::fromUtf8(c.text));
    for (int bit = 0; bit < 8; ++bit) {
        // Picks one bit of the expected mask: 44 is 32 + 8 + 4, so bits 5, 3 and 2 are set and
        // DI6, DI4 and DI3 must be on.
        const bool on = ((c.shown >> bit) & 1) != 0;
        QLabel* indicator = probe(tab()).input_indicators[bit];
        EXPECT_EQ(indicator->text(),
                  on ? QStringLiteral("ON · ACTIVA") : QStringLiteral("OFF · INACTIVA"))
            << "DI" << bit + 1;
        // The colour must be there exactly when the input is on, so an indicator that keeps it
        // after switching off fails too.
        EXPECT_EQ(indicator->styleSheet().contains(QStringLiteral("#16A34A")), on)
            << "DI" << bit + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Masks, InputsMaskTest,
                         ::testing::Values(MaskCase{129, "Máscara DI: 0x81  (129)", 129},
                                           MaskCase{300, "Máscara DI: 0x2C  (44)", 44},
                                           MaskCase{0, "Máscara DI: 0x00  (0)", 0}),
                         velquor::test::described_by([](const MaskCase& c) {
                             return "mask " + std::to_string(c.mask);
                         }));

// The typed text is in milliseconds and the setting in seconds. Anything under 100 ms, zero and
// negatives included, becomes 0.1 s, while 20000 passes unchanged as 20 s because there is no
// upper limit at that size.
TEST_F(InputsTabTest, ConnectionSettingsRaiseShortTimeOutsAndKeepLongOnes) {
    struct Case {
        QString typed;
        double at_least_s;
        double at_most_s;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("50"), 0.1, 0.1},
        {QStringLiteral("0"), 0.1, 0.1},
        {QStringLiteral("-20"), 0.1, 0.1},
        {QStringLiteral("20000"), 20.0, 20.0},
        // However many digits: a wait longer than any technician's, never wrapped into a short one.
        {QStringLiteral("99999999999999999999999999999999"), 1e12, 1e30}};
    for (const Case& c : cases) {
        probe(tab()).input_timeout_var.set(c.typed);
        const auto settings = TabProbe::input_connection_settings(tab());
        // Reading through an empty optional is undefined, so the test stops here if the settings
        // were refused.
        ASSERT_TRUE(settings.has_value()) << c.typed.toStdString();
        // The 0.1 % margin on both sides allows for rounding in floating point. The last row uses
        // a wide range, as its exact value does not matter, only that it stays huge.
        EXPECT_GE(settings->timeout_s.count(), c.at_least_s * 0.999) << c.typed.toStdString();
        EXPECT_LE(settings->timeout_s.count(), c.at_most_s * 1.001) << c.typed.toStdString();
    }
    // A time-out that is too short is raised silently, without a dialog.
    EXPECT_TRUE(dialogs.empty());
}

TEST_F(InputsTabTest, BadDestinationsShowTheProgramsDialogAndStartNothing) {
    struct Case {
        QString host, port, unit;
        const char* protocol;
        QString text;  // empty: the number parser's own message, any wording
    };
    const QString refused = QStringLiteral("Revisa la dirección IP y el puerto");
    // Two kinds of refusal are told apart: a value that is a number but out of range gets a fixed
    // text, even with thirty digits, while one that is no number gets the parser's own message.
    // The last row shows that the unit is parsed under the text protocol too, where its field is
    // disabled.
    const std::vector<Case> cases = {
        {QStringLiteral("   "), QStringLiteral("502"), QStringLiteral("1"), MODBUS, refused},
        {QStringLiteral("127.0.0.1"), QStringLiteral("0"), QStringLiteral("1"), MODBUS, refused},
        {QStringLiteral("127.0.0.1"), QStringLiteral("123456789012345678901234567890"),
         QStringLiteral("1"), MODBUS, refused},
        {QStringLiteral("127.0.0.1"), QStringLiteral("abc"), QStringLiteral("1"), MODBUS, {}},
        {QStringLiteral("127.0.0.1"), QStringLiteral("502"), QStringLiteral("0"), MODBUS,
         QStringLiteral("El Unit ID debe estar entre 1 y 247")},
        {QStringLiteral("127.0.0.1"), QStringLiteral("502"), QStringLiteral("x"), TEXT, {}},
    };
    for (const Case& c : cases) {
        // Cleared for each row so that the count of one below speaks for this row alone.
        dialogs.clear();
        // Writing the value does not run the protocol switch, so neither the port nor the panel is
        // changed by it.
        probe(tab()).input_protocol_var.set(QLatin1String(c.protocol));
        probe(tab()).input_host_var.set(c.host);
        probe(tab()).input_port_var.set(c.port);
        probe(tab()).input_unit_var.set(c.unit);
        tab().read_input_indicators();
        ASSERT_EQ(dialogs.size(), 1u) << c.port.toStdString() << " " << c.unit.toStdString();
        EXPECT_EQ(dialogs[0].kind, DialogKind::Error);
        EXPECT_EQ(dialogs[0].title, QStringLiteral("Velquor Communication Tester"));
        if (!c.text.isEmpty()) {
            EXPECT_EQ(dialogs[0].text, c.text);
        } else {
            EXPECT_FALSE(dialogs[0].text.isEmpty());
        }
        // No thread and an enabled button together show that the refusal came before the read
        // changed anything.
        EXPECT_EQ(TabProbe::worker(tab(), InputsWorker::read), nullptr);
        EXPECT_TRUE(probe(tab()).input_read_button->isEnabled());
    }
}

TEST_F(InputsTabTest, FreeCommandIsTrimmedAndCheckedBeforeAnythingStarts) {
    std::vector<QString> sent;
    // Replaces the step that would open the connection, so the test sees the text that would be
    // sent and needs no card. It must be in place before the first send.
    TabProbe::replace_text_command_start(
        tab(), [&sent](const QString& command) { sent.push_back(command); });
    pick_protocol(QLatin1String(TEXT));
    // The outer spaces go but the lower case stays: what is handed on is "status", not "STATUS".
    probe(tab()).input_raw_command_var.set(QStringLiteral(" status "));
    tab().send_raw_input_command();
    probe(tab()).input_raw_command_var.set(QStringLiteral("   "));
    tab().send_raw_input_command();
    // One character more than the limit of 63. The blank text before it fails at the other end,
    // being empty once trimmed.
    probe(tab()).input_raw_command_var.set(QString(64, QLatin1Char('A')));
    tab().send_raw_input_command();
    EXPECT_EQ(sent, std::vector<QString>{QStringLiteral("status")});
    ASSERT_EQ(dialogs.size(), 2u);
    for (const RecordedDialog& d : dialogs) {
        EXPECT_EQ(d.title, QStringLiteral("Comando TCP de texto"));
        EXPECT_EQ(d.text, QStringLiteral("Usa una sola orden ASCII de 1 a 63 caracteres, sin "
                                         "saltos de línea."));
    }
    // Under Modbus TCP, neither send does anything.
    pick_protocol(QLatin1String(MODBUS));
    // The free command still holds the refused text of 64 characters or the tab's own, but the
    // protocol is looked at, so the count of sent commands stays at one.
    tab().send_raw_input_command();
    tab().send_selected_input_command();
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(InputsTabTest, GuidedCommandHandsTheBuiltTextToTheReplaceableEntry) {
    std::vector<QString> sent;
    TabProbe::replace_text_command_start(
        tab(), [&sent](const QString& command) { sent.push_back(command); });
    pick_protocol(QLatin1String(TEXT));
    pick_command(QLatin1String(ONE_INPUT));
    pick_number(QStringLiteral("8"));
    // Choosing the command and the number only builds the text; nothing goes out until the send
    // below.
    EXPECT_TRUE(sent.empty());
    tab().send_selected_input_command();
    EXPECT_EQ(sent, std::vector<QString>{QStringLiteral("GET 8")});
}

// ---- against simulated input cards on 127.0.0.1

// The same tab, talking to a card: a suite of its own, so the device passes can pick it.
using InputsCardsTest = InputsTabTest;

TEST_F(InputsCardsTest, ModbusReadShowsTheCardsInputs) {
    sim::ModbusTcpCard card(sim::ModbusCardKind::input);
    // 0x81 is 128 + 1, bits 7 and 0, so DI8 and DI1 are on. Having both ends set would expose a
    // reversed bit order only together with the check of DI2, so the middle is compared as well.
    card.set_discrete_inputs(0x81);
    point_at(card.host(), card.port());
    tab().read_input_indicators();
    // Checked straight after the call: the button is locked and the status changed before the call
    // returns, not when the answer comes.
    EXPECT_FALSE(probe(tab()).input_read_button->isEnabled());
    EXPECT_EQ(probe(tab()).input_status_var.get(),
              QStringLiteral("Consultando entradas por Modbus TCP…"));
    ASSERT_TRUE(wait_read_done());
    EXPECT_EQ(probe(tab()).input_status_var.get(),
              QStringLiteral("Lectura correcta · Modbus TCP · máscara 0x81"));
    EXPECT_EQ(probe(tab()).input_mask, 0x81);
    EXPECT_EQ(indicator_texts().first(), QStringLiteral("ON · ACTIVA"));
    EXPECT_EQ(indicator_texts().last(), QStringLiteral("ON · ACTIVA"));
    EXPECT_EQ(indicator_texts()[1], QStringLiteral("OFF · INACTIVA"));
}

TEST_F(InputsCardsTest, UnhealthyModbusCardKeepsTheIndicators) {
    sim::ModbusTcpCard card(sim::ModbusCardKind::input);
    card.set_discrete_inputs(0x81);
    card.set_holding_register(3, 0);
    // A mask that differs from the card's 0x81, so that the last check can tell a kept value from
    // a newly read one.
    TabProbe::set_input_mask(tab(), 0x02);
    point_at(card.host(), card.port());
    tab().read_input_indicators();
    ASSERT_TRUE(wait_read_done());
    EXPECT_EQ(probe(tab()).input_status_var.get(),
              QStringLiteral("Error Modbus TCP: FC03 registro 3 indica IO no disponible"));
    EXPECT_EQ(probe(tab()).input_mask, 0x02);
}

TEST_F(InputsCardsTest, SilentCardEndsTheReadWithinItsTimeOut) {
    sim::ModbusTcpCard card(sim::ModbusCardKind::input);
    card.set_faults({.delivery = {.silent = true}});
    // The tab's own limit is 300 ms. The 5000 ms given to the wait below only keeps the test from
    // hanging.
    point_at(card.host(), card.port(), 300);
    tab().read_input_indicators();
    ASSERT_TRUE(wait_read_done(5000));
    EXPECT_TRUE(
        probe(tab()).input_status_var.get().startsWith(QStringLiteral("Error Modbus TCP: ")))
        << probe(tab()).input_status_var.get().toStdString();
    // A failed first read must leave the mask marked as unread and not show it as zero.
    EXPECT_EQ(probe(tab()).input_mask_var.get(), QStringLiteral("Máscara DI: sin leer"));
}

TEST_F(InputsCardsTest, TextReadParsesTheInputMask) {
    sim::TextTcpCard card(sim::TextCardKind::input);
    card.set_mask(0x81);
    use_text_card(card);
    // The button is hidden under the text protocol, but the read itself handles it.
    tab().read_input_indicators();
    ASSERT_TRUE(wait_read_done());
    EXPECT_EQ(probe(tab()).input_status_var.get(),
              QStringLiteral("Lectura correcta · TCP de texto · máscara 0x81"));
    EXPECT_EQ(probe(tab()).input_mask, 0x81);
    // One read costs exactly one STATUS. This is checked before the second read, which would add
    // another to the card's list.
    EXPECT_EQ(card.commands(), std::vector<std::string>{"STATUS"});

    // The card still answers, but its STATUS now reports the inputs as unavailable, and the tab
    // must treat that as an error and not as a valid mask.
    card.set_io_ok(false);
    tab().read_input_indicators();
    ASSERT_TRUE(wait_read_done());
    EXPECT_EQ(probe(tab()).input_status_var.get(),
              QStringLiteral("Error TCP de texto: STATUS indica IO no disponible"));
}

TEST_F(InputsCardsTest, GuidedAndFreeQueriesComeBackInTheResponseLine) {
    sim::TextTcpCard card(sim::TextCardKind::input);
    // Only bit 2 is set, which is DI3, the input asked for below.
    card.set_mask(0x04);
    use_text_card(card);
    pick_command(QLatin1String(ONE_INPUT));
    pick_number(QStringLiteral("3"));
    tab().send_selected_input_command();
    // The busy flag and the "sent" text are set before the call returns, so they can be checked
    // without waiting.
    EXPECT_TRUE(probe(tab()).input_command_busy);
    EXPECT_EQ(probe(tab()).input_command_response_var.get(),
              QStringLiteral("Enviado: GET 3 · esperando respuesta…"));
    ASSERT_TRUE(wait_until([this] { return !probe(tab()).input_command_busy; }, 5000));
    EXPECT_EQ(probe(tab()).input_command_response_var.get(),
              QStringLiteral("> GET 3    < OK DI3=ON MASK=4"));
    EXPECT_EQ(probe(tab()).input_status_var.get(), QStringLiteral("Comando respondido · GET 3"));
    // The mask was taken from the MASK=4 field of the reply to GET 3; no separate read was made.
    EXPECT_EQ(probe(tab()).input_mask, 4);
    EXPECT_EQ(enabling_state(probe(tab()).input_command_send_button), QStringLiteral("normal"));

    // Ticked only once the first query has ended, because the box is locked while a query runs.
    probe(tab()).input_command_advanced_check->click();
    probe(tab()).input_raw_command_var.set(QStringLiteral(" HELP "));
    // Return in the free-command entry sends it, like its button.
    emit probe(tab()).input_raw_command_entry->returnPressed();
    ASSERT_TRUE(wait_until([this] { return !probe(tab()).input_command_busy; }, 5000));
    EXPECT_EQ(probe(tab()).input_command_response_var.get(),
              QStringLiteral("> HELP    < OK CMDS=PING,STATUS,GET,HELP"));
    EXPECT_EQ(card.commands(), (std::vector<std::string>{"GET 3", "HELP"}));
}

TEST_F(InputsCardsTest, CommandToAClosedPortFailsInBoundedTime) {
    std::uint16_t closed_port = 0;
    {
        // A port that was just listened on and is now closed: the connection is refused.
        sim::TextTcpCard gone(sim::TextCardKind::input);
        // The port number outlives the card, which is destroyed at the end of this block and stops
        // listening.
        closed_port = gone.port();
    }
    pick_protocol(QLatin1String(TEXT));
    point_at("127.0.0.1", closed_port, 500);
    // No command was picked, so the guided panel still has its initial one, PING, which is the
    // name expected in the error.
    tab().send_selected_input_command();
    ASSERT_TRUE(wait_until([this] { return !probe(tab()).input_command_busy; }, 5000));
    // Only the start is compared, since the reason after it depends on the system.
    EXPECT_TRUE(probe(tab()).input_command_response_var.get().startsWith(
        QStringLiteral("Error al enviar PING: ")))
        << probe(tab()).input_command_response_var.get().toStdString();
    EXPECT_EQ(probe(tab()).input_status_var.get(), probe(tab()).input_command_response_var.get());
}

TEST_F(InputsCardsTest, ASecondQueryWhileOneRunsIsRefused) {
    sim::TextTcpCard card(sim::TextCardKind::input);
    // The delay of 300 ms keeps the first query running while the others are tried, yet stays
    // below the 1000 ms time-out, so the first still succeeds.
    card.set_faults({.delivery = {.delay = std::chrono::milliseconds(300)}});
    use_text_card(card);
    tab().send_selected_input_command();
    QThread* first = TabProbe::worker(tab(), InputsWorker::command);
    ASSERT_NE(first, nullptr);
    tab().send_selected_input_command();
    // The second attempt went through the guided send; this one calls the start itself, which must
    // refuse on its own without relying on the locked buttons.
    TabProbe::start_input_text_command(tab(), QStringLiteral("HELP"));
    // The same pointer shows that no second thread took the place of the first.
    EXPECT_EQ(TabProbe::worker(tab(), InputsWorker::command), first);
    ASSERT_TRUE(wait_until([this] { return !probe(tab()).input_command_busy; }, 5000));
    EXPECT_EQ(card.commands(), std::vector<std::string>{"PING"});
}

TEST_F(InputsCardsTest, AfterTheCloseRequestNothingStartsAndFinishesDoNotUnlock) {
    sim::TextTcpCard card(sim::TextCardKind::input);
    use_text_card(card);
    ShellProbe::close(*app);
    EXPECT_FALSE(probe(tab()).input_read_button->isEnabled());
    // These stand for a read and a query whose end arrives after the close request. In normal
    // running they would unlock the controls; here the button must stay locked and the busy flag
    // set.
    app->events.put(ev::InputReadFinished{});
    app->events.put(ev::InputCommandFinished{});
    ShellProbe::process_events(*app);
    EXPECT_FALSE(probe(tab()).input_read_button->isEnabled());
    EXPECT_TRUE(probe(tab()).input_command_busy);
    EXPECT_EQ(enabling_state(probe(tab()).input_command_send_button), QStringLiteral("disabled"));
    // Called directly, since a locked button would not prove that the read and the command refuse
    // by themselves once the window is closing.
    tab().read_input_indicators();
    TabProbe::start_input_text_command(tab(), QStringLiteral("PING"));
    EXPECT_EQ(TabProbe::worker(tab(), InputsWorker::read), nullptr);
    EXPECT_EQ(TabProbe::worker(tab(), InputsWorker::command), nullptr);
    EXPECT_TRUE(card.commands().empty());
}

}  // namespace
}  // namespace velquor::app::testing
