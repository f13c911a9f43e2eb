// What each event of the RTU workers does to the "RTU · Salidas" tab, applied by the pump.
#include <QComboBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <functional>

#include "app/widgets/widget_state.h"
#include "app_fixture.h"

namespace velquor::app::testing {
namespace {

// Each case queues one worker event in the app's event queue, lets the window's pump handle it and
// then reads the tab's widgets and variables back through probes. A case is a table row made of an
// optional setup step, the event and a check, and a single parameterized body runs them in that
// order. Setup steps imitate a running walk or baud change by setting the running flag and
// switching the controls by hand, so the finishing events have a busy state to undo. The case name
// also becomes the test name.
struct PumpCase {
    const char* name;
    std::function<void(CommunicationTesterApp&)> before;
    Event event;
    std::function<void(CommunicationTesterApp&)> check;
};

class RtuEventTest : public AppTest, public ::testing::WithParamInterface<PumpCase> {};

// The second row is added before the setup step, so setup and checks may both use row index 1. An
// empty before is skipped, whereas check is called without a test, so every table row must supply
// one.
TEST_P(RtuEventTest, EffectOnTheWindow) {
    const PumpCase& c = GetParam();
    app->rtu.add_rtu_card(false);  // two rows, so a row's painting can be told from its neighbour's
    if (c.before) {
        c.before(*app);
    }
    // Events queued by the setup step are already waiting, so this one goes in behind them. The
    // failure case depends on that order: its Fatal must be handled before the SequenceFinished.
    app->events.put(c.event);
    ShellProbe::process_events(*app);
    // One call of the pump has to drain the whole queue; otherwise the check would read a
    // half-updated window.
    EXPECT_TRUE(app->events.empty());
    c.check(*app);
}

// Samples one control from each group after a walk or a baud change has ended. An enabled combo
// box reports "readonly" and an enabled button "normal". The baud change flag is not looked at
// here, so that case tests it separately.
void expect_idle(CommunicationTesterApp& a) {
    EXPECT_FALSE(probe(a.rtu).sequence_running);
    EXPECT_EQ(enabling_state(probe(a.rtu).play_button), "normal");
    EXPECT_EQ(enabling_state(probe(a.rtu).stop_button), "disabled");
    EXPECT_EQ(enabling_state(probe(a.rtu).port_combo), "readonly");
    EXPECT_EQ(enabling_state(probe(a.rtu).manual_buttons[0][0]), "normal");
    EXPECT_EQ(enabling_state(probe(a.rtu).change_baud_button), "normal");
}

const PumpCase kRtuCases[] = {
    {"relay", nullptr, ev::Relay{2, 7, 4, 13, 24},
     [](CommunicationTesterApp& a) {
         // Rows and bits are counted from zero in the event and from one in the text: index 2
         // becomes card 3 and bit 4 becomes K5. Only two rows are on show, so the text cannot
         // depend on a visible row.
         EXPECT_EQ(probe(a.rtu).current_var.get(), QStringLiteral("Tarjeta 3, ID 7: K5 (bit 4)"));
         EXPECT_EQ(probe(a.rtu).progress->maximum(), 24);
         EXPECT_EQ(probe(a.rtu).progress->value(), 13);
     }},
    {"mask_paints_only_its_row", nullptr, ev::Mask{1, 0x81},
     [](CommunicationTesterApp& a) {
         // 0x81 is binary 1000 0001, so bits 0 and 7 are set and just K1 and K8 turn ON.
         EXPECT_EQ(probe(a.rtu).card_masks[1], 0x81);
         EXPECT_EQ(probe(a.rtu).card_mask_vars[1].get(), QStringLiteral("Mascara: 0x81"));
         const QStringList expected = {"ON", "OFF", "OFF", "OFF", "OFF", "OFF", "OFF", "ON"};
         for (int bit = 0; bit < 8; ++bit) {
             EXPECT_EQ(probe(a.rtu).manual_buttons[1][bit]->text(), expected[bit])
                 << "K" << bit + 1;
             // Each button also carries its state in a dynamic property, in lower case. Text and
             // property have to change together.
             EXPECT_EQ(probe(a.rtu).manual_buttons[1][bit]->property("relay").toString(),
                       expected[bit].toLower());
             // The other row was never addressed, so a mask painted by bit alone, without the row
             // index, would show up here.
             EXPECT_EQ(probe(a.rtu).manual_buttons[0][bit]->text(), QStringLiteral("OFF"));
         }
         EXPECT_EQ(probe(a.rtu).card_masks[0], 0);
     }},
    {"successful", nullptr, ev::Successful{12},
     [](CommunicationTesterApp& a) {
         EXPECT_EQ(probe(a.rtu).requests_var.get(), QStringLiteral("12"));
     }},
    {"cycles", nullptr, ev::Cycles{3},
     [](CommunicationTesterApp& a) {
         EXPECT_EQ(probe(a.rtu).cycles_var.get(), QStringLiteral("3"));
         // A finished cycle updates the counter and also leaves a line in the log.
         EXPECT_EQ(last_entry(probe(a.rtu).log), QStringLiteral("Ciclo global 3 completado."));
     }},
    {"errors", nullptr, ev::Errors{2},
     [](CommunicationTesterApp& a) {
         EXPECT_EQ(probe(a.rtu).errors_var.get(), QStringLiteral("2"));
     }},
    {"status", nullptr, ev::Status{"Conectado a COM3; RS485 9600 8E1"},
     [](CommunicationTesterApp& a) {
         EXPECT_EQ(probe(a.rtu).status_var.get(),
                   QStringLiteral("Conectado a COM3; RS485 9600 8E1"));
     }},
    {"log", nullptr, ev::Log{"Tarjeta 1, ID 1: apagado confirmado"},
     [](CommunicationTesterApp& a) {
         EXPECT_EQ(last_entry(probe(a.rtu).log),
                   QStringLiteral("Tarjeta 1, ID 1: apagado confirmado"));
     }},
    {"fatal", nullptr, ev::Fatal{"Error de puerto serie: acceso denegado"},
     [](CommunicationTesterApp& a) {
         EXPECT_EQ(probe(a.rtu).status_var.get(),
                   QStringLiteral("Error de puerto serie: acceso denegado"));
         EXPECT_EQ(last_entry(probe(a.rtu).log),
                   QStringLiteral("Error de puerto serie: acceso denegado"));
     }},
    {"sequence_finished_normally",
     [](CommunicationTesterApp& a) {
         // No worker runs in this test, so the flag is raised by hand. The finishing event has to
         // clear it, which expect_idle verifies.
         probe(a.rtu).sequence_running = true;
         TabProbe::set_sequence_controls(a.rtu, true);
         probe(a.rtu).current_var.set(QStringLiteral("Tarjeta 1, ID 1: K1 (bit 0)"));
     },
     ev::SequenceFinished{false},
     [](CommunicationTesterApp& a) {
         EXPECT_EQ(probe(a.rtu).current_var.get(), QStringLiteral("Detenido"));
         EXPECT_EQ(probe(a.rtu).status_var.get(),
                   QStringLiteral("Secuencia detenida; puerto conectado"));
         expect_idle(a);
     }},
    {"sequence_finished_by_failure_keeps_the_failure_text",
     [](CommunicationTesterApp& a) {
         probe(a.rtu).sequence_running = true;
         TabProbe::set_sequence_controls(a.rtu, true);
         // Queued ahead of the finishing event, as a failing walk would report it.
         // SequenceFinished{true} must then leave this text in the status line, while
         // SequenceFinished{false} replaces it with the ordinary stop message.
         a.events.put(ev::Fatal{"Tarjeta 1, ID 1: sin respuesta"});
     },
     ev::SequenceFinished{true},
     [](CommunicationTesterApp& a) {
         EXPECT_EQ(probe(a.rtu).current_var.get(), QStringLiteral("Detenido"));
         EXPECT_EQ(probe(a.rtu).status_var.get(), QStringLiteral("Tarjeta 1, ID 1: sin respuesta"));
         expect_idle(a);
     }},
    {"manual_success", nullptr, ev::ManualSuccess{0, 5, 5},
     [](CommunicationTesterApp& a) {
         // Mask 5 is binary 101: K1 and K3 are on and K2 between them is off. The texts pad it to
         // two hex digits, 0x05.
         EXPECT_EQ(probe(a.rtu).card_masks[0], 5);
         EXPECT_EQ(probe(a.rtu).card_mask_vars[0].get(), QStringLiteral("Mascara: 0x05"));
         EXPECT_EQ(probe(a.rtu).manual_buttons[0][0]->text(), QStringLiteral("ON"));
         EXPECT_EQ(probe(a.rtu).manual_buttons[0][1]->text(), QStringLiteral("OFF"));
         EXPECT_EQ(probe(a.rtu).manual_buttons[0][2]->text(), QStringLiteral("ON"));
         EXPECT_EQ(probe(a.rtu).status_var.get(),
                   QStringLiteral("Tarjeta 1, ID 5: mascara 0x05 confirmada"));
         EXPECT_EQ(last_entry(probe(a.rtu).log),
                   QStringLiteral("Control manual tarjeta 1, ID 5: 0x05."));
     }},
    {"manual_error", nullptr, ev::ManualError{1, 2, "sin respuesta"},
     [](CommunicationTesterApp& a) {
         // Row index 1 is shown as card 2; the bus ID comes from the event and is printed
         // unchanged.
         EXPECT_EQ(probe(a.rtu).status_var.get(), QStringLiteral("Tarjeta 2, ID 2: sin respuesta"));
         EXPECT_EQ(last_entry(probe(a.rtu).log), QStringLiteral("Tarjeta 2, ID 2: sin respuesta"));
     }},
    {"manual_finished_when_idle_enables_manual_controls",
     [](CommunicationTesterApp& a) { TabProbe::set_manual_controls(a.rtu, false); },
     ev::ManualFinished{},
     [](CommunicationTesterApp& a) {
         // The last relay of the second row is checked, so enabling just the first row or the
         // first buttons would not pass.
         EXPECT_EQ(enabling_state(probe(a.rtu).manual_buttons[1][7]), "normal");
         EXPECT_EQ(enabling_state(probe(a.rtu).all_off_buttons[1]), "normal");
         EXPECT_EQ(enabling_state(probe(a.rtu).target_baud_combo), "readonly");
         EXPECT_EQ(enabling_state(probe(a.rtu).change_baud_button), "normal");
     }},
    {"manual_finished_during_a_walk_leaves_them_disabled",
     [](CommunicationTesterApp& a) {
         // The flag tells the ManualFinished handler that a walk still owns the controls. Without
         // it the handler would treat the tab as idle and enable them.
         probe(a.rtu).sequence_running = true;
         TabProbe::set_sequence_controls(a.rtu, true);
     },
     ev::ManualFinished{},
     [](CommunicationTesterApp& a) {
         EXPECT_EQ(enabling_state(probe(a.rtu).manual_buttons[0][0]), "disabled");
         EXPECT_EQ(enabling_state(probe(a.rtu).target_baud_combo), "disabled");
         // Stop remains usable, so the event has not disturbed the walk's own controls either.
         EXPECT_EQ(enabling_state(probe(a.rtu).stop_button), "normal");
     }},
    {"manual_finished_during_a_baud_change_leaves_them_disabled",
     [](CommunicationTesterApp& a) {
         // The same guard as for a walk, reached through the other running flag.
         probe(a.rtu).baud_change_running = true;
         TabProbe::set_baud_change_controls(a.rtu, true);
     },
     ev::ManualFinished{},
     [](CommunicationTesterApp& a) {
         EXPECT_EQ(enabling_state(probe(a.rtu).manual_buttons[0][0]), "disabled");
         EXPECT_EQ(enabling_state(probe(a.rtu).change_baud_button), "disabled");
     }},
    {"baud_change_progress", nullptr, ev::BaudChangeProgress{"Leyendo baud de ID 1..."},
     [](CommunicationTesterApp& a) {
         EXPECT_EQ(probe(a.rtu).baud_change_status_var.get(),
                   QStringLiteral("Leyendo baud de ID 1..."));
         EXPECT_EQ(probe(a.rtu).status_var.get(), QStringLiteral("Leyendo baud de ID 1..."));
     }},
    {"baud_active_moves_the_baud_selection", nullptr, ev::BaudActive{38400},
     [](CommunicationTesterApp& a) {
         // The event carries a number but the variable holds text, so 38400 becomes "38400", and
         // the combo box has to follow the variable.
         EXPECT_EQ(probe(a.rtu).baud_var.get(), QStringLiteral("38400"));
         EXPECT_EQ(probe(a.rtu).baud_combo->currentText(), QStringLiteral("38400"));
         EXPECT_EQ(
             probe(a.rtu).status_var.get(),
             QStringLiteral("Puerto y bus operando a 38400 baudios; verificando tarjetas..."));
     }},
    {"baud_change_success", nullptr, ev::BaudChangeSuccess{19200, {3, 7}},
     [](CommunicationTesterApp& a) {
         // The ID list is joined with commas, so {3, 7} reads "IDs 3, 7". One message goes to the
         // baud line, the status line and the log.
         const QString message =
             QStringLiteral("Confirmado: IDs 3, 7 guardaron y responden a 19200 baudios, 8E1.");
         EXPECT_EQ(probe(a.rtu).baud_change_status_var.get(), message);
         EXPECT_EQ(probe(a.rtu).status_var.get(), message);
         EXPECT_EQ(last_entry(probe(a.rtu).log), message);
     }},
    {"baud_change_error", nullptr, ev::BaudChangeError{"ID 3 no responde"},
     [](CommunicationTesterApp& a) {
         // The baud line gets a short fixed text that points to the log; the reason itself appears
         // in the status line and the log, behind a common prefix.
         EXPECT_EQ(probe(a.rtu).baud_change_status_var.get(),
                   QStringLiteral("No confirmado; revise el registro de eventos"));
         EXPECT_EQ(probe(a.rtu).status_var.get(),
                   QStringLiteral("Cambio de baud no confirmado: ID 3 no responde"));
         EXPECT_EQ(last_entry(probe(a.rtu).log),
                   QStringLiteral("Cambio de baud no confirmado: ID 3 no responde"));
     }},
    {"baud_change_finished",
     [](CommunicationTesterApp& a) {
         probe(a.rtu).baud_change_running = true;
         TabProbe::set_baud_change_controls(a.rtu, true);
     },
     ev::BaudChangeFinished{},
     [](CommunicationTesterApp& a) {
         // Checked here because expect_idle covers the walk's flag and not this one.
         EXPECT_FALSE(probe(a.rtu).baud_change_running);
         expect_idle(a);
     }},
};

// The generator turns each case name into a test name, so names must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, RtuEventTest, ::testing::ValuesIn(kRtuCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velquor::app::testing
