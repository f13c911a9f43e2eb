// The "Ethernet · Salidas" tab refusing what was typed: every destination, time-out and pause
// check with its dialog, the free command's limits and the guided command's parameters. A refused
// start changes nothing on the tab and sends nothing anywhere.
#include <QPlainTextEdit>
#include <QPushButton>
#include <optional>
#include <string>
#include <vector>

#include "app/widgets/widget_state.h"
#include "app_fixture.h"

namespace velquor::app::testing {
namespace {

// Types values into the outputs tab, calls the same start methods a user's action would reach, and
// checks which error dialog appears and that nothing was started. OutputsValidationTest holds the
// shared tools: a loopback destination, a protocol switch, a recorder standing in for the manual
// command start, and a check of the idle tab. The destination cases run twice, through the walk
// and through a manual read, with real start methods. The free and guided command tests use the
// recorder instead, which has to be installed before the command is sent.
const char* const HOST_TEXT = "Escriba la IP o nombre del equipo, sin http://, espacios ni rutas.";
const char* const NUMBERS_TEXT = "Puerto, Unit ID y timeout deben ser enteros.";
const char* const PORT_TEXT = "El puerto debe estar entre 1 y 65535.";
const char* const UNIT_TEXT = "El Unit ID debe estar entre 1 y 247.";
const char* const TIMEOUT_TEXT = "El timeout debe estar entre 100 y 10000 ms.";
// Too large for a 64-bit integer, yet still a whole number: the cases using it expect the range
// message and not the one about integers.
const char* const THIRTY_DIGITS = "100000000000000000000000000502";

// The arguments of one intercepted manual start. The optionals keep "not given" apart from a real
// value, such as bit 0 or an empty command.
struct ManualStart {
    QString action;
    std::optional<int> bit;
    std::optional<QString> command;
};

class OutputsValidationTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        // Loopback only, and a port nothing listens on: should a check let a value through, the
        // attempt stays on this machine.
        probe(tab()).tcp_host_var.set(QStringLiteral("127.0.0.1"));
        probe(tab()).tcp_port_var.set(QStringLiteral("9"));
    }

    OutputsTab& tab() { return app->outputs; }

    // Selects a protocol as the user would: the variable is set and the change handler is then
    // called by hand. Host and port are written after the handler, so whatever it puts in them
    // cannot replace the loopback destination.
    void use_protocol(const QString& protocol) {
        probe(tab()).network_protocol_var.set(protocol);
        TabProbe::network_selection_changed(tab());
        probe(tab()).tcp_host_var.set(QStringLiteral("127.0.0.1"));
        probe(tab()).tcp_port_var.set(QStringLiteral("9"));
    }

    // Puts a recorder in place of the tab's manual command start, so a command that passes the
    // checks ends up in starts for comparison. Call it before sending; later calls add to the same
    // list.
    void record_manual_starts() {
        TabProbe::replace_manual_command_start(
            tab(),
            [this](const QString& action, std::optional<int> bit, std::optional<QString> command) {
                starts.push_back({action, bit, std::move(command)});
            });
    }

    // The tab as a refused start must leave it.
    void expect_nothing_started() {
        // The flag and the two worker pointers show that no work began; the buttons, texts and log
        // below show that the tab was not already dressed up for a run before the refusal.
        EXPECT_FALSE(probe(tab()).tcp_sequence_running);
        EXPECT_EQ(TabProbe::worker(tab(), OutputsWorker::sequence), nullptr);
        EXPECT_EQ(TabProbe::worker(tab(), OutputsWorker::manual), nullptr);
        EXPECT_EQ(enabling_state(probe(tab()).tcp_play_button), "normal");
        EXPECT_EQ(enabling_state(probe(tab()).tcp_stop_button), "disabled");
        EXPECT_EQ(enabling_state(probe(tab()).tcp_read_button), "normal");
        EXPECT_FALSE(probe(tab()).network_controls_busy);
        EXPECT_EQ(probe(tab()).tcp_current_var.get(), QStringLiteral("Detenido"));
        // Checked by exclusion, as the idle text is not fixed here: only the wording of a check in
        // progress must be absent.
        EXPECT_NE(probe(tab()).tcp_health_var.get(), QStringLiteral("Comprobando salidas..."));
        // An empty log also means that switching the protocol earlier in the test wrote nothing
        // there.
        EXPECT_TRUE(probe(tab()).tcp_log->toPlainText().isEmpty());
    }

    std::vector<ManualStart> starts;
};

// A full set of typed values with the dialog they must raise. Values are kept as text because many
// cases are not numbers at all. Most cases spoil a single field, so the dialog can only come from
// that field; those that spoil two pin down which check speaks first.
struct FieldCase {
    const char* name;
    const char* protocol;
    const char* host;
    const char* port;
    const char* unit_id;
    const char* timeout;
    const char* pause;  // read by the walk only
    const char* title;
    const char* text;
};

// Runs the same table through both ways of starting, so the walk and the manual read cannot drift
// apart in what they refuse.
class SettingsDialogTest : public OutputsValidationTest,
                           public ::testing::WithParamInterface<FieldCase> {
  protected:
    void type_case() {
        const FieldCase& c = GetParam();
        // The protocol comes first because use_protocol rewrites host and port, which would wipe
        // out the case's own values.
        use_protocol(QString::fromUtf8(c.protocol));
        probe(tab()).tcp_host_var.set(QString::fromUtf8(c.host));
        probe(tab()).tcp_port_var.set(QString::fromUtf8(c.port));
        probe(tab()).tcp_unit_id_var.set(QString::fromUtf8(c.unit_id));
        probe(tab()).tcp_timeout_var.set(QString::fromUtf8(c.timeout));
        probe(tab()).tcp_pause_var.set(QString::fromUtf8(c.pause));
        // What the switch wrote is not under test here.
        probe(tab()).tcp_status_var.set(QStringLiteral("antes"));
    }

    void expect_one_dialog() {
        const FieldCase& c = GetParam();
        // Exactly one dialog: a second bad value must not raise another. The assertion also guards
        // dialogs[0], but leaves only this helper, so the calling test carries on.
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].kind, DialogKind::Error);
        EXPECT_EQ(dialogs[0].title, QString::fromUtf8(c.title));
        EXPECT_EQ(dialogs[0].text, QString::fromUtf8(c.text));
        // The marker written by type_case is still there, so the refusal was told by the dialog
        // alone and not in the status line.
        EXPECT_EQ(probe(tab()).tcp_status_var.get(), QStringLiteral("antes"));
        expect_nothing_started();
    }
};

TEST_P(SettingsDialogTest, TheWalkRefusesWithTheDialogOfTheFirstBadValue) {
    type_case();
    tab().start_tcp_sequence();
    expect_one_dialog();
    // The request counter is not part of the shared idle check, so it is looked at here for the
    // walk.
    EXPECT_EQ(probe(tab()).tcp_requests_var.get(), QStringLiteral("0"));
}

TEST_P(SettingsDialogTest, AManualReadRefusesTheSameDestinationExceptForThePause) {
    type_case();
    tab().read_tcp_status();
    // Wrapped in std::string because comparing two const char* would compare addresses, not text.
    if (std::string(GetParam().title) == "Pausa") {
        // The pause is the walk's alone: the read goes ahead (to the closed loopback port).
        EXPECT_TRUE(dialogs.empty());
        // The read really starts here, so the test waits for the button to come back before it
        // ends. The pause cases all use a time-out of 1500 ms, well inside the 5000 ms allowed.
        ASSERT_TRUE(wait_until([this] { return probe(tab()).tcp_read_button->isEnabled(); }, 5000));
        return;
    }
    expect_one_dialog();
}

// The numeric limits are tried one step outside: ports 0 and 65536, unit IDs 0 and 248, time-outs
// 99 and 10001, pauses -1 and 60001. Order is tested too: an empty host with port "abc" gives the
// host dialog, and port 0 with unit ID 0 gives the port dialog. Text that is not a whole number,
// such as "502.5", gets the shared message about integers, except in the pause, which has its own.
INSTANTIATE_TEST_SUITE_P(
    Fields, SettingsDialogTest,
    ::testing::Values(
        FieldCase{"host_empty", "Modbus TCP", "", "502", "1", "1500", "500", "Direccion TCP",
                  HOST_TEXT},
        FieldCase{"host_blanks_only", "Modbus TCP", "   ", "502", "1", "1500", "500",
                  "Direccion TCP", HOST_TEXT},
        FieldCase{"host_with_scheme", "Modbus TCP", "http://127.0.0.1", "502", "1", "1500", "500",
                  "Direccion TCP", HOST_TEXT},
        FieldCase{"host_inner_blank", "Modbus TCP", "127.0.0 .1", "502", "1", "1500", "500",
                  "Direccion TCP", HOST_TEXT},
        FieldCase{"host_inner_tab", "TCP de texto", "127.0.0.1\t1", "5000", "1", "1500", "500",
                  "Direccion TCP", HOST_TEXT},
        FieldCase{"host_query", "Modbus TCP", "127.0.0.1?x", "502", "1", "1500", "500",
                  "Direccion TCP", HOST_TEXT},
        FieldCase{"host_fragment", "Modbus TCP", "127.0.0.1#a", "502", "1", "1500", "500",
                  "Direccion TCP", HOST_TEXT},
        FieldCase{"host_checked_before_port", "Modbus TCP", "", "abc", "1", "1500", "500",
                  "Direccion TCP", HOST_TEXT},
        FieldCase{"port_letters", "Modbus TCP", "127.0.0.1", "abc", "1", "1500", "500",
                  "Parametros TCP", NUMBERS_TEXT},
        FieldCase{"port_fraction", "Modbus TCP", "127.0.0.1", "502.5", "1", "1500", "500",
                  "Parametros TCP", NUMBERS_TEXT},
        FieldCase{"port_empty", "TCP de texto", "127.0.0.1", "", "1", "1500", "500",
                  "Parametros TCP", NUMBERS_TEXT},
        FieldCase{"port_zero", "Modbus TCP", "127.0.0.1", "0", "1", "1500", "500", "Puerto TCP",
                  PORT_TEXT},
        FieldCase{"port_65536", "TCP de texto", "127.0.0.1", "65536", "1", "1500", "500",
                  "Puerto TCP", PORT_TEXT},
        FieldCase{"port_negative", "Modbus TCP", "127.0.0.1", "-502", "1", "1500", "500",
                  "Puerto TCP", PORT_TEXT},
        FieldCase{"port_thirty_digits", "Modbus TCP", "127.0.0.1", THIRTY_DIGITS, "1", "1500",
                  "500", "Puerto TCP", PORT_TEXT},
        FieldCase{"port_range_before_unit_range", "Modbus TCP", "127.0.0.1", "0", "0", "1500",
                  "500", "Puerto TCP", PORT_TEXT},
        FieldCase{"unit_letters", "Modbus TCP", "127.0.0.1", "502", "uno", "1500", "500",
                  "Parametros TCP", NUMBERS_TEXT},
        FieldCase{"unit_zero", "Modbus TCP", "127.0.0.1", "502", "0", "1500", "500", "Unit ID",
                  UNIT_TEXT},
        FieldCase{"unit_248", "Modbus TCP", "127.0.0.1", "502", "248", "1500", "500", "Unit ID",
                  UNIT_TEXT},
        FieldCase{"unit_thirty_digits", "Modbus TCP", "127.0.0.1", "502",
                  "100000000000000000000000000001", "1500", "500", "Unit ID", UNIT_TEXT},
        // With the text protocol the unit ID is not read at all: the next check speaks.
        FieldCase{"unit_ignored_under_text", "TCP de texto", "127.0.0.1", "5000", "uno", "99",
                  "500", "Timeout", TIMEOUT_TEXT},
        FieldCase{"timeout_letters", "Modbus TCP", "127.0.0.1", "502", "1", "1,5", "500",
                  "Parametros TCP", NUMBERS_TEXT},
        FieldCase{"timeout_99", "Modbus TCP", "127.0.0.1", "502", "1", "99", "500", "Timeout",
                  TIMEOUT_TEXT},
        FieldCase{"timeout_10001", "TCP de texto", "127.0.0.1", "5000", "1", "10001", "500",
                  "Timeout", TIMEOUT_TEXT},
        FieldCase{"timeout_thirty_digits", "Modbus TCP", "127.0.0.1", "502", "1", THIRTY_DIGITS,
                  "500", "Timeout", TIMEOUT_TEXT},
        FieldCase{"pause_letters", "Modbus TCP", "127.0.0.1", "502", "1", "1500", "medio", "Pausa",
                  "La pausa debe ser un numero entero."},
        FieldCase{"pause_negative", "TCP de texto", "127.0.0.1", "5000", "1", "1500", "-1", "Pausa",
                  "La pausa debe estar entre 0 y 60000 ms."},
        FieldCase{"pause_60001", "Modbus TCP", "127.0.0.1", "502", "1", "1500", "60001", "Pausa",
                  "La pausa debe estar entre 0 y 60000 ms."},
        FieldCase{"pause_thirty_digits", "Modbus TCP", "127.0.0.1", "502", "1", "1500",
                  THIRTY_DIGITS, "Pausa", "La pausa debe estar entre 0 y 60000 ms."}),
    [](const auto& info) { return std::string(info.param.name); });

// One typed free command and what should be handed on. An empty sent text cannot be confused with
// a valid result, since an empty command is itself refused.
struct RawCase {
    const char* name;
    const char* typed;
    // Empty: the command is refused with the "Comando TCP" dialog.
    const char* sent;
};

class FreeCommandTest : public OutputsValidationTest,
                        public ::testing::WithParamInterface<RawCase> {};

TEST_P(FreeCommandTest, SentExactlyAsTypedOrRefusedWithItsDialog) {
    const RawCase& c = GetParam();
    // The text protocol has to be selected first: under Modbus the call returns without a start or
    // a dialog, and the refusal cases would find none.
    use_protocol(TEXT);
    record_manual_starts();
    probe(tab()).raw_command_var.set(QString::fromUtf8(c.typed));
    tab().send_raw_tcp_command();
    if (std::string(c.sent).empty()) {
        EXPECT_TRUE(starts.empty());
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].title, QStringLiteral("Comando TCP"));
        EXPECT_EQ(
            dialogs[0].text,
            QStringLiteral("Use una sola orden ASCII de 1 a 63 caracteres, sin saltos de linea."));
        return;
    }
    EXPECT_TRUE(dialogs.empty());
    // Exactly one start, checked before starts[0] is read.
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].action, QStringLiteral("raw"));
    EXPECT_FALSE(starts[0].bit.has_value());
    // Compares an optional with a plain string, so a command that was never given also fails here.
    // Nothing may be trimmed: " PING " must arrive with both spaces.
    EXPECT_EQ(starts[0].command, QString::fromUtf8(c.sent));
}

// The longest command accepted and the first one refused. The cases keep only c_str() pointers, so
// these strings live at namespace scope to outlast the tests that read them.
const std::string SIXTY_THREE(63, 'A');
const std::string SIXTY_FOUR(64, 'A');

// DEL (0x7f) is within ASCII but is a control character, and it is refused like the line breaks.
// "RELÉ" is short enough, so only its accented letter can be the reason for the refusal.
INSTANTIATE_TEST_SUITE_P(
    Commands, FreeCommandTest,
    ::testing::Values(RawCase{"plain", "PING", "PING"}, RawCase{"spaces_kept", " PING ", " PING "},
                      RawCase{"sixty_three", SIXTY_THREE.c_str(), SIXTY_THREE.c_str()},
                      RawCase{"sixty_four", SIXTY_FOUR.c_str(), ""}, RawCase{"empty", "", ""},
                      RawCase{"delete_character", "PING\x7f", ""},
                      RawCase{"line_break", "PING\nALL ON", ""},
                      RawCase{"carriage_return", "PING\r", ""}, RawCase{"non_ascii", "RELÉ", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// No protocol is chosen here, so the test relies on the tab starting under Modbus. "ALL ON" would
// be a valid free command under the text protocol, which leaves the protocol as the only reason
// nothing is started.
TEST_F(OutputsValidationTest, TextCommandsDoNothingUnderModbus) {
    record_manual_starts();
    probe(tab()).raw_command_var.set(QStringLiteral("ALL ON"));
    tab().send_raw_tcp_command();
    tab().send_selected_tcp_command();
    // Not even a refused free command speaks under Modbus.
    probe(tab()).raw_command_var.set(QString());
    tab().send_raw_tcp_command();
    EXPECT_TRUE(starts.empty());
    EXPECT_TRUE(dialogs.empty());
}

// Shows that the two ways of sending differ: the guided command returns early while the network
// controls are busy, and the free command goes through regardless of that flag.
TEST_F(OutputsValidationTest, TheGuidedCommandWaitsWhileBusyAndTheFreeOneDoesNotLook) {
    use_protocol(TEXT);
    record_manual_starts();
    // Set directly, so the tab looks busy without a worker running.
    probe(tab()).network_controls_busy = true;
    tab().send_selected_tcp_command();
    EXPECT_TRUE(starts.empty());
    tab().send_raw_tcp_command();
    ASSERT_EQ(starts.size(), 1u);
    // The test types no command, so this is the text the tab holds by default.
    EXPECT_EQ(starts[0].command, QStringLiteral("PING"));
}

// A guided command choice with its two parameters as typed, and the message expected. The
// parameter not under test holds a valid value, so it cannot be the one that is refused.
struct GuidedCase {
    const char* name;
    const char* choice;
    const char* relay;
    const char* mask;
    const char* message;
};

class GuidedParameterTest : public OutputsValidationTest,
                            public ::testing::WithParamInterface<GuidedCase> {};

// Unlike the destination checks, where the title names the field, the dialog here carries the
// program's name and only the text tells what was wrong.
TEST_P(GuidedParameterTest, ABadParameterShowsTheCataloguesMessageUnderTheProgramsName) {
    const GuidedCase& c = GetParam();
    use_protocol(TEXT);
    record_manual_starts();
    probe(tab()).command_choice_var.set(QString::fromUtf8(c.choice));
    // Setting the variable is followed by the handler, as in a real selection. Relay and mask are
    // typed afterwards, so the handler cannot overwrite the case's values.
    TabProbe::command_selection_changed(tab());
    probe(tab()).command_relay_var.set(QString::fromUtf8(c.relay));
    probe(tab()).command_mask_var.set(QString::fromUtf8(c.mask));
    tab().send_selected_tcp_command();
    // With the recorder installed, an empty list means the bad parameter was caught before the
    // manual start was reached.
    EXPECT_TRUE(starts.empty());
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].kind, DialogKind::Error);
    EXPECT_EQ(dialogs[0].title, QStringLiteral("Velquor Communication Tester"));
    EXPECT_EQ(dialogs[0].text, QString::fromUtf8(c.message));
}

// 256 is one past the highest mask, and an empty mask is refused, not taken as 0. Relays count
// from 1, so 0 is just below the range. "Formatear" is not a listed command, so it is turned down
// although both parameters are valid.
INSTANTIATE_TEST_SUITE_P(
    Parameters, GuidedParameterTest,
    ::testing::Values(
        GuidedCase{"mask_256", "Aplicar mascara de salidas", "1", "256",
                   "La mascara debe ser un entero decimal de 0 a 255."},
        GuidedCase{"mask_thirty_digits", "Aplicar mascara de salidas", "1", THIRTY_DIGITS,
                   "La mascara debe ser un entero decimal de 0 a 255."},
        GuidedCase{"mask_empty", "Aplicar mascara de salidas", "1", "",
                   "La mascara debe ser un entero decimal de 0 a 255."},
        GuidedCase{"relay_zero", "Activar un rele", "0", "0", "El rele debe ser de 1 a 8."},
        GuidedCase{"not_in_catalogue", "Formatear", "1", "0",
                   "Seleccione un comando de la lista."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velquor::app::testing
